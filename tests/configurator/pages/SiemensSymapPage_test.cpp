/*
 * Drives the Siemens Symap protocol page of the configurator through a real document tree, using
 * Google Test and Qt's test helpers. The `SymapPageTest` fixture loads a Zumo2 Siemens document
 * and exposes the first device, its protocol block, single descriptor fields and raw descriptor
 * bytes. Each test selects that device to get the page, then checks either the model bytes or the
 * widgets against the expected layout built by `SymapControls`. Helper functions map tab indices
 * to page numbers and work out whether a tab is scrolled out of view, so that clicks and arrow
 * presses can be checked the way a user would make them.
 */
#include "configurator/pages/FDevice.h"
#include "configurator/pages/FKPSiemensSymap.h"
#include "configurator/widgets/ParamControls.h"
#include "model/uDevProtocols.h"
#include "model/uZumo2_Siemens.h"
#include "platform/Format.h"
#include "platform/qt/WinUtils.h"
#include "tests/support/DialogScript.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PageAudit.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::Choose;
using testsupport::TAuditControl;
using Items = std::vector<std::pair<const char*, int>>;

// ---------------------------------------------------------------------------------
// The page as its description gives it

struct Tab {
    // Tab text the strip shows for this page.
    const char* caption;
    // Object name of the page's register-address spin edit.
    const char* address;
    // Object-name stem of the page's 16 bit check boxes; two digits, 00 to 15, complete it.
    const char* checkStem;
    // Field-key stem of the 16 bits, completed with the same two digits as `checkStem`.
    const char* keyStem;
    const char* captionStem; // none: the captions of the first page
};

// One entry per tab page, indexed by page number. Per the tests, pages 0 to 11 are shown for the
// Symap types and pages 12 to 15 for "PLC".
const Tab kTabs[16] = {
    {"I_Symap", "seInputsRegAddr", "cbInput", "SymapInput", nullptr},
    {"Q_Symap", "seOutputsRegAddr", "cbOutput", "SymapOutput", "DP_MD5 "},
    {"Ext_IO_IW1", "seExt_IOIW1RegAddr", "cbExtBoardDI_Word1_", "DP_MD5_DI_ExtBoard_WORD1_", "DP_MD5 "},
    {"Ext_IO_IW2", "seExt_IOIW2RegAddr", "cbExtBoardDI_Word2_", "DP_MD5_DI_ExtBoard_WORD2_", "DP_MD5 "},
    {"Ext_IO_IW3", "seExt_IOIW3RegAddr", "cbExtBoardDI_Word3_", "DP_MD5_DI_ExtBoard_WORD3_", "DP_MD5 "},
    {"Ext_IO_QW1", "seExtBoardDQW1RegAddr", "cbExtBoardDQ_Word1_", "DP_MD5_DQ_ExtBoard_WORD1_", "DP_MD5 "},
    {"Ext_IO_QW2", "seExtBoardDQW2RegAddr", "cbExtBoardDQ_Word2_", "DP_MD5_DQ_ExtBoard_WORD2_", "DP_MD5 "},
    {"DP_MD25 alarm status1", "seSymapAlarm1_StatusRegAddr", "cbAlarm1_Status_", "DP_MD25_Alarm1_Status_", "DP_MD25 "},
    {"DP_MD25 alarm status2", "seSymapAlarm2_StatusRegAddr", "cbAlarm2_Status_", "DP_MD25_Alarm2_Status_", "DP_MD25 "},
    {"DP_MD25 alarm status3", "seSymapAlarm3_StatusRegAddr", "cbAlarm3_Status_", "DP_MD25_Alarm3_Status_", "DP_MD25 "},
    {"DP_MD25 alarm status4", "seSymapAlarm4_StatusRegAddr", "cbAlarm4_Status_", "DP_MD25_Alarm4_Status_", "DP_MD25 "},
    {"DP_MD25 alarm status5", "seSymapAlarm5_StatusRegAddr", "cbAlarm5_Status_", "DP_MD25_Alarm5_Status_", "DP_MD25 "},
    {"Event_W1", "sePLC_Event_W1RegAddr", "cbPLC_Event_W1_", "PLC_Event_W1_", "Event "},
    {"Alarm_W1", "sePLC_Alarm_W1RegAddr", "cbPLC_Alarm_W1_", "PLC_Alarm_W1_", "Alarm "},
    {"Alarm_W2", "sePLC_Alarm_W2RegAddr", "cbPLC_Alarm_W2_", "PLC_Alarm_W2_", "Alarm "},
    {"Alarm_W3", "sePLC_Alarm_W3RegAddr", "cbPLC_Alarm_W3_", "PLC_Alarm_W3_", "Alarm "},
};

