/*
 * Tests the rules that pick the page, panel, pick list or control state the configurator shows for
 * a protocol index, device role, port record or whole document. Most tests are table-driven: an
 * array of cases gives inputs and expected results, and a loop feeds each through the rule, naming
 * the failing case with SCOPED_TRACE or a streamed value. Tests that need stored values build a
 * document through NewDocument, which resets it to defaults first. They read and write fields
 * through FieldOf, which finds a field by key and records a failure when the key does not resolve
 * to a TField.
 */
#include "configurator/rules/PageRules.h"
#include "model/uGrendal.h"
#include "model/uHask1.h"
#include "model/uZumo2.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Resets the new Zumo2 document to its defaults, so tests that read stored values (port mode, data
// bits, buffer sizes) start from those; the caller owns the returned document.
std::unique_ptr<TZumo2Doc> NewDocument()
{
    auto doc = MakeZumo2Doc();
    doc->ResetDefaults();
    return doc;
}

TField* FieldOf(const TFieldLst& list, const char* key)
{
    // The cast gives null both for an unknown key and for a node that is not a TField. EXPECT_NE
    // is used rather than ASSERT_NE because gtest's ASSERT macros only work in functions returning
    // void; the key is streamed so the failure names it.
    auto* field = dynamic_cast<TField*>(list.FindField(key));
    EXPECT_NE(field, nullptr) << key;
    return field;
}

TEST(ProtocolPages, EveryIndexAndRole)
{
    // By protocol index: the page of a КП device, the page of a ПУ device.
    const std::pair<const char*, const char*> expected[ProtocolCount] = {
        {"", ""},
        {"TfrKPIEC", "TfrPUIEC"},
        {"TfrKPModbus", ""},
        {"", ""},
        {"TfrKPTM800B", ""},
        {"TfrKPKOMPAS", ""},
        {"", ""},
        {"TfrKPMercury", ""},
        {"TfrKPDCON", ""},
        {"TfrKPGranit", "TFrPUGranit"},
        {"TfrKPMKT2", ""},
        {"TfrKPMKT3", ""},
        {"TFrPUTM120", "TFrPUTM120"},
        {"TfrKPCE304", ""},
        {"TfrKPProton", ""},
        {"TfrKPTM512", "TfrPUTM512"},
        {"TfrKPRPT80", "TfrPURPT80"},
        {"TfrKPANSI", ""},
        {"TfrKPUTM7", ""},
        {"TfrKPSET", ""},
        {"", ""},
        {"TfrKPMKT1", ""},
        {"TfrKPTM500", "TfrPUTM500"},
        {"TfrKPMK51", "TfrKPMK51"},
        {"TfrKPMK55", ""},
        {"TfrKPTK113Shield", ""},
        {"TFrKPOrion", ""},
        {"TFrKPSirius_2V", ""},
        {"TFrKPSiemensSymap", ""},
    };
    // Role 0 and role 1 are checked against the table, and role 2 must give the role 0 page. This
    // shows that any role other than 1 falls to the controlled-point page.
    for (int index = 0; index < ProtocolCount; ++index) {
        // An index without a page gives TProtocolPage::None, whose name must compare equal to the
        // empty string in the table.
        EXPECT_STREQ(ProtocolPageName(ProtocolPageOf(index, 0)), expected[index].first) << index;
        EXPECT_STREQ(ProtocolPageName(ProtocolPageOf(index, 1)), expected[index].second) << index;
        // Every value other than 1 is a controlled point.
        EXPECT_EQ(ProtocolPageOf(index, 2), ProtocolPageOf(index, 0)) << index;
    }
    // The shared pages are one kind each, and protocols without a page have none.
    EXPECT_EQ(ProtocolPageOf(12, 0), TProtocolPage::PUTM120);
    // Index 23 under role 1 gives KPMK51, the same value as its controlled-point page. The shared
    // page is a single enum value, not a separate ПУ kind.
    EXPECT_EQ(ProtocolPageOf(23, 1), TProtocolPage::KPMK51);
    for (int index : {3, 6, 20}) {
        EXPECT_EQ(ProtocolPageOf(index, 0), TProtocolPage::None);
        EXPECT_EQ(ProtocolPageOf(index, 1), TProtocolPage::None);
    }
    // Indexes just outside 0 .. ProtocolCount - 1 give None under either role instead of reading
    // past the table.
    EXPECT_EQ(ProtocolPageOf(-1, 0), TProtocolPage::None);
    EXPECT_EQ(ProtocolPageOf(ProtocolCount, 1), TProtocolPage::None);
    // Page names are unique.
    std::set<std::string> names;
    // The loop skips value 0 and names every later page. A duplicate name would collapse in the
    // set and leave it smaller than ProtocolPageCount - 1.
    for (int k = 1; k < ProtocolPageCount; ++k) names.insert(ProtocolPageName(static_cast<TProtocolPage>(k)));
    EXPECT_EQ(names.size(), static_cast<size_t>(ProtocolPageCount - 1));
}

