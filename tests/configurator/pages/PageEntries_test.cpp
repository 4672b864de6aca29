#include "configurator/pages/FCommon.h"
#include "configurator/pages/FKPGranit.h"
#include "configurator/pages/FamilyDevicePage.h"
#include "configurator/widgets/ParamControls.h"
#include "model/Mirvak_const.h"
#include "model/uZumo2.h"
#include "configurator/tree/ModelFactory.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

// What the user enters into the pages' controls, typed key by key into the real
// controls of the shown pages.

namespace {

using testsupport::Choose;
using testsupport::FieldOf;
using testsupport::UseSlot;

constexpr int kPelvar44 = 6;
constexpr int kTramel = 7;

class PageEntriesTest : public testsupport::PagesWindow {
protected:
    // Shows a new document of a model instead of the one shown; the last one goes.
    TZumo2Doc& Model(int code)
    {
        if (kept) doc->ReleaseDocument();
        return UseModel(code);
    }
    TfrCommon* CommonPage() { return Select<TfrCommon>(doc->Groups().Root); }
    TFamilyDevicePage* FamilyPage(int slot) { return Select<TFamilyDevicePage>(DevNode(slot)); }

    // The Ethernet address edit of a slot's device page on its Ethernet port.
    TIPAddressEdit* DeviceAddressEdit(int slot, const char* port)
    {
        TFamilyDevicePage* page = FamilyPage(slot);
        if (!page) return nullptr;
        Choose(page->cbPort, port);
        Idle();
        return page->ed003;
    }
    // Replaces what a line edit shows by keys typed as the user does, then Enter.
    static void Type(QLineEdit* edit, const char* keys)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Replaces what a spin edit shows by keys typed as the user does, then Enter.
    static void Type(TSpinEdit* spin, const char* keys)
    {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, keys);
        QTest::keyClick(spin, Qt::Key_Return);
    }
};

// A spin edit on a shown page and the field it edits.
struct TSpinUnderTest {
    TSpinEdit* Spin = nullptr;
    TField* Field = nullptr;
};

