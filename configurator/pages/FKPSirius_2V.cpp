/*
 * Defines the Сириус-2 page as the relay protection rows plus its own signal check boxes on panel
 * paTS, and overrides ApplyType to show, untick and caption controls by the selected type.
 */
#include "configurator/pages/FKPSirius_2V.h"

#include "configurator/rules/SiriusPage.h"
#include "configurator/pages/ProtocolPages.h"

#include <QCheckBox>
#include <QComboBox>

#include <optional>
#include <vector>

namespace {

using K = TControlKind;

constexpr TPagePanel kPanels[] = {
    {.Name = "paType", .Kind = TPanelKind::Panel},
    {.Name = "paTIT", .Kind = TPanelKind::Panel, .Columns = 4},
    {.Name = "paTS", .Kind = TPanelKind::Panel, .Columns = 2},
};

// After the head, in the order the block is bound. The type rule captions cbTS_LedGuard,
// cbTS_SIG_1MTZ and cbTS_SIG_2MTZ.
const TPageRow kOwnRows[] = {
    {.Panel = "paTS", .Name = "cbTS_LedGuard", .Kind = K::CheckBox, .Key = "ParamTS_LedGuard",
     .Caption = "Led Сраб. защиты"},
    {.Panel = "paTS", .Name = "cbTS_RPV", .Kind = K::CheckBox, .Key = "ParamTS_RPV", .Caption = "РПВ"},
    {.Panel = "paTS", .Name = "cbTS_RPO", .Kind = K::CheckBox, .Key = "ParamTS_RPO", .Caption = "РПО"},
    {.Panel = "paTS", .Name = "cbTS_SIG_1MTZ", .Kind = K::CheckBox, .Key = "ParamTS_SIG_1MTZ",
     .Caption = "Сраб. 1ст. МТЗ"},
    {.Panel = "paTS", .Name = "cbTS_SIG_2MTZ", .Kind = K::CheckBox, .Key = "ParamTS_SIG_2MTZ",
     .Caption = "Сраб. 2ст. МТЗ"},
    {.Panel = "paTS", .Name = "cbTS_OZZ", .Kind = K::CheckBox, .Key = "ParamTS_OZZ", .Caption = "ОЗЗ на откл."},
    {.Panel = "paTS", .Name = "chTS_SwitchState", .Kind = K::CheckBox, .Key = "ParamTS_SwitchState",
     .Caption = "Состояние переключателя"},
};

// TfrRelayProtection::Rows combines the base rows, given the panel paTIT, with kOwnRows.
const std::vector<TPageRow> kRows = TfrRelayProtection::Rows("paTIT", kOwnRows);

} // namespace

const TPageTable TFrKPSirius_2V::Table{ProtocolPageName(PageKind), kPanels, kRows};

TFrKPSirius_2V::TFrKPSirius_2V(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TfrRelayProtection(tree, device, PageKind, Table, parent)
{
    // Only cbTS_LedGuard is kept as a member; ApplyType reaches the other controls by name.
    cbTS_LedGuard = Control<QCheckBox>("cbTS_LedGuard");
}

void TFrKPSirius_2V::ApplyType()
{
    std::optional<int> type;
    // With no item selected the type stays empty, and SiriusLayoutOf gives the layout for no type.
    if (cbDevType->currentIndex() >= 0) type = cbDevType->currentData().toInt();
    const TSiriusLayout layout = SiriusLayoutOf(type);
    for (const char* name : SiriusVoltageControls()) {
        auto* box = Control<QCheckBox>(name);
        // Unticks before the box is hidden, and only when the layout asks for it, so a type with
        // voltage inputs keeps the stored ticks.
        if (layout.UntickVoltage) box->setChecked(false);
        box->setVisible(layout.VoltageShown);
    }
    // Each caption is applied by the control's name; a caption change stores nothing.
    for (const TControlCaption& c : layout.Captions) SetCaption(Control(c.Control), c.Caption);
}

namespace {

const TProtocolPageClass<TFrKPSirius_2V> kPage;

} // namespace