TEST(RolePages, ControlPointOnlyForOne)
{
    // Only role 1 gives the control-point page. Every other value, including 2, 255 and the
    // negative -1, gives KPdpNone, so no role value is rejected.
    EXPECT_EQ(RolePageOf(1), TRolePage::PUdpNone);
    for (int role : {0, 2, 255, -1}) EXPECT_EQ(RolePageOf(role), TRolePage::KPdpNone) << role;
}

TEST(RolePages, ControlPointLayout)
{
    for (int index = 0; index < ProtocolCount; ++index) {
        for (int role : {0, 1}) {
            SCOPED_TRACE(std::to_string(index) + "/" + std::to_string(role));
            // The layout is computed for every index under both roles. The IEC validity control
            // needs index 1 with role 1, while the own-link set (5, 9, 12) depends on the index
            // alone.
            const TPUdpNoneLayout l = PUdpNoneLayoutOf(index, role);
            EXPECT_EQ(l.IecValidityShown, index == 1 && role == 1);
            // For indexes 5, 9 and 12 the channel group is shown, the TIT link and suspension are
            // hidden, and the timeout caption and unit change to the link-presence wording in
            // seconds.
            const bool ownLink = index == 5 || index == 9 || index == 12;
            EXPECT_EQ(l.ChannelGroupShown, ownLink);
            if (ownLink) {
                EXPECT_FALSE(l.TITLinkShown);
                EXPECT_FALSE(l.SuspensionShown);
                EXPECT_STREQ(l.TimeoutCaption, "Таймаут наличия связи");
                EXPECT_STREQ(l.TimeoutUnit, "с.");
            } else {
                EXPECT_STREQ(l.TimeoutCaption, "Таймаут ожидания пакета");
            }
        }
    }
}

TEST(SerialPanel, FollowsTheModeOfThePortList)
{
    auto doc = NewDocument();
    auto* uart0 = doc->Find<TUART>("UART0");
    ASSERT_NE(uart0, nullptr);
    // With default values the port list's mode shows the serial panel for any selected port
    // number.
    EXPECT_TRUE(SerialPanelShown(doc.get(), uart0, 0));
    EXPECT_TRUE(SerialPanelShown(doc.get(), uart0, 1)); // the port list is "UART0" for every port
    // A port list, a selection and a document are all needed. A null document, a null list or no
    // selected port each hide the panel.
    EXPECT_FALSE(SerialPanelShown(doc.get(), uart0, std::nullopt)) << "no port selected";
    EXPECT_FALSE(SerialPanelShown(doc.get(), nullptr, 0)) << "no port list";
    EXPECT_FALSE(SerialPanelShown(nullptr, uart0, 0));
    // Storing 1 in the port list's field "016" switches it to the synchronous mode, and the panel
    // is hidden from then on.
    FieldOf(*uart0, "016")->SetValue(int32_t{1});
    EXPECT_FALSE(SerialPanelShown(doc.get(), uart0, 0)) << "synchronous";
    // A list that is not a port record shows nothing.
    EXPECT_FALSE(SerialPanelShown(doc.get(), doc->DeviceByIndex(0), 0));
}

