/*
 * Tests the family device pages that the configurator shows for the Pelvar and Tramel models:
 * which page each model gets, which role and protocol pages it hosts, and how its controls follow
 * the stored fields. The control tables built near the top are handed to testsupport::AuditPage,
 * which checks a page against them for one device. Each test picks a model through the fixture's
 * Model, fills slots with UseSlot, and must call doc->RefreshTree before Select or Page can find
 * the device nodes. Some changes land in the fields at once but show on the page only after Idle
 * runs an idle cycle, so the tests check both moments. Several tests compare
 * testsupport::AddressMap before and after, which shows whether merely showing a page wrote
 * anything to the document.
 */
#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FDevice.h"
#include "configurator/pages/FDeviceGrendal.h"
#include "configurator/pages/FDevice_Hask1.h"
#include "configurator/pages/FKPIEC.h"
#include "configurator/pages/FKPKOMPAS.h"
#include "configurator/tree/ModelFactory.h"
#include "configurator/widgets/ParamControls.h"
#include "model/Mirvak_const.h"
#include "tests/support/DialogScript.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PageAudit.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Choose;
using testsupport::IecPointAudit;
using testsupport::IecTimeoutAudit;
using testsupport::TAuditControl;
using testsupport::UseSlot;
using testsupport::ValueOf;
using Items = std::vector<std::pair<const char*, int>>;

// The model codes of the documents the tests show.
constexpr int kPelvar44 = 6;
constexpr int kTramel = 7;
constexpr int kPelvar42Twin = 9; // "Pelvar-42 2хС1-ТЧ"
// The Pelvar-41 model's port box holds only "Channel" and "ETH0", as
// PelvarEthernetSettingsFollowThePortAtTheNextIdleCycle asserts.
constexpr int kPelvar41 = 10;

// ---------------------------------------------------------------------------------
// The pages as their description gives them

const Items kBinaryAscii = {{"Binary Hex", 0}, {"ASCII Hex", 1}};
// Each item pairs its text with the value it stores. Zero is not offered, so a stored 0 matches no
// item (see PelvarControlPointIecOffersNoZeroByteAddress).
const Items kOneOrTwoBytes = {{"1 байт", 1}, {"2 байта", 2}};
const Items kObjectAddress = {{"1 байт", 1}, {"2 байта", 2}, {"3 байта", 3}};
// Stored in field "073". The tests show that choosing "МЭК 101" presets the sizes "061".."064" to
// 1, 1, 1, 2, and that "МЭК 104" presets them to 2, 1, 2, 3.
const Items kIecVariants = {{"МЭК 101", 0}, {"МЭК 104", 1}};

// The Ethernet settings of both device pages.
std::vector<TAuditControl> EthernetControls()
{
    // The same four entries end both the Pelvar and the Tramel device lists. The caption of each
    // radio group is left null.
    return {
        {"ed003", "TIPAddressEdit", "003", "IP"},
        {"ed007", "TSpinEdit", "007", "Порт"},
        {"rg022", "TRadioGroup", "022", nullptr, {{"Клиент", 0}, {"Сервер", 1}}},
        {"rg024", "TRadioGroup", "024", nullptr, {{"TCP", 0}, {"UDP", 1}}},
    };
}

std::vector<TAuditControl> HaskDeviceControls()
{
    // The stored values are not item positions. "ETH0" stores 2 although it is the second item
    // here, and 1 is skipped; the later test suggests that 1 belongs to "Voice" on models that
    // have it.
    std::vector<TAuditControl> controls = {
        {"cbPort", "QComboBox", "002", "Стык", {{"Channel", 0}, {"ETH0", 2}, {"ETH1", 3}, {"ETH0 или ETH1", 4}}},
        {"edAddr", "TSpinEdit", "000", "Адрес"},
        {"paPort", "QWidget"},
        {"paProtocol", "QWidget"},
        {"paMode", "QWidget"},
    };
    for (const TAuditControl& c : EthernetControls()) controls.push_back(c);
    return controls;
}

std::vector<TAuditControl> GrendalDeviceControls()
{
    // "COM2".."COM7" store 0..5, and the LAN items store 6, 7 and 8.
    // TramelSerialOrEthernetSettingsByThePort shows that a value above 5 brings up the Ethernet
    // pane instead of the serial one.
    std::vector<TAuditControl> controls = {
        {"cbPort", "QComboBox", "002", "Стык",
         {{"COM2", 0}, {"COM3", 1}, {"COM4", 2}, {"COM5", 3}, {"COM6", 4}, {"COM7", 5}, {"LAN1", 6}, {"LAN2", 7},
          {"LAN1 или LAN2", 8}}},
        {"edAddr", "TSpinEdit", "000", "Адрес"},
        {"paPort", "QWidget"},
        {"paPortCOM", "QWidget"},
        {"edSpeed", "TSpinEdit", "001", "Скорость", {}, "бит/c"}, // a Latin "c"
        {"cb068_1", "QComboBox", "068_1", "Биты данных", {{"8", 8}, {"9", 9}}},
        {"cb068_2", "QComboBox", "068_2", "Четность", {{"Нет", 0}, {"Чет", 2}, {"Нечет", 3}}},
        {"cb068_3", "QComboBox", "068_3", "Стоповые биты", {{"1", 1}, {"2", 2}}},
        {"paPortETH", "QWidget"},
        {"paProtocol", "QWidget"},
        {"paMode", "QWidget"},
    };
    for (const TAuditControl& c : EthernetControls()) controls.push_back(c);
    return controls;
}