// Captions of the 16 bit check boxes on page 0, indexed by bit; `SymapControls` uses them wherever
// a tab has no `captionStem`.
const char* const kInputCaptions[16] = {
    "Дверь КСО открыта",
    "Блокировка включения ВВ",
    "ВВ не выключился",
    "ВВ не включился",
    "Низкое напряжение цепей включения ВВ",
    "Низкое напряжение цепей отключения ВВ",
    "Низкое напряжение питания SYMAP",
    "Высокое напряжение питания SYMAP",
    "Резерв",
    "ВВ не готов",
    "Шина заземлена",
    "Заземлитель включен",
    "Выключен контроль напряжения шины",
    "Разъединитель выключен",
    "Сработала дуговая защита",
    "Неисправность ВВ",
};

// The page's controls with descriptor i selected; the texts they point to are kept in
// texts.
std::vector<TAuditControl> SymapControls(const TDevProtocolSiemensSymap& block, int i, std::deque<std::string>& texts)
{
    // Stores each generated text in the deque and returns its `c_str()`. A deque's `emplace_back`
    // leaves existing elements where they are, so pointers already handed out stay valid; a vector
    // could reallocate and leave them dangling.
    const auto keep = [&](std::string text) { return texts.emplace_back(std::move(text)).c_str(); };
    // Every descriptor-bound control is expected to be bound to this descriptor of the block.
    const TFieldLst* descriptor = block.RegisterByIndex(i);
    // The fixed controls come first: the type combo with its item values 6 to 9, the polling
    // period and its unit, the list, the active flag (e.g. key "SRegisterEnabled05" for i = 5) and
    // the tab widget. After the loop below the list holds 6 + 16 × 17 = 278 entries.
    std::vector<TAuditControl> controls = {
        {"cbDevType", "QComboBox", "DevType", "Тип устройства",
         {{"Symap_DES_DG", 6}, {"Symap_DES_RU", 7}, {"Symap_MGS", 8}, {"PLC", 9}}, nullptr, descriptor},
        {"cbPeriodM", "TSpinEdit", "PeriodM", "Период опроса устройства"},
        {"cbPeriodUM", "QComboBox", "PeriodUM", nullptr, {{"мс", 0}, {"сек", 1}, {"мин", 2}, {"час", 3}}},
        {"lbSRegisters", "QListWidget", nullptr, "Устройства"},
        {"cbRegisterEnabled", "QCheckBox", keep(platform::Format("SRegisterEnabled%.2d", i)), "Активно"},
        {"pcChannls", "QTabWidget", nullptr},
    };
    // For each of the 16 pages: one address spin edit keyed "SRegAddrNN" with NN being the page
    // number, followed by that page's 16 bit boxes.
    for (int p = 0; p < 16; ++p) {
        const Tab& tab = kTabs[p];
        controls.push_back({tab.address, "TSpinEdit", keep(platform::Format("SRegAddr%.2d", p)), "Рег. адр.", {},
                            nullptr, descriptor});
        // For example, page 1, bit 3 gives the check box "cbOutput03" with key "SymapOutput03" and
        // caption "DP_MD5 03". Page 0 has no caption stem, so bit 3 takes `kInputCaptions[3]`.
        for (int b = 0; b < 16; ++b) {
            const std::string digits = platform::Format("%.2d", b);
            controls.push_back({keep(tab.checkStem + digits), "QCheckBox", keep(tab.keyStem + digits),
                                tab.captionStem ? keep(tab.captionStem + digits) : kInputCaptions[b], {}, nullptr,
                                descriptor});
        }
    }
    return controls;
}

// ---------------------------------------------------------------------------------
// Fixture

// The page a tab shows, by its sheet's name ("tsChannls" + two digits).
int PageOfTab(const QTabWidget& tabs, int index)
{
    const QWidget* sheet = tabs.widget(index);
    // `mid(9)` skips the nine letters of "tsChannls", so "tsChannls07" gives 7. A missing sheet
    // gives -1.
    return sheet ? sheet->objectName().mid(9).toInt() : -1;
}

// The tab of a page; -1 when the tab widget has none for it.
int TabOfPage(const QTabWidget& tabs, int page)
{
    // Linear search over the tabs; the first tab whose sheet carries the page number wins.
    for (int i = 0; i < tabs.count(); ++i)
        if (PageOfTab(tabs, i) == page) return i;
    return -1;
}

// The page of the current tab.
int CurrentPage(const QTabWidget& tabs) { return PageOfTab(tabs, tabs.currentIndex()); }

// Makes a page's tab the current one.
void ShowPage(QTabWidget& tabs, int page)
{
    // The assertion only ends this helper. The calling test carries on with the tab unchanged, and
    // the failure is recorded.
    const int tab = TabOfPage(tabs, page);
    ASSERT_GE(tab, 0) << page;
    tabs.setCurrentIndex(tab);
}