TEST(DeviceLists, ItemsAndValues)
{
    auto doc = NewDocument();
    // The port items come from the document. The other four lists are fixed and need no document.
    EXPECT_EQ(DevicePortItems(*doc), (TPickList{{"COM", 0}, {"XPort", 1}, {"485", 2}}));
    EXPECT_EQ(ChannelProtocolItems(), (TPickList{{"Нет", 0}, {"\"Модемный\"", 128}, {"NE50", 135}}));
    EXPECT_EQ(DataBitsItems(), (TPickList{{"8", 8}, {"9", 9}}));
    // Parity values run 0, 2, 3: no item carries the value 1.
    EXPECT_EQ(ParityItems(), (TPickList{{"Нет", 0}, {"Чет", 2}, {"Нечет", 3}}));
    EXPECT_EQ(StopBitsItems(), (TPickList{{"1", 1}, {"2", 2}}));
    // The device defaults are among the items.
    TDevice* device = doc->DeviceByIndex(0);
    // Matches on the stored value, not the caption, because a combo selects its item by the value
    // the field holds.
    const auto has = [](const TPickList& items, int value) {
        for (const auto& item : items)
            if (item.second == value) return true;
        return false;
    };
    // Each of the device's default values under "068_1" .. "068_3" must be one of the values its
    // list offers.
    EXPECT_TRUE(has(DataBitsItems(), FieldOf(*device, "068_1")->GetValue().ToInt32()));
    EXPECT_TRUE(has(ParityItems(), FieldOf(*device, "068_2")->GetValue().ToInt32()));
    EXPECT_TRUE(has(StopBitsItems(), FieldOf(*device, "068_3")->GetValue().ToInt32()));
}

TEST(PortMode, AsynchronousDisablesAllButTheModeAndDuplex)
{
    auto doc = NewDocument();
    auto* com = doc->Find<TUART>("UART0");
    ASSERT_NE(com, nullptr);
    // The mode group, the "016" combo and the "018" check box stay enabled in every mode. Every
    // other control of the port page is switched by the mode.
    const std::set<std::string> kept = {"gbMode", "cb016", "ch018"};
    std::set<std::string> switchedNames;
    for (const TPageControl& c : PortPageControls())
        if (!kept.count(c.Name)) switchedNames.insert(c.Name);
    // Makes sure the switched set really holds known controls before the loop compares the rule's
    // result against it.
    ASSERT_TRUE(switchedNames.count("gbFlags") && switchedNames.count("edSendLider") && switchedNames.count("edWindow"));

    // For both modes the rule names exactly the switched controls. Mode 1 enables them all and
    // mode 0 disables them all.
    for (int mode : {0, 1}) {
        const auto states = PortModeRule(*com, mode);
        std::set<std::string> names;
        for (const auto& [name, enabled] : states) {
            names.insert(name);
            EXPECT_EQ(enabled, mode == 1) << name << " in mode " << mode;
        }
        EXPECT_EQ(names, switchedNames) << mode;
    }
    // With no mode selected the rule returns an empty list, leaving every control as it is.
    EXPECT_TRUE(PortModeRule(*com, std::nullopt).empty()) << "no mode selected";
}

TEST(PortMode, ModemPortOffersOnlySynchronous)
{
    TMemory image;
    // One 16-byte block holds both lists: the modem port at offset 0 and the COM port at offset 8,
    // so their fields do not overlap.
    TMemoryBlock* block = image.AddBlock(0, 16);
    auto modem = MakeList<TModemPort>("Modem", block, 0);
    auto com = MakeList<TPortCOM>("COM", block, 8);
    // The modem port is offered only the synchronous value 1, while the COM port gets both modes.
    EXPECT_EQ(PortModeItems(*modem), (TPickList{{"Синхронный", 1}}));
    EXPECT_EQ(PortModeItems(*com), (TPickList{{"Асинхронный", 0}, {"Синхронный", 1}}));
    // What a modem port holds is among its items, and the rule enables everything.
    EXPECT_EQ(FieldOf(*modem, "016")->GetValue().ToInt32(), 1);
    // In mode 1 every control the rule names on a modem port comes back enabled.
    for (const auto& [name, enabled] : PortModeRule(*modem, 1)) EXPECT_TRUE(enabled) << name;
}

