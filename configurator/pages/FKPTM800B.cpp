/*
 * Table-only page for TM800B: a TU hold time in ms, and a poll period with its unit combo, built
 * and bound by the base; the constructor adds nothing.
 */
#include "configurator/pages/FKPTM800B.h"

#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"

#include <QComboBox>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paValues", .Kind = TPanelKind::Panel},
};

const TPageRow kRows[] = {
    {.Panel = "paValues", .Name = "ed4001", .Kind = K::SpinEdit, .Key = "4001", .Caption = "Удержание ТУ не менее",
     .Unit = "мс"},
    {.Panel = "paValues", .Name = "ed4006", .Kind = K::SpinEdit, .Key = "4006", .Caption = "Период опроса устройства"},
    {.Panel = "paValues", .Name = "cb04007", .Kind = K::ComboBox, .Key = "4007", .Beside = true},
};

} // namespace

const TPageTable TfrKPTM800B::Table{ProtocolPageName(PageKind), kPanels, kRows};

TfrKPTM800B::TfrKPTM800B(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
}

namespace {

const TProtocolPageClass<TfrKPTM800B> kPage;

} // namespace