// The visible tab pages by number, in tab order.
std::vector<int> VisibleTabs(const QTabWidget& tabs)
{
    // Only tabs with `isTabVisible` count, so sheets whose tabs are hidden for the current type
    // are left out.
    std::vector<int> shown;
    for (int i = 0; i < tabs.count(); ++i)
        if (tabs.isTabVisible(i)) shown.push_back(PageOfTab(tabs, i));
    return shown;
}

// The scroll arrow of a tab strip ("ScrollLeftButton", "ScrollRightButton").
QToolButton* Arrow(const QTabBar& bar, const char* name)
{
    // Returns the first direct child with that name, or nullptr if the bar has none.
    for (QToolButton* button : bar.findChildren<QToolButton*>(name, Qt::FindDirectChildrenOnly)) return button;
    return nullptr;
}

// Where a tab lies in its strip: whole in view, or out of view to one side (covered by
// the strip's arrows or beyond its edge).
enum class InStrip { Whole, Left, Right };
// Returns `Left` before `Right`, so a tab wider than the visible part of the strip counts as
// `Left`.
InStrip WhereIs(const QTabBar& bar, int tab)
{
    // Starts from the whole bar and trims away the space covered by each visible scroll arrow.
    QRect view = bar.rect();
    for (const char* name : {"ScrollLeftButton", "ScrollRightButton"}) {
        const QToolButton* arrow = Arrow(bar, name);
        // Hidden arrows cover nothing. This happens when the tabs fit the strip.
        if (!arrow || !arrow->isVisible()) continue;
        // The arrows take the strip's end they stand at.
        if (arrow->geometry().center().x() > view.center().x())
            view.setRight(std::min(view.right(), arrow->geometry().left() - 1));
        else
            view.setLeft(std::max(view.left(), arrow->geometry().right() + 1));
    }
    // A tab only counts as `Whole` if both of its edges lie inside the trimmed view.
    const QRect rect = bar.tabRect(tab);
    if (rect.left() < view.left()) return InStrip::Left;
    if (rect.right() > view.right()) return InStrip::Right;
    return InStrip::Whole;
}

// Inclusive range: `Range(12, 15)` is {12, 13, 14, 15}. If first is greater than last, the result
// is empty.
std::vector<int> Range(int first, int last)
{
    std::vector<int> made;
    for (int p = first; p <= last; ++p) made.push_back(p);
    return made;
}

// A "Zumo2 Siemens" document in the real tree, its first device a КП on Siemens Symap.
class SymapPageTest : public testsupport::PagesWindow {
protected:
    // Records every dialog the page raises. Tests end by checking that none appeared, unless they
    // push answers.
    testsupport::DialogScript dialogs;
    TZumo2SiemensDoc* siemens = nullptr;

    void SetUp() override
    {
        PagesWindow::SetUp();
        // The model loaded must be a `TZumo2SiemensDoc`; otherwise `SetUp` fails and the test body
        // is skipped.
        siemens = dynamic_cast<TZumo2SiemensDoc*>(&UseModel(17));
        ASSERT_NE(siemens, nullptr);
        // Puts the first device into the slot setup the tests rely on. `RefreshTree` then rebuilds
        // the tree so `SelectDevice` finds it.
        testsupport::UseSlot(*siemens, 0, 28, 0, 0);
        doc->RefreshTree();
    }
    TDevice& Device() { return *siemens->DeviceByIndex(0); }
    // Assumes the active protocol is the Siemens Symap block that `SetUp` arranged.
    TDevProtocolSiemensSymap& Block() { return *dynamic_cast<TDevProtocolSiemensSymap*>(Device().ActiveProtocol()); }
    TField* DescriptorField(int i, const char* key)
    {
        // A missing key is reported together with the key. The null result is still returned to
        // the caller.
        auto* field = dynamic_cast<TField*>(Block().RegisterByIndex(i)->FindField(key));
        EXPECT_NE(field, nullptr) << key;
        return field;
    }
    // The bytes of descriptor i from its byte `first` on.
    std::vector<int> DescriptorBytes(int i, int first, int count)
    {
        // `first` is counted from the descriptor's own node offset, not from the start of the
        // document.
        const TSiemensRegister& descriptor = *Block().RegisterByIndex(i);
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        descriptor.ReadBytes(descriptor.NodeOffset() + first, bytes.data(), bytes.size());
        // Widens the bytes to int so that comparisons with brace lists of literals compile.
        return {bytes.begin(), bytes.end()};
    }
    // The enable word of the block, area bytes 9 and 10.
    int EnableWord()
    {
        uint8_t bytes[2] = {};
        // The word is little-endian: byte 9 is the low half, byte 10 the high half. For example,
        // bytes 0x20, 0x00 give 0x0020.
        Device().ReadBytes(Device().ProtocolAreaOffset() + 9, bytes, 2);
        return bytes[0] | bytes[1] << 8;
    }
    TFrKPSiemensSymap* Page()
    {
        TfrDevice* device = SelectDevice(0);
        // Null when no device page exists, or when its protocol frame is not a Symap page.
        return device ? dynamic_cast<TFrKPSiemensSymap*>(device->ProtocolFrame()) : nullptr;
    }
};

