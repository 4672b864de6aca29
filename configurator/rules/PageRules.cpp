/*
 * Turns document classes, protocol indexes, roles and stored values into plain decisions for the
 * device, role, port and common pages. Protocol pages come from scanning kProtocolPageRows by
 * index and role. The family pages then narrow that result by OnFamilyDevices. Class tests use
 * dynamic_cast, so each also matches descendants of the named document or port class. Fixed lists
 * and the port page table are function statics built on first call, and PortModeRule chains
 * PortPageControls, PortModeEnables and PortModeSwitches.
 */
#include "configurator/rules/PageRules.h"

#include "configurator/rules/ProtocolPageRules.h"
#include "model/uDravo7.h"
#include "model/uGrendal.h"
#include "model/uHask1.h"
#include "model/uZumo7.h"
#include "model/uZumo9.h"
#include "platform/Format.h"

#include <algorithm>

// ---------------------------------------------------------------------------------
// Pages of a device

using P = TProtocolPage;

TProtocolPage ProtocolPageOf(int protocolIndex, int role)
{
    if (protocolIndex == NoProtocolIndex) return TProtocolPage::None;
    // A row is taken unless it serves only the opposite role, so Both rows match either role.
    // Index 9 gives KPGranit for role 0 and PUGranit for role 1.
    const TPageRoles other = IsControlPoint(role) ? TPageRoles::ControlledPoint : TPageRoles::ControlPoint;
    for (const TProtocolPageRow& row : kProtocolPageRows)
        if (row.ProtocolIndex == protocolIndex && row.Roles != other) return row.Page;
    return TProtocolPage::None;
}

// Role 1 gives PUdpNone; every other value, 0 included, gives KPdpNone.
TRolePage RolePageOf(int role) { return IsControlPoint(role) ? TRolePage::PUdpNone : TRolePage::KPdpNone; }

TPUdpNoneLayout PUdpNoneLayoutOf(int protocolIndex, int role)
{
    TPUdpNoneLayout layout;
    // Index 1 with a role other than 1 keeps the validity group hidden.
    layout.IecValidityShown = protocolIndex == ProtocolIec && IsControlPoint(role);
    // Only these protocols watch the link of a control point themselves: the page
    // shows the link TS and a timeout in seconds.
    if (protocolIndex == ProtocolKompas || protocolIndex == ProtocolGranit || protocolIndex == ProtocolTM120) {
        layout.ChannelGroupShown = true;
        layout.TITLinkShown = false;
        layout.SuspensionShown = false;
        layout.TimeoutCaption = "Таймаут наличия связи";
        layout.TimeoutUnit = "с.";
    }
    return layout;
}

namespace {

// By family and role page.
constexpr const char* kFamilyRolePageNames[2][3] = {
    {"TfrKPdpNone_Hask1", "TfrPUdpNone_Hask1", "TfrPUIEC_Hask1"},
    {"TfrKPdpNone_Grendal", "TfrPUdpNone_Grendal", "TfrPUIEC_Grendal"},
};

} // namespace

const char* FamilyRolePageName(TDeviceFamily family, TFamilyRolePage page)
{
    // Indexed by the enum values, so the row order must follow TDeviceFamily and the column order
    // TFamilyRolePage.
    return kFamilyRolePageNames[static_cast<int>(family)][static_cast<int>(page)];
}

TFamilyPages FamilyPagesOf(TDeviceFamily family, int protocolIndex, int role)
{
    // A control point never gets a protocol page, whatever its index.
    if (IsControlPoint(role)) return {protocolIndex == ProtocolIec ? TFamilyRolePage::PUIEC : TFamilyRolePage::PUdpNone};
    TFamilyPages pages{TFamilyRolePage::KPdpNone};
    // Pages not marked OnFamilyDevices fall back to None. Index 16 finds KPRPT80 and index 12
    // finds PUTM120, but both end as None.
    if (const TProtocolPage page = ProtocolPageOf(protocolIndex, role); ProtocolPageRow(page).OnFamilyDevices)
        pages.Protocol = page;
    // Tramel-5141 swaps only the generic МЭК page for its own. Index 1 with role 0 ends as
    // KPIEC_Grendal.
    if (family == TDeviceFamily::Grendal && pages.Protocol == P::KPIEC) pages.Protocol = P::KPIEC_Grendal;
    return pages;
}

