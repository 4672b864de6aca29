/*
 * Builds the device-slot page from a table of panels and rows and ties its combo boxes to the
 * device record. FillLists fills the choice lists. Load then reads the values, resolves the port
 * record that governs the serial settings, re-resolves it on every cbPort change, and creates the
 * hosted protocol pages. portList_ stays null until Load runs FollowPort, and UpdatePortPanel
 * reads it to show or hide paPort. RegisterProtocolPage adapts a three-argument factory to the
 * registry's argument-struct form.
 */
#include "configurator/pages/FDevice.h"

#include "configurator/pages/FKPdpNone.h"
#include "configurator/pages/FPUdpNone.h"
#include "configurator/widgets/PageBuilder.h"
#include "configurator/widgets/PageWidgets.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/tree/TreeNodes.h"
#include "model/uZumo7.h"
#include "model/uZumo_Classes.h"

#include <QComboBox>

#include <optional>


// An empty factory or the None kind stores an empty entry under the kind's integer, which removes
// that kind; no lambda is made in that case.
void RegisterProtocolPage(TFrameRegistry& registry, TProtocolPage page, TProtocolFrameFactory factory)
{
    if (!factory || page == TProtocolPage::None) {
        registry.RegisterProtocolPage(static_cast<int>(page), {});
        return;
    }
    // The factory is moved into the lambda's capture, and each call unpacks TProtocolPageArgs into
    // view, device and host.
    registry.RegisterProtocolPage(static_cast<int>(page),
                                  [factory = std::move(factory)](const TProtocolPageArgs& a) -> QWidget* {
                                      return factory(a.View, a.Device, a.Host);
                                  });
}

namespace {

using K = TControlKind;

// The four serial rows sit in their own panel paPort, so UpdatePortPanel can hide them all with
// one widget.
constexpr TPagePanel kPanels[] = {
    {.Name = "paLink", .Kind = TPanelKind::Panel},
    {.Name = "paPort", .Kind = TPanelKind::Panel}, // the serial settings
};

// Each row binds a control to a field key of the device record and names the panel it goes in.
// Only edAddr sets explicit limits (0..65535).
const TPageRow kRows[] = {
    {.Panel = "paLink", .Name = "cbPort", .Kind = K::ComboBox, .Key = "002", .Caption = "Порт"},
    {.Panel = "paLink", .Name = "edAddr", .Kind = K::SpinEdit, .Key = "000", .Caption = "Адрес", .Minimum = 0,
     .Maximum = 65535},
    {.Panel = "paLink", .Name = "edSpeed", .Kind = K::SpinEdit, .Key = "001", .Caption = "Скорость", .Unit = "бит/с"},
    {.Panel = "paLink", .Name = "cb005", .Kind = K::ComboBox, .Key = "005", .Caption = "Канальный протокол"},
    {.Panel = "paPort", .Name = "cb068_1", .Kind = K::ComboBox, .Key = "068_1", .Caption = "Биты данных"},
    {.Panel = "paPort", .Name = "cb068_2", .Kind = K::ComboBox, .Key = "068_2", .Caption = "Четность"},
    {.Panel = "paPort", .Name = "cb068_3", .Kind = K::ComboBox, .Key = "068_3", .Caption = "Стоповые биты"},
    {.Panel = "paPort", .Name = "ed006", .Kind = K::SpinEdit, .Key = "006", .Caption = "Межбайтный интервал",
     .Unit = "мс"},
};

} // namespace

const TPageTable TfrDevice::Table{"TfrDevice", kPanels, kRows};

// The base builds the controls from Table and hosts the role panel above the other hosted pages.
// The lookups below go by object name, so they must match the names in kRows and kPanels.
TfrDevice::TfrDevice(QTreeWidget* tree, TNodeTree* devicesGroup, TDevice* device, const TFrameRegistry* pages,
                     QWidget* parent)
    : TDevicePage(tree, devicesGroup, device, pages, Table, THostedOrder::RoleAbove, "paRole", parent)
{
    setObjectName("frDevice");
    cbPort = Control<QComboBox>("cbPort");
    cb005 = Control<QComboBox>("cb005");
    paPort = Control("paPort");
    cb068_1 = Control<QComboBox>("cb068_1");
    cb068_2 = Control<QComboBox>("cb068_2");
    cb068_3 = Control<QComboBox>("cb068_3");
    // paRole is not one of kPanels; it is the role host named in the base constructor call.
    paRole = RolePanel();
}

TField* TfrDevice::PortField() const { return Device()->PortField(); }

void TfrDevice::FillLists()
{
    // cbPort's items come from the document, so without one it stays unfilled; the other lists
    // need no document.
    if (Document()) FillCombo(cbPort, DevicePortItems(*Document()));
    FillCombo(cb005, ChannelProtocolItems());
    FillCombo(cb068_1, DataBitsItems());
    FillCombo(cb068_2, ParityItems());
    FillCombo(cb068_3, StopBitsItems());
}

void TfrDevice::Load(TFieldLst* list)
{
    // Values are loaded before FollowPort, so it reads the stored port number.
    TParamFrame::Load(list);
    FollowPort();
    // Re-resolving on every selection change keeps portList_ in step with cbPort before the port
    // panel is next updated.
    SetChangeHandler(cbPort, [this](const void*) { FollowPort(); });
    // The protocol pages come last, after the values are in place, since their kind is read from
    // the device's role and active protocol.
    CreateProtocolFrames();
}

void TfrDevice::FollowPort()
{
    // A Zumo 7 board keeps the mode in each port: the record of the stored port number
    // (none past the board's ports). Elsewhere every port follows the first one's mode.
    if (auto* zumo7 = dynamic_cast<TZumo7Doc*>(Document())) {
        // For example, a stored port number of 2 selects PortByIndex(2).
        portList_ = zumo7->PortByIndex(PortField()->GetValue().ToInt32());
        return;
    }
    // Other documents take the record named UART0. With no document, or if that field is not a
    // list, portList_ is null.
    portList_ = Document() ? dynamic_cast<TFieldLst*>(Document()->FindField("UART0")) : nullptr;
}

TParamFrame* TfrDevice::MakeRoleFrame(QWidget* host)
{
    // Every role whose page is not PUdpNone falls back to the KPdpNone frame.
    if (RolePageOf(Device()->RoleField()->GetValue().ToInt32()) == TRolePage::PUdpNone)
        return MakeFrame<TfrPUdpNone>(Tree, Device(), host);
    return MakeFrame<TfrKPdpNone>(Tree, Device(), host);
}

TProtocolPage TfrDevice::ProtocolFrameKind() const
{
    // Both the active protocol and the role decide the kind, so a role change alone can swap the
    // protocol page.
    return ProtocolPageOf(Device()->ActiveProtocolIndex(), Device()->RoleField()->GetValue().ToInt32());
}

bool TfrDevice::UpdatePortPanel()
{
    std::optional<int> port;
    // With no selection (index -1), no port number is passed on.
    if (cbPort->currentIndex() >= 0) port = cbPort->currentData().toInt();
    // Returns whether paPort's visibility actually changed.
    return ShowChanged(paPort, SerialPanelShown(Document(), portList_, port));
}