// The darkest pixel of a line of the list as painted: its text.
int DarkestOfLine(QListWidget* list, int row)
{
    // Grabs the viewport as it is currently painted. The caller must have shown the page and
    // processed events first, or the pixels are stale.
    const QImage image = list->viewport()->grab().toImage();
    // Clipped to the image so that a row partly out of view reads no pixels outside it. A row
    // wholly out of view gives an empty rect, and the result stays 255.
    const QRect rect = list->visualItemRect(list->item(row)).intersected(image.rect());
    int darkest = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Only counts events. Returning false from `eventFilter` lets each paint event go on to the
    // widget.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// ---------------------------------------------------------------------------------
// Tests

TEST_F(SymapPageTest, PageAsDescribedForTheFirstAndTheLastDescriptor)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "frKPSiemensSymap");
    // The Symap pages' tabs alone, in order; the PLC pages' sheets wait beside them.
    ASSERT_EQ(page->pcChannls->count(), 12);
    // Only the first 12 captions are checked, matching the count of 12 tabs just asserted.
    for (int p = 0; p < 12; ++p) EXPECT_EQ(page->pcChannls->tabText(p).toStdString(), kTabs[p].caption) << p;
    for (int p = 0; p < 16; ++p) {
        const QWidget* sheet = page->tsChannls[static_cast<size_t>(p)];
        EXPECT_EQ(sheet->objectName().toStdString(), platform::Format("tsChannls%.2d", p));
        // Only sheet 00 is visible inside the page at first; the other fifteen stay hidden.
        EXPECT_EQ(sheet->isVisibleTo(page), p == 0) << p;
    }
    ASSERT_EQ(page->lbSRegisters->count(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(page->lbSRegisters->item(i)->text().toStdString(), "ячейка " + std::to_string(i + 1));
    EXPECT_EQ(page->findChild<QLabel*>("lbPeriodMUnit"), nullptr) << "the unit combo takes the unit's place";

    // The first and last descriptors check that binding follows the selected row at both ends of
    // the list.
    for (int i : {0, 15}) {
        SCOPED_TRACE(i);
        page->lbSRegisters->setCurrentRow(i);
        EXPECT_EQ(page->BoundRegister(), i);
        std::deque<std::string> texts;
        // `texts` must outlive the audit, since the expected controls point into it.
        EXPECT_TRUE(testsupport::AuditPage(*page, Device(), SymapControls(Block(), i, texts)));
        // Every address offers the word's range.
        EXPECT_EQ(page->seRegAddr[7]->minimum(), 0);
        EXPECT_EQ(page->seRegAddr[7]->maximum(), 65535);
        EXPECT_EQ(page->Control<TSpinEdit>("cbPeriodM")->maximum(), 65535);
    }
    EXPECT_TRUE(dialogs->Records().empty());
}

// Each selection binds the controls to the selected descriptor and shows it; showing
// stores nothing.
TEST_F(SymapPageTest, SelectionRebindsAndShowingStoresNothing)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    // `cbBits` is indexed by page, then bit: [1][3] is bit 3 of "Q_Symap".
    QCheckBox* output3 = page->cbBits[1][3];
    ASSERT_EQ(output3->objectName(), "cbOutput03");
    const std::map<uint32_t, uint8_t> untouched = testsupport::AddressMap(*siemens);
    // Clearing the flag here means a set flag after browsing can only come from the browsing
    // itself.
    siemens->SetModified(false);

    // Browsing every descriptor, there and back, changes no byte and marks nothing.
    for (int i : {3, 15, 0, 7, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 0}) page->lbSRegisters->setCurrentRow(i);
    Idle();
    EXPECT_EQ(testsupport::AddressMap(*siemens), untouched);
    EXPECT_FALSE(siemens->IsModified());

    // Descriptor 5: bit 3 of "Q_Symap" is bit 3 of its "SymapOutput" word.
    page->lbSRegisters->setCurrentRow(5);
    EXPECT_TRUE(output3->isChecked());
    output3->setChecked(false);
    EXPECT_EQ(DescriptorField(5, "SymapOutput03")->GetValue().ToInt32(), 0);
    // Bit 3 cleared in a word of all ones: 0xFFFF & ~0x0008 = 0xFFF7, stored low byte first as F7
    // FF at bytes 36 and 37.
    EXPECT_EQ(DescriptorBytes(5, 36, 2), (std::vector<int>{0xF7, 0xFF}));

    page->lbSRegisters->setCurrentRow(6);
    // After the row change the same check box is bound to descriptor 6's field. Its own bits are
    // all still set.
    EXPECT_EQ(page->FieldOf(output3), DescriptorField(6, "SymapOutput03"));
    EXPECT_TRUE(output3->isChecked());
    EXPECT_EQ(DescriptorBytes(6, 36, 2), (std::vector<int>{0xFF, 0xFF}));

    // An edit goes to the descriptor selected: the address of "Alarm_W3" on 6.
    page->seRegAddr[15]->setValue(40001);
    // 40001 is 0x9C41, stored low byte first as 41 9C at bytes 32 and 33 of descriptor 6.
    // Descriptor 5 keeps zeros there.
    EXPECT_EQ(DescriptorBytes(6, 32, 2), (std::vector<int>{0x41, 0x9C}));
    EXPECT_EQ(DescriptorBytes(5, 32, 2), (std::vector<int>{0, 0}));

    page->lbSRegisters->setCurrentRow(5);
    EXPECT_FALSE(output3->isChecked());
    // Returning to row 5 shows that descriptor's own stored values rather than the last edit.
    EXPECT_EQ(page->seRegAddr[15]->value(), 0);
    EXPECT_EQ(DescriptorBytes(5, 36, 2), (std::vector<int>{0xF7, 0xFF}));
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(SymapPageTest, TypeShowsItsTabsAndIsStored)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    // A fresh descriptor of type "Symap_DES_DG" shows pages 0 to 11.
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(0, 11));
    EXPECT_EQ(page->cbDevType->currentText(), "Symap_DES_DG");

    page->lbSRegisters->setCurrentRow(2);
    ShowPage(*page->pcChannls, 4);
    Choose(page->cbDevType, "PLC");
    // Byte 0 of the descriptor holds the type's item value; "PLC" is 9.
    EXPECT_EQ(DescriptorBytes(2, 0, 1), std::vector<int>{9});
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(12, 15));
    for (int i = 0; i < page->pcChannls->count(); ++i)
        EXPECT_EQ(page->pcChannls->tabText(i).toStdString(), kTabs[12 + i].caption) << i;
    // Page 4 is hidden for "PLC", so the current tab moves to the first PLC page.
    EXPECT_EQ(page->pcChannls->tabText(page->pcChannls->currentIndex()), "Event_W1");

    // Another descriptor shows its own type's tabs, and the PLC one its tabs again.
    page->lbSRegisters->setCurrentRow(3);
    EXPECT_EQ(page->cbDevType->currentText(), "Symap_DES_DG");
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(0, 11));
    page->lbSRegisters->setCurrentRow(2);
    EXPECT_EQ(page->cbDevType->currentText(), "PLC");
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(12, 15));

    // Page 14 is then left hidden, and the current tab falls back to "I_Symap".
    ShowPage(*page->pcChannls, 14);
    Choose(page->cbDevType, "Symap_MGS");
    EXPECT_EQ(DescriptorBytes(2, 0, 1), std::vector<int>{8});
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(0, 11));
    EXPECT_EQ(page->pcChannls->tabText(page->pcChannls->currentIndex()), "I_Symap");
    // Descriptor 3 keeps value 6: changing the type of descriptor 2 touches only that descriptor.
    EXPECT_EQ(DescriptorBytes(3, 0, 1), std::vector<int>{6});

    // A type from a file that no item carries: no item, the Symap tabs.
    DescriptorField(4, "DevType")->SetValue(int32_t{0});
    page->lbSRegisters->setCurrentRow(4);
    EXPECT_EQ(page->cbDevType->currentIndex(), -1);
    EXPECT_EQ(VisibleTabs(*page->pcChannls), Range(0, 11));
    // Showing an unknown type leaves the stored byte 0 as it was.
    EXPECT_EQ(DescriptorBytes(4, 0, 1), std::vector<int>{0});
}