TEST(PortMode, AdspChannelFollowsItsOwnRules)
{
    // Code 6 is the Pelvar-44 model. It has both an "ADSP" channel and an "ETH_0" port record.
    auto doc = MakeHask1Doc(6);
    auto* adsp = doc->Find<TUART>("ADSP");
    auto* eth = doc->Find<TUART>("ETH_0");
    ASSERT_NE(adsp, nullptr);
    // The ADSP channel is left out of the mode rule, which returns nothing in either mode. The
    // Ethernet port of the same document gets the usual list.
    EXPECT_TRUE(PortModeRule(*adsp, 0).empty());
    EXPECT_TRUE(PortModeRule(*adsp, 1).empty());
    EXPECT_FALSE(PortModeRule(*eth, 0).empty());

    // Exactly the bound flags the channel does not fix.
    std::set<std::string> shown;
    // Walks the port page's rows in the "gbFlags" panel. Each row's field is passed to
    // PortFlagShown, or null when the row has no key, and the names the rule keeps are collected.
    for (const TPageRow& row : PortPageTable().Rows)
        if (row.Panel && std::string(row.Panel) == "gbFlags" &&
            PortFlagShown(*adsp, row.Key ? adsp->Find<TField>(row.Key) : nullptr))
            shown.insert(row.Name);
    EXPECT_EQ(shown, (std::set<std::string>{"rgLevel", "ch058"}));
    // A flag row without a field is hidden on the ADSP channel but shown on an ordinary port.
    EXPECT_FALSE(PortFlagShown(*adsp, nullptr));
    EXPECT_TRUE(PortFlagShown(*eth, nullptr));
    EXPECT_TRUE(PortFlagShown(*eth, FieldOf(*eth, "016")));
}

// The port page's table is one the page builder can build.
TEST(PortPage, TableIsSound)
{
    // CheckPageTable throws when the table could not be built into a page; the port page's table
    // must pass.
    EXPECT_NO_THROW(CheckPageTable(PortPageTable()));
}

TEST(EventBuffer, CaptionAndCapacity)
{
    auto doc = NewDocument();
    // A Zumo2 document holds 1200 events, and the caption embeds that number. Every Pelvar model
    // code tried holds 50000.
    EXPECT_EQ(EventBufferCapacity(*doc), 1200);
    EXPECT_EQ(EventBufferCaption(1200), "Буфер архива событий (макс. 1200 событий)");
    // At capacity 50000, TS 40000 plus TIT 20000 is 10000 too many. Changing TIT keeps it and
    // lowers TS to 50000 - 20000 = 30000.
    for (int code : {6, 8, 9, 10, 11, 12}) EXPECT_EQ(EventBufferCapacity(*MakeHask1Doc(code)), 50000) << code;
    // TS 40000, then TIT 20000.
    EXPECT_EQ(BufferRule(TBuffer::TIT, 40000, 20000, 50000), (TBufferChange{TBuffer::TS, 30000}));
}

TEST(CommonPage, LayoutByFamily)
{
    // The Zumo2 document shows the time sources and no network settings. Pelvar models swap the
    // two.
    const TCommonPageLayout base = CommonPageLayoutOf(*NewDocument());
    EXPECT_TRUE(base.TimeSourcesShown);
    EXPECT_FALSE(base.NetworkShown);
    for (int code : {6, 8, 9, 10, 11, 12}) {
        const TCommonPageLayout layout = CommonPageLayoutOf(*MakeHask1Doc(code));
        EXPECT_FALSE(layout.TimeSourcesShown) << code;
        EXPECT_TRUE(layout.NetworkShown) << code;
        // Only codes below 10 (6, 8 and 9 here) show the second network. Codes 10, 11 and 12 show
        // one.
        EXPECT_EQ(layout.SecondNetworkShown, code < 10) << code;
    }
    // The Grendal document shows both networks and no time sources, and holds 50000 events like
    // the Pelvar models.
    const TCommonPageLayout tramel = CommonPageLayoutOf(*MakeGrendalDoc());
    EXPECT_FALSE(tramel.TimeSourcesShown);
    EXPECT_TRUE(tramel.NetworkShown);
    EXPECT_TRUE(tramel.SecondNetworkShown);
    EXPECT_EQ(EventBufferCapacity(*MakeGrendalDoc()), 50000);
}