// A group box with no field key: the audit checks only its presence and caption.
const TAuditControl kValidityGroup = {"gbIEC", "QGroupBox", nullptr, "Формирование признака достоверности для МЭК"};
const TAuditControl kValidityIV = {"ch020", "QCheckBox", "020", "Признак достоверности IV"};
const TAuditControl kValidityNT = {"ch021", "QCheckBox", "021", "Признак достоверности NT"};
const TAuditControl kStopOnLinkLoss = {"ch019", "QCheckBox", "019", "Останавливать работу при пропадании связи с КП"};
// Used only by the Tramel role pages. PelvarHostedPagesByProtocolAndRole asserts that no Pelvar
// role page has an ed055.
const TAuditControl kStartDelay = {"ed055", "TSpinEdit", "055", "Задержка начала передачи", {}, "мс"};

// startDelay is true only for the Tramel КП role page, which adds the start delay after the
// validity entries.
std::vector<TAuditControl> KPdpNoneControls(bool startDelay)
{
    std::vector<TAuditControl> controls = {
        {"rg013", "TRadioGroup", "013", nullptr, kBinaryAscii},
        {"edTSLink", "TSpinEdit", "ts_link", "ВАК наличия связи"},
        {"edTITLink", "TSpinEdit", "tit_link", "ВАК качества связи"},
        {"ed0004", "TSpinEdit", "0004", "Таймаут ожидания пакета", {}, "мс"},
        {"ed0013", "TSpinEdit", "0013", "Время приостановки опроса", {}, "с"},
        {"ed0014", "TSpinEdit", "0014", "Повторов опроса"},
        {"ed0015", "TSpinEdit", "0015", "Ответов для наличия связи"},
        {"ch012", "QCheckBox", "012", "Прослушивание"},
        kValidityGroup,
        kValidityIV,
        kValidityNT,
    };
    if (startDelay) controls.push_back(kStartDelay);
    return controls;
}

// The ПУ page without a protocol has the same controls in both families, so one list serves both.
std::vector<TAuditControl> PUdpNoneControls()
{
    return {
        {"gbMode", "QGroupBox", nullptr, "Режим работы"},
        {"rg013", "TRadioGroup", "013", nullptr, kBinaryAscii},
        kStopOnLinkLoss,
        kValidityGroup,
        kValidityIV,
        kValidityNT,
    };
}

// The four field-size boxes "061".."064". They are shared by the ПУ МЭК role pages and the Tramel
// КП МЭК protocol page.
std::vector<TAuditControl> SizeControls()
{
    return {
        {"cb061", "QComboBox", "061", "Причина передачи", kOneOrTwoBytes},
        {"cb062", "QComboBox", "062", "Канальный адрес", kOneOrTwoBytes},
        {"cb063", "QComboBox", "063", "Общий адрес ASDU", kOneOrTwoBytes},
        {"cb064", "QComboBox", "064", "Адрес объекта информации", kObjectAddress},
    };
}

// grendal adds the IEC variant, the start delay and ch078. These are the controls that
// TramelIecVariantPresetsSizesAndEnablesItsControls finds only on the Tramel ПУ page.
std::vector<TAuditControl> PUIECControls(bool grendal)
{
    std::vector<TAuditControl> controls = {
        {"rg013", "TRadioGroup", "013", nullptr, kBinaryAscii},
        {"cb065", "QComboBox", "065", "ASDU ТС",
         {{"без времени", 1}, {"время 3 байта", 2}, {"время 7 байт", 30}, {"битовое поле без времени", 201}}},
        {"cb066", "QComboBox", "066", "ASDU ТИТ",
         {{"16 бит без времени", 11}, {"16 бит, время 3 байта", 12}, {"16 бит, время 7 байт", 35},
          {"float без времени", 13}, {"float, время 3 байта", 14}, {"float, время 7 байт", 36}}},
        {"cb067", "QComboBox", "067", "ASDU ТИИ", {{"без времени", 15}, {"время 3 байта", 16}, {"время 7 байт", 37}}},
        {"gbSizes", "QGroupBox", nullptr, "Размеры полей"},
        kStopOnLinkLoss,
        {"ch074", "QCheckBox", "074", "Полный опрос со временем"},
        {"ch075", "QCheckBox", "075", "Двухступенчатая команда ТУ"},
        kValidityGroup,
        kValidityIV,
        kValidityNT,
    };
    // The braced list holds copies of the two vectors. They are appended in order: sizes first,
    // then the timeout entries from IecTimeoutAudit.
    for (const auto& part : {SizeControls(), IecTimeoutAudit()}) controls.insert(controls.end(), part.begin(), part.end());
    if (grendal) {
        controls.push_back({"rg073", "TRadioGroup", "073", nullptr, kIecVariants});
        controls.push_back(kStartDelay);
        controls.push_back({"ch078", "QCheckBox", "078", "Непрерывная выдача данных на запрос класса 2"});
    }
    return controls;
}