TPickList NamedPortItems(const TDocument& document)
{
    TPickList items;
    const std::vector<std::string> names = document.GetPortNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (!names[i].empty()) items.emplace_back(names[i], static_cast<int>(i));
    return items;
}

bool HaskEthernetShown(const TDocument* document, int itemPosition)
{
    // The models with "Voice" have one item more in front of the Ethernet ports.
    const int first = dynamic_cast<const THask1Doc_2d*>(document) ? 2 : 1;
    // A three-item window: on THask1Doc_2d, positions 2..4 return true and 1 returns false. A null
    // document casts to null and uses 1..3. Position -1 is always false.
    return itemPosition >= first && itemPosition <= first + 2;
}

TGrendalPortPanel GrendalPortPanelOf(int port)
{
    // Any value under 6 counts as serial, including negative ones. 255 lands on Ethernet.
    return port < 6 ? TGrendalPortPanel::Serial : TGrendalPortPanel::Ethernet;
}

std::optional<std::array<int32_t, 4>> IecVariantSizes(int variant)
{
    if (variant == Iec104) return std::array<int32_t, 4>{2, 1, 2, 3};
    if (variant == Iec101) return std::array<int32_t, 4>{1, 1, 1, 2};
    // -1 (no item checked) and any other value give no preset.
    return std::nullopt;
}

TIecVariantControls IecVariantControlsOf(int variant, bool pelvarDevice)
{
    const bool iec101 = variant == Iec101;
    // With -1 checked, all three flags are false.
    return {.TimeoutsEnabled = variant == Iec104, .LinkAddressEnabled = iec101 && !pelvarDevice,
            .Class2Enabled = iec101};
}

const TPickList* IecRolePageItems(std::string_view control)
{
    // The ASDU types as the control point's МЭК page; the sizes as the Tramel-5141
    // controlled point's, whose "Канальный адрес" offers no "0 байт".
    if (control == "cb065" || control == "cb066" || control == "cb067") return ComboItems(P::PUIEC, control);
    // Every other control name goes to the Tramel-5141 controlled point's page, and its result is
    // whatever ComboItems gives there.
    return ComboItems(P::KPIEC_Grendal, control);
}

// ---------------------------------------------------------------------------------
// Serial settings of a device

bool SerialPanelShown(const TDocument* document, const TFieldLst* portList, std::optional<int> selectedPort)
{
    // Any missing input hides the panel before any class test.
    if (!document || !portList || !selectedPort) return false;
    // Documents whose ports decide by other rules test for their class here.
    if (dynamic_cast<const TDravo7Doc*>(document)) {
        // The Dravo 7 asks for the settings of the ports behind the first one while
        // the first is asynchronous.
        const auto* mode = dynamic_cast<const TField*>(portList->FindField("016"));
        // The Dravo 7 branch returns before the UART test, so its port list's class is never
        // checked. A "016" missing or not a TField hides the panel.
        return mode && mode->GetValue().Equals(int32_t{0}) && *selectedPort > 0;
    }
    // Anything else must be a TUART that is not synchronous.
    const auto* port = dynamic_cast<const TUART*>(portList);
    return port && !port->IsSynchronous();
}

TPickList DevicePortItems(const TDocument& document)
{
    TPickList items;
    const std::vector<std::string> names = document.GetPortNames();
    // A modem board of the first kind offers no "COM3"; the other ports keep their indexes.
    const bool withoutCOM3 = HasModemBoardM1(&document);
    for (size_t i = 0; i < names.size(); ++i)
        if (!withoutCOM3 || names[i] != "COM3") items.emplace_back(names[i], static_cast<int>(i));
    return items;
}