// BufferRule acts only when TS plus TIT exceeds the capacity. It then sets the buffer that was not
// changed to the capacity minus the other one, never below 0. A TSDP change keeps TIT and lowers
// TS.
TEST(EventBuffer, RuleLowersTheOtherBuffer)
{
    struct Case {
        TBuffer changed;
        int64_t ts, tit;
        std::optional<TBufferChange> expected;
    };
    // Worked cases at capacity 1200: 1000 + 500 gives TS 700 or TIT 200; 700 + 500 is exactly 1200
    // and needs nothing; TS 1500 gives 1200 - 1500 = -300, raised to 0; TSDP with 900 + 500 gives
    // TS 1200 - 500 = 700.
    const Case cases[] = {
        {TBuffer::TIT, 1000, 500, TBufferChange{TBuffer::TS, 700}},  // TS 1000, then TIT 500
        {TBuffer::TS, 1000, 500, TBufferChange{TBuffer::TIT, 200}},
        {TBuffer::TS, 300, 500, std::nullopt},                      // they fit
        {TBuffer::TIT, 700, 500, std::nullopt},                     // exactly the capacity
        {TBuffer::TS, 1500, 500, TBufferChange{TBuffer::TIT, 0}},   // never negative
        {TBuffer::TIT, 100, 65535, TBufferChange{TBuffer::TS, 0}},
        {TBuffer::TSDP, 900, 500, TBufferChange{TBuffer::TS, 700}}, // TSDP only triggers
        {TBuffer::TSDP, 500, 500, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ts) + "+" + std::to_string(c.tit));
        // The sizes are passed as int64_t, so even 65535 against 1200 stays a plain subtraction
        // before the result is raised to 0.
        EXPECT_EQ(BufferRule(c.changed, c.ts, c.tit, 1200), c.expected);
    }
}

TEST(EventBuffer, ClampedValueFitsTheWordField)
{
    // TS 1500 on a capacity of 1200: the TIT buffer is emptied, not wrapped round.
    auto doc = NewDocument();
    // Field "041" holds the TS buffer size and "042" the TIT buffer size.
    TField* ts = FieldOf(*doc, "041");
    TField* tit = FieldOf(*doc, "042");
    ts->SetValue(int32_t{1500});
    const auto change = BufferRule(TBuffer::TS, ts->GetValue().ToInt64(), tit->GetValue().ToInt64(), 1200);
    ASSERT_TRUE(change);
    // The rule's value is written straight into the word field. Reading back 0 shows the field got
    // the raised value rather than a negative one.
    tit->SetValue(change->Value);
    EXPECT_EQ(tit->GetValue().ToInt32(), 0);
    // The TS size keeps 1500, above the capacity: the rule changes only the other buffer, never
    // the one just edited.
    EXPECT_EQ(ts->GetValue().ToInt32(), 1500);
}

// ---------------------------------------------------------------------------------
// Pelvar and Tramel-5141 device pages