// The Tramel КП protocol page. The Pelvar frKPIEC gets an empty list in EveryPageAsDescribed and
// is checked separately, through its groups and greyed cb062.
std::vector<TAuditControl> KPIECGrendalControls()
{
    std::vector<TAuditControl> controls = {
        {"rg073", "TRadioGroup", "073", nullptr, kIecVariants},
    };
    // Sizes, then timeouts, then IEC point entries, appended after the variant radio group.
    for (const auto& part : {SizeControls(), IecTimeoutAudit(), IecPointAudit()})
        controls.insert(controls.end(), part.begin(), part.end());
    return controls;
}

// ---------------------------------------------------------------------------------
// Fixture

void SetValue(TFieldLst& list, const char* key, int32_t value)
{
    // The dynamic_cast yields null when the key is missing or names a non-TField entry. The ASSERT
    // then returns from this void helper, leaving the value unset and the test failed.
    auto* field = dynamic_cast<TField*>(list.FindField(key));
    ASSERT_NE(field, nullptr) << key;
    field->SetValue(value);
}

// The field sizes "061" .. "064".
std::array<int32_t, 4> Sizes(const TFieldLst& device)
{
    // In key order "061", "062", "063", "064", so the arrays in the tests read as a 4-tuple
    // against those fields.
    return {ValueOf(device, "061"), ValueOf(device, "062"), ValueOf(device, "063"), ValueOf(device, "064")};
}

// The real tree with every page the program registers, in a window, over a document of
// a Pelvar or Tramel-5141 model.
class HaskGrendalPagesTest : public testsupport::PagesWindow {
protected:
    // TramelIecVariantPresetsSizesAndEnablesItsControls ends by expecting this script to have
    // recorded no dialogs.
    testsupport::DialogScript dialogs;

    // Shows a new document of the model instead; the last one goes.
    TZumo2Doc& Model(int code)
    {
        // Releases the document from doc only when kept holds one. UseModel then sets up the new
        // model, whose document the caller fills.
        if (kept) doc->ReleaseDocument();
        return UseModel(code);
    }
    // The family device page of a slot after an idle cycle; none when another page shows.
    TFamilyDevicePage* Page(int slot) { return Select<TFamilyDevicePage>(DevNode(slot)); }
};

// ---------------------------------------------------------------------------------
// Tests

TEST_F(HaskGrendalPagesTest, EachFamilyShowsItsOwnDevicePage)
{
    // The fixture's own document, before any Model call, gets the generic TfrDevice. The Pelvar
    // and Tramel models that follow each get their own page class.
    UseSlot(Document(), 0, 2, 0, 0);
    // RefreshTree must follow UseSlot, since DevNode and Select only see devices that the tree has
    // been rebuilt for.
    doc->RefreshTree();
    EXPECT_NE(Select<TfrDevice>(DevNode(0)), nullptr);

    UseSlot(Model(kPelvar44), 0, 2, 0, 0);
    doc->RefreshTree();
    auto* pelvar = Select<TfrDevice_Hask1>(DevNode(0));
    ASSERT_NE(pelvar, nullptr);
    EXPECT_EQ(pelvar->objectName(), "frDevice_Hask1");
    EXPECT_EQ(pelvar->Node(), DevNode(0));

    UseSlot(Model(kTramel), 0, 2, 0, 0);
    doc->RefreshTree();
    auto* tramel = Select<TfrDeviceGrendal>(DevNode(0));
    ASSERT_NE(tramel, nullptr);
    EXPECT_EQ(tramel->objectName(), "frDeviceGrendal");
    EXPECT_EQ(tramel->Node(), DevNode(0));
}