// Every tab a type shows is reached by a click, the strip scrolled with its arrows where
// the tab is out of view; Ctrl+Tab, either way round, reaches the shown pages and never a
// hidden one.
TEST_F(SymapPageTest, EveryShownTabIsReachedAndNoHiddenOne)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    QTabWidget* tabs = page->pcChannls;
    QTabBar* bar = tabs->tabBar();
    // Descriptor 2 is enabled first; until then the tab widget is disabled and clicks would do
    // nothing.
    page->lbSRegisters->setCurrentRow(2);
    page->cbRegisterEnabled->setChecked(true);
    ASSERT_TRUE(tabs->isEnabled());

    // Each arrow works while shown tabs lie out of view on its side.
    const auto expectArrowsWork = [&] {
        for (int i = 0; i < tabs->count(); ++i) {
            // Hidden tabs are skipped: they have no place in the strip that an arrow could reach.
            if (!tabs->isTabVisible(i)) continue;
            const InStrip where = WhereIs(*bar, i);
            if (where == InStrip::Whole) continue;
            QToolButton* arrow = Arrow(*bar, where == InStrip::Left ? "ScrollLeftButton" : "ScrollRightButton");
            ASSERT_NE(arrow, nullptr);
            EXPECT_TRUE(arrow->isVisible() && arrow->isEnabled()) << "towards " << PageOfTab(*tabs, i);
        }
    };

    struct Case {
        const char* type;
        int first, last;
    };
    const Case cases[] = {
        {"Symap_DES_DG", 0, 11}, {"Symap_MGS", 0, 11}, {"PLC", 12, 15}, {"Symap_DES_RU", 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Choose(page->cbDevType, c.type);
        // Events are processed so that the tab bar lays out its tabs and arrows before any
        // geometry is read.
        testsupport::TreeViewWindow::Process();
        ASSERT_EQ(VisibleTabs(*tabs), Range(c.first, c.last));
        EXPECT_EQ(CurrentPage(*tabs), c.first);
        if (c.first == 0) {
            // The twelve Symap tabs are expected to overflow the strip, so the arrow path is
            // exercised at least for them.
            EXPECT_EQ(WhereIs(*bar, TabOfPage(*tabs, 11)), InStrip::Right) << "the Symap tabs overflow their strip";
        }

        // By mouse, left to right and back.
        std::vector<int> order = Range(c.first, c.last);
        order.insert(order.end(), order.rbegin(), order.rend());
        // Each page is reached in turn. The strip is scrolled first whenever the target tab is out
        // of view.
        for (int p : order) {
            SCOPED_TRACE(p);
            const int tab = TabOfPage(*tabs, p);
            ASSERT_GE(tab, 0);
            // At most 50 arrow clicks per tab, so an arrow that never brings the tab into view
            // fails instead of looping forever.
            for (int step = 0; step < 50 && WhereIs(*bar, tab) != InStrip::Whole; ++step) {
                QToolButton* arrow =
                    Arrow(*bar, WhereIs(*bar, tab) == InStrip::Left ? "ScrollLeftButton" : "ScrollRightButton");
                ASSERT_NE(arrow, nullptr);
                ASSERT_TRUE(arrow->isVisible() && arrow->isEnabled()) << "no arrow scrolls towards the tab";
                QTest::mouseClick(arrow, Qt::LeftButton);
            }
            ASSERT_EQ(WhereIs(*bar, tab), InStrip::Whole);
            // The click lands at the centre of the tab's rect, which is inside the view only after
            // the check above has passed.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
            EXPECT_EQ(CurrentPage(*tabs), p);
            EXPECT_EQ(WhereIs(*bar, tab), InStrip::Whole);
            EXPECT_TRUE(tabs->currentWidget()->isVisible());
            expectArrowsWork();
        }

        // By keys, both ways round: the shown pages in turn, each the only sheet shown.
        for (const Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                 Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
            std::vector<int> reached;
            // Twice `SymapTabCount` presses are enough to wrap around the shown pages at least
            // once in each direction.
            for (int n = 0; n < 2 * SymapTabCount; ++n) {
                QTest::keyClick(tabs, Qt::Key_Tab, keys);
                const int current = CurrentPage(*tabs);
                reached.push_back(current);
                // After each press, only the sheet of the current page may show its first bit box.
                for (int p = 0; p < SymapTabCount; ++p)
                    EXPECT_EQ(page->cbBits[static_cast<size_t>(p)][0]->isVisible(), p == current) << p;
            }
            std::sort(reached.begin(), reached.end());
            // Sorting and removing duplicates leaves the set of pages reached. It must equal the
            // shown range exactly, so no hidden page was ever reached.
            reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
            EXPECT_EQ(reached, Range(c.first, c.last));
        }
    }
}

