/*
 * Builds one table of four check boxes inside a group and reuses it for six page kinds. Each
 * kind's constructor passes its kind to TfrTM512Family, which edits the built controls by
 * TM512ChangesOf, and the six page classes are registered at the end.
 */
#include "configurator/pages/FKPTM512.h"

#include "configurator/rules/TM512Page.h"
#include "configurator/pages/ProtocolPages.h"

#include <QCheckBox>
#include <QGroupBox>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = TM512Group, .Kind = TPanelKind::Group},
};

const TPageRow kRows[] = {
    {.Panel = TM512Group, .Name = "ch1802", .Kind = K::CheckBox, .Key = "1802", .Caption = "Контрольное число ТИТ"},
    {.Panel = TM512Group, .Name = "ch1803", .Kind = K::CheckBox, .Key = "1803", .Caption = "16-бит ТИТ"},
    {.Panel = TM512Group, .Name = "ch1804", .Kind = K::CheckBox, .Key = "1804",
     .Caption = "Обратный порядок ТС в байте"},
    {.Panel = TM512Group, .Name = "ch1805", .Kind = K::CheckBox, .Key = "1805", .Caption = "Инверсия ТС"},
};

} // namespace

// Every kind shares this table, named after the ТМ 512 controlled point page.
const TPageTable TfrTM512Family::Table{ProtocolPageName(TProtocolPage::KPTM512), kPanels, kRows};

TfrTM512Family::TfrTM512Family(QTreeWidget* tree, TDevice* device, TProtocolPage kind, QWidget* parent)
    : TProtocolFrame(tree, device, kind, Table, parent)
{
    // The group is found by the same TM512Group name the panel was built with.
    gbTM512 = Control<QGroupBox>(TM512Group);
    for (const TControlCaption& change : TM512ChangesOf(kind)) {
        QWidget* control = Control(change.Control);
        // A change with a caption replaces the text; a change without one hides the control, which
        // stays built and bound.
        if (change.Caption)
            SetCaption(control, change.Caption);
        else
            control->hide();
    }
}

namespace {

const TProtocolPageClass<TfrKPTM512> kKPTM512Page;
const TProtocolPageClass<TfrPUTM512> kPUTM512Page;
const TProtocolPageClass<TfrKPTM500> kKPTM500Page;
const TProtocolPageClass<TfrPUTM500> kPUTM500Page;
const TProtocolPageClass<TfrKPMK51> kKPMK51Page;
const TProtocolPageClass<TfrKPMK55> kKPMK55Page;

} // namespace