// A number typed beyond a spin edit's limit is clamped to that limit, shown and stored
// as such, on every kind of page: never the shorter number the last accepted keystroke
// left.
TEST_F(PageEntriesTest, SpinEditsClampWhatIsTypedBeyondTheirLimits)
{
    using Open = std::function<TSpinUnderTest()>;
    // The Гранит КП page's "номер" (a byte: 0..255), on the base model.
    const Open granitNumber = [this] {
        UseSlot(Document(), 0, 9, 0, 0);
        doc->RefreshTree();
        auto* page = ProtocolPage<TfrKPGranit>(0);
        if (!page) return TSpinUnderTest{};
        return TSpinUnderTest{page->seLinkDownCmdVAK, FieldOf(Device(0), "LinkDownCmdVAK")};
    };
    // The common page's "При установке времени добавлять" (-24..24), on the base model.
    const Open timeOffset = [this] {
        TfrCommon* page = CommonPage();
        if (!page) return TSpinUnderTest{};
        return TSpinUnderTest{page->seTimeOffset, FieldOf(Document(), "time_offset")};
    };
    // "К" of a Pelvar-44 ПУ МЭК device (1..20), on its role page.
    const Open windowK = [this] {
        UseSlot(Model(kPelvar44), 0, 1, 0, 1);
        doc->RefreshTree();
        TFamilyDevicePage* page = FamilyPage(0);
        if (!page || !page->RoleFrame()) return TSpinUnderTest{};
        return TSpinUnderTest{page->RoleFrame()->findChild<TSpinEdit*>("ed094"), FieldOf(Device(0), "094")};
    };
    // "Задержка начала передачи" of a Tramel-5141 КП (the page's range 0..65535 over a
    // field without limits).
    const Open startDelay = [this] {
        UseSlot(Model(kTramel), 0, 2, 0, 0);
        doc->RefreshTree();
        TFamilyDevicePage* page = FamilyPage(0);
        if (!page || !page->RoleFrame()) return TSpinUnderTest{};
        return TSpinUnderTest{page->RoleFrame()->findChild<TSpinEdit*>("ed055"), FieldOf(Device(0), "055")};
    };

    struct Case {
        const char* name;
        Open open;
        const char* keys;
        int expected; // stored and shown
    };
    const Case cases[] = {
        {"номер above 255", granitNumber, "300", 255},
        {"номер within", granitNumber, "42", 42},
        {"time offset above 24", timeOffset, "30", 24},
        {"time offset below -24", timeOffset, "-30", -24},
        {"time offset within", timeOffset, "-5", -5},
        {"К above 20", windowK, "25", 20},
        {"К below 1", windowK, "0", 1},
        {"К within", windowK, "15", 15},
        {"start delay above 65535", startDelay, "70000", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSpinUnderTest under = c.open();
        ASSERT_NE(under.Spin, nullptr);
        ASSERT_NE(under.Field, nullptr);
        Type(under.Spin, c.keys);
        EXPECT_EQ(under.Field->GetValue().ToInt32(), c.expected);
        EXPECT_EQ(under.Spin->value(), c.expected);
        EXPECT_EQ(under.Spin->text(), QString::number(c.expected));
        Idle();
        EXPECT_EQ(under.Spin->text(), QString::number(c.expected));
    }
}

// The controls of the common page whose keys a document lacks store nothing: they are
// disabled, their captions shown; those the document has stay enabled.
TEST_F(PageEntriesTest, CommonPageDisablesWhatTheDocumentLeavesUnbound)
{
    struct Control {
        const char* name;
        const char* key;
        const char* caption; // the check box's text, or the label's before the edit
        bool lackedByNetworkModels; // Pelvar-44 and Tramel-5141 lack its key
    };
    const Control controls[] = {
        {"seTimeOffset", "time_offset", "При установке времени добавлять\n(n часов)", true},
        {"cbInverAll_Ts", "inv_all_ts", "Инвертировать все ТС", true},
        {"cbSetTimeTest", "settime_test", "Ретрансляция времени на XPORT", false},
        {"edBufTSDPI", "TS_DPI_buf_size", "Буфер TSDP", true},
        {"seXPORT_settime_p", "XPORT_settime_p", "Период установки времени XPORT\n(мин.)", false},
        {"edBufTS", "041", "Буфер ТС", false},
    };
    const auto caption = [](TfrCommon* page, QWidget* control) {
        if (auto* check = qobject_cast<QCheckBox*>(control)) return check->text();
        for (auto* label : page->findChildren<QLabel*>())
            if (label->buddy() == control) return label->text();
        return QString();
    };
    for (int code : {0, kPelvar44, kTramel}) {
        SCOPED_TRACE(ModelNames[code]);
        if (code != 0) Model(code);
        TfrCommon* page = CommonPage();
        ASSERT_NE(page, nullptr);
        Idle();
        for (const Control& c : controls) {
            SCOPED_TRACE(c.name);
            auto* control = page->findChild<QWidget*>(c.name);
            ASSERT_NE(control, nullptr);
            const bool has = Document().FindField(c.key) != nullptr;
            if (code == 0 || c.lackedByNetworkModels) {
                EXPECT_EQ(has, code == 0) << c.key;
            }
            EXPECT_EQ(page->FieldOf(control) != nullptr, has);
            EXPECT_EQ(control->isEnabled(), has);
            EXPECT_TRUE(control->isVisible());
            EXPECT_EQ(caption(page, control), QString::fromUtf8(c.caption));
        }
    }
}

// An address edit shows the dotted address as typed and as stored, without filler
// characters, on the Pelvar and Tramel-5141 device pages and the common page; it takes
// only what may become an address and stores only a whole one.
TEST_F(PageEntriesTest, AddressEditsShowTheAddressAsTyped)
{
    struct Case {
        const char* name;
        int code;
        const char* port;    // the device page's Ethernet port; none: the common page
        const char* key;     // of the device's or the document's field
        const char* control; // the edit's name
    };
    const Case cases[] = {
        {"Pelvar-44 device", kPelvar44, "ETH1", "003", "ed003"},
        {"Tramel-5141 device", kTramel, "LAN2", "003", "ed003"},
        {"Pelvar-44 common page", kPelvar44, nullptr, "050", "ed050"},
    };
    // Shows the case's page (after the document's device got its protocol) and gives
    // its edit and the field it edits.
    const auto open = [this](const Case& c) -> std::pair<TIPAddressEdit*, TField*> {
        if (c.port) {
            TIPAddressEdit* edit = DeviceAddressEdit(0, c.port);
            return {edit, FieldOf(Device(0), c.key)};
        }
        TfrCommon* page = CommonPage();
        return {page ? page->findChild<TIPAddressEdit*>(c.control) : nullptr, FieldOf(Document(), c.key)};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseSlot(Model(c.code), 0, 1, 0, 0);
        doc->RefreshTree();
        auto [edit, field] = open(c);
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(field, nullptr);

        Type(edit, "192.168.10.5");
        EXPECT_EQ(edit->text(), "192.168.10.5");
        EXPECT_EQ(edit->displayText(), "192.168.10.5");
        EXPECT_EQ(field->GetValue().ToString(), "192.168.10.5");

        // What can never become an address is not taken: a part above 255, a fifth part,
        // a letter.
        Type(edit, "10.300.1.2");
        EXPECT_EQ(edit->text(), "10.30.1.2");
        EXPECT_EQ(field->GetValue().ToString(), "10.30.1.2");
        edit->end(false);
        QTest::keyClicks(edit, ".7x");
        EXPECT_EQ(edit->text(), "10.30.1.27");
        // A partial address stores nothing; left so, it gives way to the last whole one.
        Type(edit, "172.16");
        EXPECT_EQ(field->GetValue().ToString(), "10.30.1.27");
        EXPECT_EQ(edit->text(), "10.30.1.27");
        Type(edit, "192.168.10.5");

        // Shown again when the page is made anew.
        view->setCurrentItem(view->ItemOf(doc->Groups().Root->Child(0)));
        Process();
        std::tie(edit, field) = open(c);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->displayText(), "192.168.10.5");

        // And after a save and a reopen.
        testsupport::TempDir dir;
        Document().SaveToFile(dir / "saved.hex");
        std::unique_ptr<TZumo2Doc> reopened = CreateModelDocument(c.code, ModelNames[c.code]);
        EXPECT_TRUE(testsupport::QuestionsOfLoading(*reopened, dir / "saved.hex").empty());
        doc->ReleaseDocument();
        kept = std::move(reopened);
        doc->AttachDocument(kept.get(), c.code);
        doc->RefreshTree();
        std::tie(edit, field) = open(c);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(field->GetValue().ToString(), "192.168.10.5");
        EXPECT_EQ(edit->displayText(), "192.168.10.5");
    }
}

} // namespace