TEST_F(SymapPageTest, ActiveFlagEnablesTheDescriptorAndColoursItsLine)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    QListWidget* list = page->lbSRegisters;
    const QColor normal = list->palette().color(QPalette::Active, QPalette::Text);
    const QColor grey = list->palette().color(QPalette::Disabled, QPalette::Text);
    // Line colours are compared against these two palette colours, so they must differ for the
    // checks to mean anything.
    ASSERT_NE(normal, grey);
    const auto expectEnabled = [&](bool on) {
        EXPECT_EQ(page->cbDevType->isEnabled(), on);
        EXPECT_EQ(page->lbDevType->isEnabled(), on);
        EXPECT_EQ(page->pcChannls->isEnabled(), on);
        EXPECT_EQ(page->cbBits[0][0]->isEnabled(), on);
        // The active flag itself always stays enabled, so a disabled descriptor can still be
        // switched on.
        EXPECT_TRUE(page->cbRegisterEnabled->isEnabled());
    };

    // A new device: every line grey, the type and the tabs disabled.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(page->LineColor(i), grey) << i;
    EXPECT_FALSE(page->cbRegisterEnabled->isChecked());
    expectEnabled(false);

    list->setCurrentRow(5);
    testsupport::TreeViewWindow::Process();
    PaintCounter painted(list->viewport());
    page->cbRegisterEnabled->setChecked(true);
    testsupport::TreeViewWindow::Process();
    EXPECT_GT(painted.paints, 0) << "the list is painted again";
    // Enabling descriptor 5 sets bit 5 of the enable word: 1 << 5 = 0x0020.
    EXPECT_EQ(EnableWord(), 0x0020);
    EXPECT_EQ(page->LineColor(5), normal);
    EXPECT_EQ(page->LineColor(4), grey);
    expectEnabled(true);
    // Painted so: line 6 in the text colour, line 7 grey (neither selected).
    list->setCurrentRow(0);
    page->show();
    testsupport::TreeViewWindow::Process();
    // Row 5 (enabled) paints darker text than row 6 (disabled) while neither is the current row.
    EXPECT_LT(DarkestOfLine(list, 5), DarkestOfLine(list, 6));
    // The 8-level tolerance allows for antialiasing around the grey text.
    EXPECT_GE(DarkestOfLine(list, 6), qGray(grey.rgb()) - 8);

    // The window's operation lock leaves the disabled descriptor's controls disabled.
    expectEnabled(false);
    // Disabling and re-enabling the whole window must not enable the controls of row 0, whose
    // descriptor is disabled.
    EnableChildren(window.get(), false);
    EnableChildren(window.get(), true);
    expectEnabled(false);

    list->setCurrentRow(5);
    page->cbRegisterEnabled->setChecked(false);
    // Clearing the flag clears bit 5 again, leaving the word 0.
    EXPECT_EQ(EnableWord(), 0);
    EXPECT_EQ(page->LineColor(5), grey);
    expectEnabled(false);

    // Enabled behind the page: shown again, the page follows.
    auto* flag = dynamic_cast<TField*>(Block().FindField("SRegisterEnabled05"));
    ASSERT_NE(flag, nullptr);
    // The field and name are changed in the model, behind the page. `RefreshAll` is the only thing
    // that brings them to the page.
    flag->SetValue(int32_t{1});
    siemens->SetRegisterName(5, "Шкаф 1");
    doc->Frame()->RefreshAll();
    EXPECT_TRUE(page->cbRegisterEnabled->isChecked());
    expectEnabled(true);
    EXPECT_EQ(list->item(5)->text(), "Шкаф 1");
    EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(SymapPageTest, RenameAsksAndShowsTheNameAsStored)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    QListWidget* list = page->lbSRegisters;
    ASSERT_TRUE(list->actions().contains(page->miRenameRegister));
    EXPECT_EQ(page->miRenameRegister->text(), "Переименовать");
    list->setCurrentRow(5);
    ASSERT_TRUE(page->miRenameRegister->isEnabled());

    // The queued answer is consumed by the next input dialog the page opens.
    dialogs->PushInput(std::string("Шкаф 2"));
    page->miRenameRegister->trigger();
    const std::vector<platform::DialogRecord> asked = dialogs->Records();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::DialogKind::InputQuery);
    EXPECT_EQ(asked[0].input.caption, "Вопрос");
    EXPECT_EQ(asked[0].input.prompt, "Введите название устройства");
    // The dialog offers the current name, here the default one-based "ячейка 6".
    EXPECT_EQ(asked[0].input.value, "ячейка 6");
    EXPECT_EQ(list->item(5)->text(), "Шкаф 2");
    EXPECT_EQ(siemens->GetRegisterName(5), "Шкаф 2");

    // Cut to the slot's 64 characters, on the line as in the document.
    const std::string seventy = [] {
        std::string text;
        // "Щ" takes two bytes in UTF-8, so seventy of them take 140 bytes.
        for (int n = 0; n < 70; ++n) text += "Щ";
        return text;
    }();
    dialogs->PushInput(seventy);
    page->miRenameRegister->trigger();
    EXPECT_EQ(list->item(5)->text(), QString(64, QChar(0x0429)));
    // 64 characters at two bytes each are the first 128 bytes of the input.
    EXPECT_EQ(siemens->GetRegisterName(5), seventy.substr(0, 64 * 2));

    // An empty answer and a cancel change nothing.
    dialogs->PushInput(std::string());
    page->miRenameRegister->trigger();
    dialogs->PushInput(std::nullopt);
    page->miRenameRegister->trigger();
    // The last dialog still offered the truncated stored name, so the empty answer before it
    // changed nothing.
    EXPECT_EQ(dialogs->Records().back().input.value, seventy.substr(0, 64 * 2));
    EXPECT_EQ(list->item(5)->text(), QString(64, QChar(0x0429)));
    EXPECT_EQ(siemens->GetRegisterName(5), seventy.substr(0, 64 * 2));
    // Neighbouring row 4 keeps its default name.
    EXPECT_EQ(RegisterName(*siemens, 4), "ячейка 5");

    // Without a selected line: nothing to rename, the descriptor's controls disabled.
    list->setCurrentRow(-1);
    EXPECT_FALSE(page->miRenameRegister->isEnabled());
    EXPECT_FALSE(page->cbRegisterEnabled->isEnabled());
    EXPECT_FALSE(page->pcChannls->isEnabled());
    // Clearing the selection leaves the controls bound to the last descriptor, but disabled.
    EXPECT_EQ(page->BoundRegister(), 5);
}