const TPickList& ChannelProtocolItems()
{
    // Item text is shown and the number is stored; the numbers need not be consecutive.
    static const TPickList items = {{"Нет", 0}, {"\"Модемный\"", 128}, {"NE50", 135}};
    return items;
}

const TPickList& DataBitsItems()
{
    static const TPickList items = {{"8", 8}, {"9", 9}};
    return items;
}

const TPickList& ParityItems()
{
    static const TPickList items = {{"Нет", 0}, {"Чет", 2}, {"Нечет", 3}};
    return items;
}

const TPickList& StopBitsItems()
{
    static const TPickList items = {{"1", 1}, {"2", 2}};
    return items;
}

// ---------------------------------------------------------------------------------
// Port page

TPickList PortModeItems(const TUART& port)
{
    // Values match PortModeEnables, which reads 1 as synchronous.
    if (dynamic_cast<const TModemPort*>(&port)) return {{"Синхронный", 1}};
    return {{"Асинхронный", 0}, {"Синхронный", 1}};
}

namespace {

using K = TControlKind;

constexpr TPagePanel kPortPanels[] = {
    {.Name = "gbMode", .Kind = TPanelKind::Group},
    {.Name = "gbFlags", .Kind = TPanelKind::Group},
    {.Name = "gbTimes", .Kind = TPanelKind::Group},
};

// The order here is the order PageTableControls reports, and PortPageControls follows it.
const TPageRow kPortRows[] = {
    {.Panel = "gbMode", .Name = "cb016", .Kind = K::ComboBox, .Key = "016"},
    {.Panel = "gbMode", .Name = "ch018", .Kind = K::CheckBox, .Key = "018", .Caption = "Дуплекс"},
    {.Panel = "gbFlags", .Name = "chInverseRxD", .Kind = K::CheckBox, .Key = "051", .Caption = "Инверсия RxD"},
    {.Panel = "gbFlags", .Name = "chInverseTxD", .Kind = K::CheckBox, .Key = "052", .Caption = "Инверсия TxD"},
    {.Panel = "gbFlags", .Name = "rgLevel", .Kind = K::RadioGroup, .Key = "057", .Items = {"уровень 0", "уровень 1"}},
    {.Panel = "gbFlags", .Name = "ch058", .Kind = K::CheckBox, .Key = "058", .Caption = "Управление модемом"},
    {.Panel = "gbFlags", .Name = "chFullPacket", .Kind = K::CheckBox, .Key = "059",
     .Caption = "Прием всего пакета в окне"},
    // An ADSP channel has no DE inversion.
    {.Panel = "gbFlags", .Name = "chInversDE", .Kind = K::CheckBox, .Key = "flag_invDE", .Caption = "Инверсия DE",
     .WhereDocumentHasIt = true},
    {.Panel = "gbTimes", .Name = "edSendLider", .Kind = K::SpinEdit, .Key = "055", .Caption = "Лидера на передачу",
     .Unit = "мс", .Minimum = 0, .Maximum = 65535},
    {.Panel = "gbTimes", .Name = "edWindow", .Kind = K::SpinEdit, .Key = "056", .Caption = "Окна приема лидера",
     .Unit = "мс"},
};

} // namespace

const TPageTable& PortPageTable()
{
    static const TPageTable table{"TfrPort", kPortPanels, kPortRows};
    return table;
}

const std::vector<TPageControl>& PortPageControls()
{
    // The entries of controls point at the strings held here, so names must stay static. It is
    // built first because it is declared first.
    static const std::vector<TPageControlName> names = PageTableControls(PortPageTable());
    static const std::vector<TPageControl> controls = [] {
        std::vector<TPageControl> out;
        // A null Group stays null, and PortModeSwitches handles that.
        for (const TPageControlName& n : names) out.push_back({n.Name.c_str(), n.Group});
        return out;
    }();
    return controls;
}

std::optional<bool> PortModeEnables(const TUART& port, std::optional<int> mode)
{
    // Ports whose pages follow rules of their own return here.
    if (dynamic_cast<const TADSP*>(&port) || dynamic_cast<const TPortA*>(&port)) return std::nullopt;
    if (!mode) return std::nullopt;
    // Mode 1 enables the switched controls; 0 disables them.
    return *mode == 1;
}