TEST(FamilyPages, ByFamilyIndexAndRole)
{
    using F = TDeviceFamily;
    using P = TProtocolPage;
    using R = TFamilyRolePage;
    struct Case {
        const char* name;
        F family;
        int index;
        int role;
        R rolePage;
        P protocolPage;
    };
    // Under role 1 only index 1 gets its own role page (PUIEC), and no index gets a protocol page.
    // Role 2 is treated as a controlled point, like role 0.
    const Case cases[] = {
        {"Hask КП МЭК", F::Hask, 1, 0, R::KPdpNone, P::KPIEC},
        {"Hask КП TM800A", F::Hask, 3, 0, R::KPdpNone, P::None},
        {"Hask КП DCON", F::Hask, 8, 0, R::KPdpNone, P::KPDCON},
        {"Hask КП Гранит", F::Hask, 9, 0, R::KPdpNone, P::KPGranit},
        {"Hask КП ТМ 120", F::Hask, 12, 0, R::KPdpNone, P::None},
        {"Hask КП РПТ-80", F::Hask, 16, 0, R::KPdpNone, P::None},
        {"Hask КП МКТ-1", F::Hask, 21, 0, R::KPdpNone, P::KPMKT1},
        {"Hask ПУ МЭК", F::Hask, 1, 1, R::PUIEC, P::None},
        {"Hask ПУ Гранит", F::Hask, 9, 1, R::PUdpNone, P::None},
        {"Hask ПУ ТМ 120", F::Hask, 12, 1, R::PUdpNone, P::None},
        {"Grendal КП МЭК", F::Grendal, 1, 0, R::KPdpNone, P::KPIEC_Grendal},
        {"Grendal КП ModBus", F::Grendal, 2, 0, R::KPdpNone, P::KPModbus},
        {"Grendal КП, role 2", F::Grendal, 7, 2, R::KPdpNone, P::KPMercury},
        {"Grendal ПУ МЭК", F::Grendal, 1, 1, R::PUIEC, P::None},
        {"Grendal ПУ ModBus", F::Grendal, 2, 1, R::PUdpNone, P::None},
        {"no protocol", F::Grendal, 0, 0, R::KPdpNone, P::None},
        {"outside the table", F::Hask, 29, 0, R::KPdpNone, P::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FamilyPagesOf(c.family, c.index, c.role), (TFamilyPages{c.rolePage, c.protocolPage}));
    }
    // A role page's name carries the family suffix, while the Grendal IEC protocol page has its
    // own enum value and name.
    EXPECT_STREQ(FamilyRolePageName(F::Hask, R::PUIEC), "TfrPUIEC_Hask1");
    EXPECT_STREQ(FamilyRolePageName(F::Grendal, R::KPdpNone), "TfrKPdpNone_Grendal");
    EXPECT_STREQ(ProtocolPageName(P::KPIEC_Grendal), "TfrKPIEC_Grendal");

    // A controlled point's page is the common one but for ТМ 120, РПТ-80 and the
    // indexes from 22 on, which the devices of these families hold no page for; a
    // Tramel-5141 differs from a Pelvar in its МЭК page only; no protocol index gives
    // the Tramel-5141 МЭК page on the common device page.
    for (int index = 0; index < ProtocolCount; ++index) {
        SCOPED_TRACE(index);
        // Pelvar has no page for indexes 12 and 16 or for 22 onward; everywhere else it takes the
        // common table's page. Indexes 3 and 20 already have none in the common table.
        const bool none = index == 12 || index == 16 || index >= 22;
        const P hask = FamilyPagesOf(F::Hask, index, 0).Protocol;
        EXPECT_EQ(hask, none ? P::None : ProtocolPageOf(index, 0));
        const P grendal = FamilyPagesOf(F::Grendal, index, 0).Protocol;
        // The Grendal family differs from Pelvar only at index 1, where it gets KPIEC_Grendal
        // instead of the common IEC page.
        EXPECT_EQ(grendal, index == 1 ? P::KPIEC_Grendal : hask);
        EXPECT_NE(ProtocolPageOf(index, 0), P::KPIEC_Grendal);
        EXPECT_NE(ProtocolPageOf(index, 1), P::KPIEC_Grendal);
    }
}

TEST(FamilyPages, PelvarEthernetFollowsTheItemPosition)
{
    struct Case {
        int code; // the Pelvar model
        TPickList items;
        std::vector<std::pair<int, bool>> shown; // stored port -> Ethernet settings shown
    };
    // Each model's list pairs a caption with the port value stored for it. "shown" lists the
    // stored values to try and whether the Ethernet settings appear for each.
    const Case cases[] = {
        {10, {{"Channel", 0}, {"ETH0", 2}}, {{0, false}, {2, true}, {3, false}, {255, false}}}, // "Pelvar-41"
        {6, {{"Channel", 0}, {"ETH0", 2}, {"ETH1", 3}, {"ETH0 или ETH1", 4}}, // "Pelvar-44"
         {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {255, false}}},
        {9, {{"Channel", 0}, {"Voice", 1}, {"ETH0", 2}, {"ETH1", 3}, {"ETH0 или ETH1", 4}}, // "Pelvar-42 2хС1-ТЧ"
         {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {255, false}}},
        {12, {{"Channel", 0}, {"Voice", 1}, {"ETH0", 2}}, {{1, false}, {2, true}, {4, false}}}, // "Pelvar-43 2хС1-ТЧ"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::unique_ptr<TZumo2Doc> doc = MakeHask1Doc(c.code);
        ASSERT_NE(doc, nullptr);
        // The port items depend on the model: code 10 has two, code 12 three, and codes 6 and 9
        // more.
        const TPickList items = NamedPortItems(*doc);
        EXPECT_EQ(items, c.items);
        for (const auto& [port, shown] : c.shown) {
            // The position of the item that carries the stored port; none without one.
            int position = -1;
            // The loop has no break, so with repeated values the last match wins. A stored value
            // missing from the list leaves -1, which hides the Ethernet settings, e.g. stored 3 on
            // code 10.
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].second == port) position = static_cast<int>(i);
            // The rule takes the item's position rather than the stored value. On code 9 position
            // 1 is "Voice" and is hidden, while on code 10 position 1 is "ETH0" and is shown.
            EXPECT_EQ(HaskEthernetShown(doc.get(), position), shown) << "port " << port;
        }
    }
}