TEST_F(SymapPageTest, EditsSurviveSaveAndReopen)
{
    TFrKPSiemensSymap* page = Page();
    ASSERT_NE(page, nullptr);
    page->lbSRegisters->setCurrentRow(9);
    page->cbRegisterEnabled->setChecked(true);
    Choose(page->cbDevType, "PLC");
    page->seRegAddr[13]->setValue(1234);
    page->cbBits[13][15]->setChecked(false);
    page->Control<TSpinEdit>("cbPeriodM")->setValue(250);
    Choose(page->cbPeriodUM, "сек");
    // Renames row 9 directly, without the dialog.
    page->RenameRegister(9, "Ячейка ввода");

    testsupport::TempDir dir;
    siemens->SaveToFile(dir / "siemens.hex");
    std::unique_ptr<TZumo2SiemensDoc> reopened = testsupport::MakeAs<TZumo2SiemensDoc>(MakeZumo2SiemensDoc);
    ASSERT_NE(reopened, nullptr);
    EXPECT_TRUE(testsupport::QuestionsOfLoading(*reopened, dir / "siemens.hex").empty());
    // An empty difference means the reloaded image matches the edited one byte for byte.
    EXPECT_EQ(testsupport::ImageDifference(*reopened, *siemens), "");

    // And the page shows them.
    doc->ReleaseDocument();
    // `kept` takes ownership of the reloaded document before it is attached, so it outlives its
    // use in the tree.
    kept = std::move(reopened);
    siemens = dynamic_cast<TZumo2SiemensDoc*>(kept.get());
    doc->AttachDocument(kept.get(), 17);
    doc->RefreshTree();
    // The page is looked up again, because the earlier pointer belonged to the released document.
    page = Page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->lbSRegisters->item(9)->text(), "Ячейка ввода");
    EXPECT_EQ(page->Control<TSpinEdit>("cbPeriodM")->value(), 250);
    EXPECT_EQ(page->cbPeriodUM->currentText(), "сек");
    page->lbSRegisters->setCurrentRow(9);
    EXPECT_TRUE(page->cbRegisterEnabled->isChecked());
    EXPECT_EQ(page->cbDevType->currentText(), "PLC");
    EXPECT_EQ(page->seRegAddr[13]->value(), 1234);
    EXPECT_FALSE(page->cbBits[13][15]->isChecked());
    // Only bit 15 of page 13 was cleared; bit 14 keeps its default set state.
    EXPECT_TRUE(page->cbBits[13][14]->isChecked());
    EXPECT_EQ(page->LineColor(9), page->lbSRegisters->palette().color(QPalette::Active, QPalette::Text));
}