// Audits each device page, its hosted role page and its protocol page for both families, one slot
// per case.
TEST_F(HaskGrendalPagesTest, EveryPageAsDescribed)
{
    struct Case {
        int index;
        int role;
        const char* rolePage;
        std::vector<TAuditControl> roleControls;
        const char* protocolPage; // none: the device page hosts no protocol page
        std::vector<TAuditControl> protocolControls; // empty: audited with the common pages
    };
    struct ModelCase {
        int code;
        const char* devicePage;
        std::vector<TAuditControl> deviceControls;
        std::vector<Case> cases;
    };
    // Index and role give the protocol and the КП (0) or ПУ (1) role of each case, as the page
    // names show.
    const ModelCase models[] = {
        {kPelvar44, "frDevice_Hask1", HaskDeviceControls(),
         {{1, 0, "frKPdpNone_Hask1", KPdpNoneControls(false), "frKPIEC", {}},
          {9, 1, "frPUdpNone_Hask1", PUdpNoneControls(), nullptr, {}},
          {1, 1, "frPUIEC_Hask1", PUIECControls(false), nullptr, {}}}},
        {kTramel, "frDeviceGrendal", GrendalDeviceControls(),
         {{1, 0, "frKPdpNone_Grendal", KPdpNoneControls(true), "frKPIEC_Grendal", KPIECGrendalControls()},
          {2, 1, "frPUdpNone_Grendal", PUdpNoneControls(), nullptr, {}},
          {1, 1, "frPUIEC_Grendal", PUIECControls(true), nullptr, {}}}},
    };
    // Model releases the previous model's document, so each family starts from a fresh document
    // with only its own three slots filled.
    for (const ModelCase& m : models) {
        TZumo2Doc& document = Model(m.code);
        // Case i goes into slot i, so Page(i) and Device(i) below refer to that case.
        for (size_t i = 0; i < m.cases.size(); ++i)
            UseSlot(document, static_cast<int>(i), m.cases[i].index, 0, m.cases[i].role);
        doc->RefreshTree();
        for (size_t i = 0; i < m.cases.size(); ++i) {
            const Case& c = m.cases[i];
            SCOPED_TRACE(c.rolePage);
            // Page returns null if the selected node shows some other page class, and ASSERT_NE
            // then stops the test at that case.
            TFamilyDevicePage* page = Page(static_cast<int>(i));
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->objectName(), m.devicePage);
            EXPECT_TRUE(testsupport::AuditPage(*page, Device(static_cast<int>(i)), m.deviceControls));

            TParamFrame* role = page->RoleFrame();
            ASSERT_NE(role, nullptr);
            EXPECT_EQ(role->objectName(), c.rolePage);
            // The role page must be a child of paMode, and the protocol page a child of
            // paProtocol.
            EXPECT_EQ(role->parentWidget(), page->paMode);
            EXPECT_TRUE(testsupport::AuditPage(*role, Device(static_cast<int>(i)), c.roleControls));

            TParamFrame* protocol = page->ProtocolFrame();
            // With no protocol page hosted, paProtocol must collapse to zero height rather than
            // leave a gap.
            if (!c.protocolPage) {
                EXPECT_EQ(protocol, nullptr);
                EXPECT_EQ(page->paProtocol->height(), 0);
                continue;
            }
            ASSERT_NE(protocol, nullptr);
            EXPECT_EQ(protocol->objectName(), c.protocolPage);
            EXPECT_EQ(protocol->parentWidget(), page->paProtocol);
            // An empty list skips the protocol audit; the Pelvar frKPIEC is covered in
            // PelvarHostedPagesByProtocolAndRole.
            if (!c.protocolControls.empty()) {
                EXPECT_TRUE(testsupport::AuditPage(*protocol, Device(static_cast<int>(i)), c.protocolControls));
            }
            // The protocol page on top, the role page below it.
            EXPECT_GT(page->paMode->y(), page->paProtocol->geometry().bottom());
        }
    }
}

// The port box on a Pelvar: a store happens at once, while the Ethernet pane and page height
// follow on the next idle cycle.
TEST_F(HaskGrendalPagesTest, PelvarEthernetSettingsFollowThePortAtTheNextIdleCycle)
{
    UseSlot(Model(kPelvar41), 0, 1, 0, 0); // КП МЭК on "Channel"
    doc->RefreshTree();
    TFamilyDevicePage* page = Page(0);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->cbPort->count(), 2);
    EXPECT_EQ(page->cbPort->itemText(0), "Channel");
    EXPECT_EQ(page->cbPort->itemText(1), "ETH0");
    EXPECT_FALSE(page->paPort->isVisible());
    // The page height with no Ethernet pane. The test later checks that choosing "Channel" again
    // brings the page back to exactly this height.
    const int onChannel = page->height();

    Choose(page->cbPort, "ETH0");
    EXPECT_EQ(ValueOf(Device(0), "002"), 2);
    // The field already holds 2 here. Only the layout waits for Idle.
    EXPECT_FALSE(page->paPort->isVisible()) << "not before the idle cycle";
    Idle();
    for (QWidget* w : std::initializer_list<QWidget*>{page->paPort, page->ed003, page->ed007, page->rg022, page->rg024})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_GT(page->height(), onChannel) << "the page takes the settings in";
    EXPECT_GT(page->paProtocol->y(), page->paPort->y());

    Choose(page->cbPort, "Channel");
    Idle();
    EXPECT_FALSE(page->paPort->isVisible());
    EXPECT_EQ(page->height(), onChannel);

    // A stored port that no item carries ("ETH1" on a model without it) selects none and
    // shows no Ethernet settings.
    SetValue(Device(0), "002", 3);
    // RefreshAll reloads the controls from the field that was set behind the page's back.
    page->RefreshAll();
    Idle();
    // Value 3 matches no item on this model, so nothing is selected. The next lines check that the
    // pane stays hidden and that the stored 3 is left untouched.
    EXPECT_EQ(page->cbPort->currentIndex(), -1);
    EXPECT_FALSE(page->paPort->isVisible());
    EXPECT_EQ(ValueOf(Device(0), "002"), 3);

    // With "Voice" in front, the Ethernet ports are one item further: "Voice" shows none.
    UseSlot(Model(kPelvar42Twin), 0, 1, 1, 0);
    // Switching models releases the previous document, so the tree must be rebuilt before Page can
    // find slot 0 again.
    doc->RefreshTree();
    page = Page(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->cbPort->currentText(), "Voice");
    EXPECT_FALSE(page->paPort->isVisible());
    // With "Voice" first, this item is the fourth, yet it stores 4, as in the HaskDeviceControls
    // table.
    Choose(page->cbPort, "ETH0 или ETH1");
    Idle();
    EXPECT_TRUE(page->paPort->isVisible());
    EXPECT_EQ(ValueOf(Device(0), "002"), 4);
}

