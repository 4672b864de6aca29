/*
 * Builds the МЭК controlled-point page from the shared IEC row groups, a frame-size row and a tail
 * of check boxes, all in one table. The constructor hands the built controls to TIecPointControls
 * and installs Veto as the validation hook. After the base binds the values, Load applies a layout
 * computed from the document and the device: it shows or hides the timeout and window groups and
 * the IV option, and enables or disables the link address.
 */
#include "configurator/pages/FKPIEC.h"

#include "configurator/rules/IecPage.h"
#include "configurator/rules/SharedPageRows.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/pages/ProtocolPages.h"
#include "model/uZumo_Classes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>

#include <vector>

namespace {

using K = TControlKind;

// The maximum frame size below the timing.
const TPageRow kFrameSize[] = {
    {.Panel = "paValues", .Name = "seMaxFrameSize", .Kind = K::SpinEdit, .Key = "101", .Caption = "Макс. размер кадра",
     .Unit = "байт", .Minimum = 0, .Maximum = 255},
};

const TPageRow kTail[] = {
    {.Panel = nullptr, .Name = "ch0106", .Kind = K::CheckBox, .Key = "0106",
     .Caption = "Игнорировать данные в состоянии IV "},
    // Check boxes on the device record's 1-bit fields, whatever their prefix says.
    {.Panel = nullptr, .Name = "cbBroadCastSetTime", .Kind = K::CheckBox, .Key = "051",
     .Caption = "Поддержка широковещательных команд"},
    {.Panel = nullptr, .Name = "cbChannCheckBS", .Kind = K::CheckBox, .Key = "052",
     .Caption = "Разовая проверка перед началом передачи"},
    {.Panel = nullptr, .Name = "cbBalanceMode", .Kind = K::CheckBox, .Key = "053", .Caption = "Балансный режим"},
};

const std::vector<TPageRow> kRows = JoinRows({IecSizeRows("paSizes"), IecTimeoutRows(), IecPollRows(), kFrameSize,
                                              IecGroupPollRows(), IecCommandRows(), kTail});

} // namespace

const TPageTable TfrKPIEC::Table{ProtocolPageName(PageKind), IecPointPanels(), kRows};

TfrKPIEC::TfrKPIEC(QTreeWidget* tree, TDevice* device, QWidget* parent)
    : TProtocolFrame(tree, device, PageKind, Table, parent)
{
    // Take runs first, so shared members such as gbTimeouts, gbWindow and cb062 are set before
    // Load uses them.
    TIecPointControls::Take(Controls());
    seMaxFrameSize = Control<TSpinEdit>("seMaxFrameSize");
    ch0106 = Control<QCheckBox>("ch0106");
    OnValidate = TFieldValidateEvent::Of<&TfrKPIEC::Veto>(this);
}

void TfrKPIEC::Load(TFieldLst* list)
{
    TProtocolFrame::Load(list);
    // If the device's Parent is not a TDocument, dynamic_cast passes null to IecPageLayoutOf.
    const TIecPageLayout layout = IecPageLayoutOf(dynamic_cast<const TDocument*>(Device()->Parent), *Device());
    gbTimeouts->setVisible(layout.TimeoutGroupsShown);
    gbWindow->setVisible(layout.TimeoutGroupsShown);
    ch0106->setVisible(layout.IgnoreInvalidShown);
    // Greyed with its caption.
    EnableControl(cb062, layout.LinkAddressEnabled);
    EnableControl(Control("lb062"), layout.LinkAddressEnabled);
}

void TfrKPIEC::Veto(const void* sender, TField*, const Variant& value, TFieldLst*, bool& accept)
{
    // Only seMaxFrameSize is checked. accept is only ever cleared here, never set to true, so a
    // refusal made elsewhere stands.
    if (sender == seMaxFrameSize && !MaxFrameSizeAccepted(value)) accept = false;
}

namespace {

const TProtocolPageClass<TfrKPIEC> kPage;

} // namespace