// A base document's device holding the Siemens Symap code, as only a loaded image can:
// its block has no room there, so the device page shows no protocol page and writes
// nothing.
TEST_F(SymapPageTest, NoPageOverTheCodeOutsideTheSiemensDocument)
{
    // Swaps in a plain Zumo2 document in place of the Siemens one.
    doc->ReleaseDocument();
    kept = testsupport::NewZumo2Doc();
    doc->AttachDocument(kept.get(), 0);
    TDevice& device = *kept->DeviceByIndex(0);
    testsupport::UseSlot(*kept, 0, 0, 0, 0);
    const auto* code = dynamic_cast<const TField*>(device.FindField("004"));
    ASSERT_NE(code, nullptr);
    const uint8_t symap = 35;
    // Writes 35 straight into the byte of field "004", bypassing the page. The readback confirms
    // the field decodes it as 35.
    device.WriteBytes(code->NodeOffset(), &symap, 1);
    ASSERT_EQ(code->GetValue().ToInt32(), 35);
    doc->RefreshTree();
    // Snapshot of every byte, so that selecting the device can be shown to write nothing.
    const std::map<uint32_t, uint8_t> before = testsupport::AddressMap(*kept);

    TfrDevice* page = SelectDevice(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ProtocolFrame(), nullptr);
    // The device page itself still appears; only the protocol page is absent.
    EXPECT_NE(page->RoleFrame(), nullptr);
    Idle();
    EXPECT_EQ(testsupport::AddressMap(*kept), before);
    EXPECT_TRUE(dialogs->Records().empty());
    // The page itself refuses a device of another document.
    EXPECT_EQ(TFrKPSiemensSymap::Create(nullptr, &device, nullptr), nullptr);
}

} // namespace