bool PortModeSwitches(const TPageControl& control)
{
    const std::string_view name = control.Name;
    // A null Group must not reach string_view, so it becomes empty.
    const std::string_view group = control.Group ? control.Group : "";
    // Excludes the mode combo, "Дуплекс", the gbMode box and anything inside it; every other port
    // control is switched.
    return name != "cb016" && name != "ch018" && name != "gbMode" && group != "gbMode";
}

std::vector<std::pair<std::string, bool>> PortModeRule(const TUART& port, std::optional<int> mode)
{
    std::vector<std::pair<std::string, bool>> states;
    const std::optional<bool> enabled = PortModeEnables(port, mode);
    // An empty result means leave every control as it is.
    if (!enabled) return states;
    for (const TPageControl& control : PortPageControls())
        if (PortModeSwitches(control)) states.emplace_back(control.Name, *enabled);
    return states;
}

// ---------------------------------------------------------------------------------
// Common page

int32_t EventBufferCapacity(const TDocument& document)
{
    // Documents with a larger archive give their capacity here.
    if (dynamic_cast<const THask1Doc_1d*>(&document) || dynamic_cast<const TGrendalDoc*>(&document)) return 50000;
    // Any document not matching the casts above.
    return 1200;
}

TCommonPageLayout CommonPageLayoutOf(const TDocument& document)
{
    TCommonPageLayout layout;
    // Grendal is tested first, so only documents that fail that cast reach the THask1Doc_1d
    // branch.
    if (dynamic_cast<const TGrendalDoc*>(&document)) {
        layout.TimeSourcesShown = false;
        layout.NetworkShown = true;
        layout.SecondNetworkShown = true;
    } else if (dynamic_cast<const THask1Doc_1d*>(&document)) {
        layout.TimeSourcesShown = false;
        layout.NetworkShown = true;
        // Within the Pelvar branch, these three classes drop the second network. Other documents
        // keep the defaults: time sources shown, networks hidden.
        layout.SecondNetworkShown = !dynamic_cast<const THask1Doc_41*>(&document) &&
                                    !dynamic_cast<const THask1Doc_2d_43*>(&document) &&
                                    !dynamic_cast<const THask1Doc_1v_43*>(&document);
    }
    // Set apart from the family branches, so it depends only on the TZumo9Doc cast.
    layout.CommandAddressShown = dynamic_cast<const TZumo9Doc*>(&document) != nullptr;
    return layout;
}

bool PortFlagShown(const TUART& port, const TField* field)
{
    if (!dynamic_cast<const TADSP*>(&port)) return true;
    // On ADSP, an unbound flag (null) is hidden, and so is one marked CheckDefault.
    return field && !field->CheckDefault;
}

std::string EventBufferCaption(int32_t capacity)
{
    // Capacity 1200 gives "Буфер архива событий (макс. 1200 событий)".
    return platform::Format("Буфер архива событий (макс. %d событий)", capacity);
}

std::optional<TBufferChange> BufferRule(TBuffer changed, int64_t ts, int64_t tit, int32_t capacity)
{
    // The sum is taken in 64 bits, and a sum exactly equal to the capacity still fits.
    if (ts + tit <= capacity) return std::nullopt;
    // A buffer never goes below 0: the rest of a buffer larger than the capacity is
    // nothing, not a negative size.
    if (changed == TBuffer::TS) return TBufferChange{TBuffer::TIT, static_cast<int32_t>(std::max<int64_t>(0, capacity - ts))};
    // Changes to TIT and to TSDP both land here. Capacity 1200, TS 800, TIT 600 with TIT changed
    // gives TS = 600. With TS changed, the branch above gives TIT = 400, and TS 1500 gives TIT 0.
    return TBufferChange{TBuffer::TS, static_cast<int32_t>(std::max<int64_t>(0, capacity - tit))};
}