// Runs seven protocol and role pairs on one Pelvar document and checks which role and protocol
// page each one hosts.
TEST_F(HaskGrendalPagesTest, PelvarHostedPagesByProtocolAndRole)
{
    struct Case {
        const char* name;
        int index;
        int role;
        const char* rolePage;
        const char* protocolPage; // none: none hosted
    };
    const Case cases[] = {
        {"КП МЭК", 1, 0, "frKPdpNone_Hask1", "frKPIEC"},
        {"КП Компас 1.1", 5, 0, "frKPdpNone_Hask1", "frKPKOMPAS"},
        {"КП TM800A", 3, 0, "frKPdpNone_Hask1", nullptr},
        {"КП РПТ-80", 16, 0, "frKPdpNone_Hask1", nullptr},
        {"ПУ МЭК", 1, 1, "frPUIEC_Hask1", nullptr},
        {"ПУ ТМ 120", 12, 1, "frPUdpNone_Hask1", nullptr},
        {"ПУ TM1.1", 6, 1, "frPUdpNone_Hask1", nullptr},
    };
    // Each case takes its own slot, so all seven devices exist together and the page for slot i is
    // case i.
    TZumo2Doc& pelvar = Model(kPelvar44);
    for (size_t i = 0; i < std::size(cases); ++i) UseSlot(pelvar, static_cast<int>(i), cases[i].index, 0, cases[i].role);
    // РПТ-80 keeps what its block holds: no page shows it.
    SetValue(Device(3), "1910", 77);
    // The 77 in "1910" is set before the tree is built, so every page below is shown over it.
    doc->RefreshTree();
    // Taken after every field is set. Selecting each page in turn must leave the stored bytes
    // equal to this snapshot.
    const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(pelvar);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        TFamilyDevicePage* page = Page(static_cast<int>(i));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->RoleFrame(), nullptr);
        EXPECT_EQ(page->RoleFrame()->objectName(), c.rolePage);
        // The start delay is a Tramel-only control; findChild returns null when no widget of that
        // name is under the role page.
        EXPECT_EQ(page->RoleFrame()->findChild<QWidget*>("ed055"), nullptr) << "no start delay on a Pelvar";
        // A missing protocol page is compared as an empty name, so one expectation covers both the
        // hosted and the absent cases.
        EXPECT_EQ(page->ProtocolFrame() ? page->ProtocolFrame()->objectName() : QString(),
                  c.protocolPage ? c.protocolPage : "");
    }
    EXPECT_EQ(testsupport::AddressMap(pelvar), before);
    EXPECT_EQ(ValueOf(Device(3), "1910"), 77);

    // The МЭК page of a Pelvar controlled point: its timeout groups, "Канальный адрес"
    // greyed.
    auto* kp = dynamic_cast<TfrKPIEC*>(Page(0)->ProtocolFrame());
    // Page(0) is slot 0, the "КП МЭК" case, whose protocol frame must be a TfrKPIEC.
    ASSERT_NE(kp, nullptr);
    EXPECT_TRUE(kp->gbTimeouts->isVisible());
    EXPECT_TRUE(kp->gbWindow->isVisible());
    // On the Pelvar КП МЭК page, "Канальный адрес" and its label are disabled while the timeout
    // groups are shown.
    EXPECT_FALSE(kp->cb062->isEnabled());
    EXPECT_FALSE(kp->findChild<QLabel*>("lb062")->isEnabled());
}

TEST_F(HaskGrendalPagesTest, PelvarControlPointIecOffersNoZeroByteAddress)
{
    TZumo2Doc& pelvar = Model(kPelvar44);
    UseSlot(pelvar, 0, 1, 2, 1); // ПУ МЭК on "ETH0"
    SetValue(Device(0), "062", 0); // from a file
    doc->RefreshTree();
    // The snapshot is taken after the stored 0 is in place, so a page that replaced the 0 with an
    // offered value would change the map.
    const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(pelvar);
    TFamilyDevicePage* page = Page(0);
    ASSERT_NE(page, nullptr);
    TParamFrame* role = page->RoleFrame();
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->objectName(), "frPUIEC_Hask1");
    EXPECT_EQ(page->ProtocolFrame(), nullptr);
    for (const char* name : {"gbTimeouts", "gbWindow", "gbIEC", "gbSizes", "cb065"})
        EXPECT_TRUE(role->findChild<QWidget*>(name)->isVisible()) << name;
    EXPECT_FALSE(role->findChild<QWidget*>("rg013")->isVisible());

    auto* cb062 = role->findChild<QComboBox*>("cb062");
    // Only the one-byte and two-byte items are offered; findData for 0 returns -1.
    EXPECT_EQ(cb062->count(), 2);
    EXPECT_EQ(cb062->findData(QVariant::fromValue<qlonglong>(0)), -1);
    // The stored 0 matches no item, so nothing is selected; the box does not fall back to its
    // first item.
    EXPECT_EQ(cb062->currentIndex(), -1);
    // Neither idle cycles nor a full refresh may coerce the unmatched 0 into a listed value.
    Idle();
    page->RefreshAll();
    Idle();
    EXPECT_EQ(ValueOf(Device(0), "062"), 0);
    EXPECT_EQ(testsupport::AddressMap(pelvar), before);
    // Choosing an item still stores its value, here 2.
    Choose(cb062, "2 байта");
    EXPECT_EQ(ValueOf(Device(0), "062"), 2);
}