TEST(FamilyPages, GrendalPortsAndTheirPanels)
{
    const TPickList ports = NamedPortItems(*MakeGrendalDoc());
    EXPECT_EQ(ports, (TPickList{{"COM2", 0}, {"COM3", 1}, {"COM4", 2}, {"COM5", 3}, {"COM6", 4}, {"COM7", 5},
                                {"LAN1", 6}, {"LAN2", 7}, {"LAN1 или LAN2", 8}}));
    // Stored ports 0 .. 5 are the COM items and get the serial panel. 6, 7 and 8 are the LAN
    // items, and 255, outside the list, also falls to the Ethernet panel.
    for (int port : {0, 5}) EXPECT_EQ(GrendalPortPanelOf(port), TGrendalPortPanel::Serial) << port;
    for (int port : {6, 7, 8, 255}) EXPECT_EQ(GrendalPortPanelOf(port), TGrendalPortPanel::Ethernet) << port;
}

TEST(FamilyPages, IecVariantPresetsAndEnables)
{
    // Each IEC variant presets four sizes. Values other than Iec104 and Iec101, such as -1 and 2,
    // give no preset.
    EXPECT_EQ(IecVariantSizes(Iec104), (std::array<int32_t, 4>{2, 1, 2, 3}));
    EXPECT_EQ(IecVariantSizes(Iec101), (std::array<int32_t, 4>{1, 1, 1, 2}));
    EXPECT_EQ(IecVariantSizes(-1), std::nullopt);
    EXPECT_EQ(IecVariantSizes(2), std::nullopt);

    struct Case {
        const char* name;
        int variant;
        bool pelvar;
        TIecVariantControls expected; // timeouts, link address, class 2
    };
    // The expected triple is timeouts, link address and class 2. Only the Pelvar flag changes the
    // link address, switching it off for IEC 101, and -1 enables nothing.
    const Case cases[] = {
        {"МЭК 104", Iec104, false, {true, false, false}},
        {"МЭК 101", Iec101, false, {false, true, true}},
        {"МЭК 101 on a Pelvar device", Iec101, true, {false, false, true}},
        {"none checked", -1, false, {false, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(IecVariantControlsOf(c.variant, c.pelvar), c.expected) << c.name;
}

TEST(FamilyPages, IecControlPointListsOfferNoZeroBytes)
{
    const TPickList oneOrTwo = {{"1 байт", 1}, {"2 байта", 2}};
    for (const char* control : {"cb061", "cb062", "cb063"}) {
        // ASSERT_NE guards each dereference. The first three lists start at 1 byte and offer no 0.
        ASSERT_NE(IecRolePageItems(control), nullptr) << control;
        EXPECT_EQ(*IecRolePageItems(control), oneOrTwo) << control;
    }
    ASSERT_NE(IecRolePageItems("cb064"), nullptr);
    EXPECT_EQ(*IecRolePageItems("cb064"), (TPickList{{"1 байт", 1}, {"2 байта", 2}, {"3 байта", 3}}));
    ASSERT_NE(IecRolePageItems("cb066"), nullptr);
    // "cb066" has six items, and the last "cb065" item stores 201. A control that has no list on
    // this page, such as "cbTSDP_asdu", gives null.
    EXPECT_EQ(IecRolePageItems("cb066")->size(), 6u);
    EXPECT_EQ(IecRolePageItems("cb065")->back(), (std::pair<std::string, int>{"битовое поле без времени", 201}));
    EXPECT_EQ(IecRolePageItems("cbTSDP_asdu"), nullptr);
}

} // namespace