// A hosted page that grows must make the family page grow too and push the role page down.
TEST_F(HaskGrendalPagesTest, HostedPageThatGrowsRefitsTheFamilyPage)
{
    UseSlot(Model(kPelvar44), 0, 5, 0, 0); // КП Компас 1.1
    doc->RefreshTree();
    TFamilyDevicePage* page = Page(0);
    ASSERT_NE(page, nullptr);
    auto* kompas = dynamic_cast<TfrKPKOMPAS*>(page->ProtocolFrame());
    ASSERT_NE(kompas, nullptr);
    // Baselines taken before the Компас page shows its route.
    const int height = page->height();
    const int roleAt = page->paMode->y();
    Choose(kompas->cb5001, "ПУ TM1.1"); // shows the route
    Idle();
    EXPECT_GT(page->height(), height);
    EXPECT_GT(page->paMode->y(), roleAt) << "the role page moves down below the grown page";
    // paProtocol is resized to the hosted page's new height, not left at its old size.
    EXPECT_EQ(page->paProtocol->height(), kompas->height());
}

// Editing the address stores at once, but the tree caption changes only on the next idle cycle,
// for both families.
TEST_F(HaskGrendalPagesTest, AddressRenamesTheNodeAtTheNextIdleCycle)
{
    for (int code : {kPelvar44, kTramel}) {
        SCOPED_TRACE(code);
        UseSlot(Model(code), 0, 1, 0, 0, 5);
        doc->RefreshTree();
        TFamilyDevicePage* page = Page(0);
        ASSERT_NE(page, nullptr);
        // The node starts with the caption the device itself reports, checked on the next line.
        const std::string caption = DevNode(0)->Caption();
        EXPECT_EQ(caption, Device(0).DeviceCaption());
        page->edAddr->setValue(17);
        EXPECT_EQ(ValueOf(Device(0), "000"), 17);
        EXPECT_EQ(DevNode(0)->Caption(), caption);
        // Taken after the address edit. The rename on Idle must not change these bytes.
        const std::map<uint32_t, uint8_t> stored = testsupport::AddressMap(Document());
        Idle();
        EXPECT_EQ(DevNode(0)->Caption(), Device(0).DeviceCaption());
        EXPECT_NE(DevNode(0)->Caption(), caption);
        EXPECT_EQ(testsupport::AddressMap(Document()), stored) << "renaming stores nothing";
    }
}

// A page built without a tree node can edit the device but must leave the node's caption
// unchanged.
TEST_F(HaskGrendalPagesTest, PageWithoutANodeLeavesTheTreeAlone)
{
    for (int code : {kPelvar44, kTramel}) {
        SCOPED_TRACE(code);
        UseSlot(Model(code), 0, 1, 0, 0, 5);
        doc->RefreshTree();
        const std::string caption = DevNode(0)->Caption();
        // The test owns the frame through unique_ptr, so it is destroyed at the end of each loop
        // pass.
        std::unique_ptr<TFamilyDevicePage> page;
        if (code == kTramel)
            page.reset(MakeFrame<TfrDeviceGrendal>(view, nullptr, &Device(0), &registry, nullptr));
        else
            page.reset(MakeFrame<TfrDevice_Hask1>(view, nullptr, &Device(0), &registry, nullptr));
        // The second argument to MakeFrame was null, so the page has no node to rename, even
        // though it still hosts a protocol page.
        EXPECT_EQ(page->Node(), nullptr);
        EXPECT_NE(page->ProtocolFrame(), nullptr);
        page->edAddr->setValue(9);
        // UpdateControls runs three times; with no node, none of these passes may reach the tree.
        for (int i = 0; i < 3; ++i) page->UpdateControls();
        EXPECT_EQ(ValueOf(Device(0), "000"), 9);
        EXPECT_EQ(DevNode(0)->Caption(), caption);
    }
}

// On a Tramel, ports up to 5 show the serial pane and ports above 5 show the Ethernet pane in the
// same place.
TEST_F(HaskGrendalPagesTest, TramelSerialOrEthernetSettingsByThePort)
{
    UseSlot(Model(kTramel), 0, 1, 0, 0); // КП МЭК on "COM2"
    doc->RefreshTree();
    auto* page = Select<TfrDeviceGrendal>(DevNode(0));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->paPortCOM->isVisible());
    EXPECT_FALSE(page->paPortETH->isVisible());
    // A new device shows 115200 as its speed.
    EXPECT_EQ(page->Control<TSpinEdit>("edSpeed")->value(), 115200);
    const int serialAt = page->paPortCOM->x();

    Choose(page->cbPort, "LAN1");
    // "LAN1" stores 6, which is above 5, so after Idle the Ethernet pane replaces the serial one.
    EXPECT_EQ(ValueOf(Device(0), "002"), 6);
    Idle();
    EXPECT_FALSE(page->paPortCOM->isVisible());
    EXPECT_TRUE(page->paPortETH->isVisible());
    EXPECT_EQ(page->paPortETH->x(), serialAt) << "the Ethernet settings take the place";
    // A new device shows 2404 as its port.
    EXPECT_EQ(page->ed007->value(), 2404);
    EXPECT_GT(page->paProtocol->y(), page->paPort->geometry().bottom());

    Choose(page->cbPort, "COM7");
    // "COM7" stores 5, the last serial value, so the serial pane returns.
    EXPECT_EQ(ValueOf(Device(0), "002"), 5);
    Idle();
    EXPECT_TRUE(page->paPortCOM->isVisible());
    EXPECT_FALSE(page->paPortETH->isVisible());

    // A free slot's port 255 counts as "above 5".
    UseSlot(Document(), 1, 2, 255, 0);
    // Port 255 is stored directly by UseSlot; the tree must be rebuilt so that slot 1 gets a node.
    doc->RefreshTree();
    page = Select<TfrDeviceGrendal>(DevNode(1));
    ASSERT_NE(page, nullptr);
    // 255 is above 5, so the Ethernet pane shows, but no item stores 255, so the box selects
    // nothing.
    EXPECT_TRUE(page->paPortETH->isVisible());
    EXPECT_EQ(page->cbPort->currentIndex(), -1);
}

// On the Tramel, the IEC variant radio group presets the four field sizes and switches which
// controls are enabled.
TEST_F(HaskGrendalPagesTest, TramelIecVariantPresetsSizesAndEnablesItsControls)
{
    struct Case {
        const char* name;
        int role;
        bool protocolPage; // the variant is on the protocol page, else on the role page
        const char* page;
    };
    const Case cases[] = {
        {"КП", 0, true, "frKPIEC_Grendal"},
        {"ПУ", 1, false, "frPUIEC_Grendal"},
    };
    TZumo2Doc& tramel = Model(kTramel);
    // Slot 0 is the КП device, whose variant sits on its protocol page; slot 1 is the ПУ device,
    // whose variant sits on its role page.
    for (int slot : {0, 1}) UseSlot(tramel, slot, 1, 0, cases[slot].role);
    doc->RefreshTree();
    for (int slot : {0, 1}) {
        const Case& c = cases[slot];
        SCOPED_TRACE(c.name);
        TFamilyDevicePage* device = Page(slot);
        ASSERT_NE(device, nullptr);
        // The same checks run on whichever frame carries rg073 for that role.
        TParamFrame* page = c.protocolPage ? device->ProtocolFrame() : device->RoleFrame();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->objectName(), c.page);
        auto* rg073 = page->findChild<TRadioGroup*>("rg073");
        auto* cb062 = page->findChild<QComboBox*>("cb062");
        auto* ch078 = page->findChild<QCheckBox*>("ch078");
        ASSERT_NE(rg073, nullptr);
        // ch078 exists only on the ПУ role page; on the КП protocol page findChild returns null.
        EXPECT_EQ(ch078 != nullptr, !c.protocolPage);
        // The enabled state of T0, К, "Канальный адрес" and (on the ПУ page) ch078.
        const auto enabled = [&] {
            // The entries are, in order, T0, К, "Канальный адрес" and ch078. A missing ch078
            // counts as disabled.
            return std::vector<bool>{page->findChild<QWidget*>("ed090")->isEnabled(),
                                     page->findChild<QWidget*>("ed094")->isEnabled(), cb062->isEnabled(),
                                     ch078 ? ch078->isEnabled() : false};
        };
        // A new device: "МЭК 104" with its sizes.
        EXPECT_EQ(rg073->ItemIndex(), 1);
        // A new device starts at "МЭК 104" with sizes 2, 1, 2, 3, without any click.
        EXPECT_EQ(Sizes(Device(slot)), (std::array<int32_t, 4>{2, 1, 2, 3}));
        Idle();
        // Read after Idle, since the enabled states are updated on the idle cycle.
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false}));

        rg073->Button(0)->click(); // "МЭК 101"
        EXPECT_EQ(ValueOf(Device(slot), "073"), 0);
        // The click rewrites all four sizes at once, and cb062 shows the new 1 straight away.
        EXPECT_EQ(Sizes(Device(slot)), (std::array<int32_t, 4>{1, 1, 1, 2}));
        EXPECT_EQ(cb062->currentText(), "1 байт");
        Idle();
        // Under "МЭК 101", T0 and К are disabled while "Канальный адрес" is enabled, and ch078 is
        // enabled only where it exists (the ПУ page).
        EXPECT_EQ(enabled(), (std::vector<bool>{false, false, true, !c.protocolPage}));
        EXPECT_FALSE(page->findChild<QLabel*>("lb090")->isEnabled()) << "greyed with its group";

        rg073->Button(1)->click(); // "МЭК 104"
        EXPECT_EQ(ValueOf(Device(slot), "073"), 1);
        EXPECT_EQ(Sizes(Device(slot)), (std::array<int32_t, 4>{2, 1, 2, 3}));
        Idle();
        EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false, false}));
    }

    // The role pages: the КП page has the start delay, the ПУ page hides ch019.
    EXPECT_TRUE(Page(0)->RoleFrame()->findChild<QWidget*>("ed055")->isVisible());
    // The ПУ role page hides ch019 but shows the start delay.
    TParamFrame* pu = Page(1)->RoleFrame();
    EXPECT_FALSE(pu->findChild<QWidget*>("ch019")->isVisible());
    EXPECT_TRUE(pu->findChild<QWidget*>("ed055")->isVisible());
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(HaskGrendalPagesTest, TramelStoredSizesSurviveShowingThePages)
{
    // Tests that showing a page does not preset the sizes when a stored variant and stored sizes
    // disagree.
    TZumo2Doc& tramel = Model(kTramel);
    for (int slot : {0, 1}) {
        UseSlot(tramel, slot, 1, 0, slot); // КП, ПУ МЭК
        // "МЭК 104" with the sizes of "МЭК 101", as a file may hold them.
        for (const auto& [key, value] : {std::pair{"061", 1}, {"062", 1}, {"063", 1}, {"064", 2}})
            SetValue(Device(slot), key, value);
    }
    doc->RefreshTree();
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        // Taken per slot just before its page is shown, so any preset triggered by showing the
        // page would change it.
        const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(tramel);
        TFamilyDevicePage* page = Page(slot);
        ASSERT_NE(page, nullptr);
        // An idle cycle runs before the checks, so deferred updates get a chance to overwrite the
        // stored sizes.
        Idle();
        TParamFrame* iec = slot == 0 ? page->ProtocolFrame() : page->RoleFrame();
        ASSERT_NE(iec, nullptr);
        // The variant shows "МЭК 104" while cb064 keeps the stored 2 rather than the preset 3.
        EXPECT_EQ(iec->findChild<TRadioGroup*>("rg073")->ItemIndex(), 1);
        EXPECT_EQ(iec->findChild<QComboBox*>("cb064")->currentText(), "2 байта");
        EXPECT_EQ(testsupport::AddressMap(tramel), before);

        // Shown again after a change behind the page: a variant shown is no switch.
        Choose(iec->findChild<QComboBox*>("cb064"), "3 байта");
        // The variant is changed in the field, not through the radio group.
        SetValue(Device(slot), "073", 0);
        page->RefreshAll();
        // The reloaded variant is displayed without presetting: the sizes become 1, 1, 1 and the
        // chosen 3, not the "МЭК 101" set of 1, 1, 1, 2.
        EXPECT_EQ(iec->findChild<TRadioGroup*>("rg073")->ItemIndex(), 0);
        EXPECT_EQ(Sizes(Device(slot)), (std::array<int32_t, 4>{1, 1, 1, 3}));
    }
}

TEST_F(HaskGrendalPagesTest, EditsSurviveSaveAndReopen)
{
    struct Case {
        int code;
        const char* port;
        int portIndex;
    };
    // portIndex is the value stored for the chosen port: 3 for "ETH1" on the Pelvar and 7 for
    // "LAN2" on the Tramel.
    for (const Case& c : {Case{kPelvar44, "ETH1", 3}, Case{kTramel, "LAN2", 7}}) {
        SCOPED_TRACE(c.code);
        UseSlot(Model(c.code), 0, 1, 0, 0);
        doc->RefreshTree();
        TFamilyDevicePage* page = Page(0);
        ASSERT_NE(page, nullptr);
        Choose(page->cbPort, c.port);
        Idle();
        // The Ethernet controls are edited after Idle has shown the pane for the chosen port.
        page->ed003->setText("192.168.10.7");
        page->ed007->setValue(2405);
        page->rg022->Button(0)->click();
        page->rg024->Button(1)->click();
        page->edAddr->setValue(300);
        // ed091 is looked up on the protocol page of the КП МЭК device in slot 0.
        auto* t1 = page->ProtocolFrame()->findChild<TSpinEdit*>("ed091");
        ASSERT_NE(t1, nullptr);
        t1->setValue(25);
        if (auto* variant = page->ProtocolFrame()->findChild<TRadioGroup*>("rg073")) variant->Button(0)->click();

        testsupport::TempDir dir;
        Document().SaveToFile(dir / "saved.hex");
        // A fresh document of the same model, loaded from the file just saved.
        std::unique_ptr<TZumo2Doc> reopened = CreateModelDocument(c.code, ModelNames[c.code]);
        // Loading must raise no questions, and the two images must match byte for byte (an empty
        // difference string).
        EXPECT_TRUE(testsupport::QuestionsOfLoading(*reopened, dir / "saved.hex").empty());
        EXPECT_EQ(testsupport::ImageDifference(*reopened, Document()), "");
        TDevice& device = *reopened->DeviceByIndex(0);
        EXPECT_EQ(ValueOf(device, "002"), c.portIndex);
        // Field "003" holds the address as text, so it is compared through ToString rather than
        // ValueOf.
        EXPECT_EQ(dynamic_cast<TField*>(device.FindField("003"))->GetValue().ToString(), "192.168.10.7");
        EXPECT_EQ(ValueOf(device, "007"), 2405);
        EXPECT_EQ(ValueOf(device, "022"), 0);
        EXPECT_EQ(ValueOf(device, "024"), 1);
        EXPECT_EQ(ValueOf(device, "000"), 300);
        EXPECT_EQ(ValueOf(device, "091"), 25);
        if (c.code == kTramel) {
            EXPECT_EQ(Sizes(device), (std::array<int32_t, 4>{1, 1, 1, 2}));
        }

        // And the page shows them.
        doc->ReleaseDocument();
        // kept takes ownership of the reopened document before it is attached, so the next Model
        // call releases it.
        kept = std::move(reopened);
        // The tree is rebuilt over the reopened document, and Page(0) then shows the restored port
        // and Ethernet settings.
        doc->AttachDocument(kept.get(), c.code);
        doc->RefreshTree();
        page = Page(0);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->cbPort->currentText(), c.port);
        EXPECT_TRUE(page->ed003->isVisible());
        // The edit must show the restored address and not just be visible; Address returns the
        // text the field holds.
        EXPECT_EQ(page->ed003->Address(), "192.168.10.7");
        EXPECT_EQ(page->rg022->ItemIndex(), 0);
    }
}

} // namespace
