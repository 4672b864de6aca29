/*
 * Tests the two aperture grid pages: a device's aperture block grid and the document's aperture
 * table. The fixture sets four aperture values, fills slot 0 of device 0 through UseSlot, rebuilds
 * the tree and waits until the window is active, because the clicks and key presses need focus.
 * Each test drives a grid with mouse clicks, keys or editor widgets, then checks the stored fields
 * and the model's texts, colours and column widths. The last test builds the whole main window and
 * follows a Ctrl+click from a device block to the aperture table.
 */
#include "configurator/FCfgMain.h"
#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FApperture.h"
#include "configurator/pages/FDevApperture.h"
#include "configurator/rules/ApertureGridRules.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/widgets/TreeComponent.h"
#include "model/uZumo2.h"
#include "platform/DecimalSeparator.h"
#include "platform/ProgramDir.h"
#include "platform/qt/QtWindows.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <vector>

namespace {

using testsupport::UseSlot;

// Apertures 0.5, 0.0, 0.5, 1.25 and 0 from the fifth on.
void SetApertures(TZumo2Doc& doc)
{
    // Index 1 stays 0.0 and index 2 repeats index 0, so the combo tests meet both a zero aperture
    // and a duplicate value.
    const double values[] = {0.5, 0.0, 0.5, 1.25};
    for (int i = 0; i < 4; ++i) doc.ApertureByIndex(i)->Find<TField>("0001")->SetValue(values[i]);
}

// In these tests "0002" is a block's count and "0003" its aperture reference. The reference is
// 1-based: a stored 4 points at ApertureByIndex(3).
TField& BlockField(TZumo2Doc& doc, int block, const char* key)
{
    return *doc.DeviceByIndex(0)->ApertureBlockByIndex(block)->Find<TField>(key);
}

// Clicks a cell of a grid page, with modifiers.
void ClickCell(TGridFrame& page, int row, int column, Qt::KeyboardModifiers modifiers = {})
{
    // visualRect is in viewport coordinates, so the click goes to the viewport at the cell's
    // centre.
    const QRect cell = page.vtGrid->visualRect(page.Model()->index(row, column));
    QTest::mouseClick(page.vtGrid->viewport(), Qt::LeftButton, modifiers, cell.center());
}

bool EditorClosed(TGridFrame& page)
{
    // The editor closes through queued events, so the event loop is pumped until the link no
    // longer holds one.
    return qttest::PumpUntil([&] { return page.Link()->Editor() == nullptr; });
}

class AperturePages : public testsupport::PagesWindow {
protected:
    void SetUp() override
    {
        PagesWindow::SetUp();
        SetApertures(Document());
        // Keyboard focus and clicks only reach the grid once the window is active, hence the wait
        // after this call.
        UseSlot(Document(), 0, 2, 0, 0, 1);
        doc->RefreshTree();
        window->activateWindow();
        ASSERT_TRUE(qttest::PumpUntil([&] { return window->isActiveWindow(); }));
    }
    void TearDown() override
    {
        // Resets the separator before the base teardown so the comma set in TableGridEdits does
        // not reach later tests.
        platform::SetDecimalSeparatorForTesting(0);
        PagesWindow::TearDown();
    }
    // The device's aperture grid; none when another page shows.
    TfrDevApperture* DeviceGrid() { return Select<TfrDevApperture>(DevNode(0)->Child(1)); }
    TfrApperture* Table() { return Select<TfrApperture>(doc->Groups().Apertures); }
    static bool Silver(TGridFrame& page, int row, int column)
    {
        // A row counts as greyed only when its foreground brush is exactly RGB 192,192,192.
        return page.Model()->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color() == QColor(192, 192, 192);
    }
};

TEST_F(AperturePages, DeviceGridClicksAndSilverRows)
{
    // Block 2 gets a count of 4, so row 2 is not greyed. Block 3 keeps count 0, so row 3 is
    // greyed.
    BlockField(Document(), 2, "0002").SetValue(4);
    TfrDevApperture* page = DeviceGrid();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Model()->rowCount(), 20);
    EXPECT_TRUE(page->lbHelp->text().endsWith(QString("\n") + DevApertureHelpLine));

    // Rows whose count is 0 are silver in every column.
    for (int column = dacVak; column <= dacNumber; ++column) {
        EXPECT_TRUE(Silver(*page, 3, column)) << column;
        EXPECT_FALSE(Silver(*page, 2, column)) << column;
    }

    // A single click on the count of another row opens the spin editor there; the
    // stored count takes the silver away.
    page->FocusCell(0, dacVak);
    page->vtGrid->setFocus();
    // Widens the number column by hand so that the width check after the edit shows the edit
    // refits it.
    page->vtGrid->horizontalHeader()->resizeSection(dacNumber, 200);
    // The focus sits on row 0, so this single click on row 3 opens the editor without a prior
    // selection click.
    ClickCell(*page, 3, dacCount);
    auto* spin = qobject_cast<TSpinEdit*>(page->Link()->Editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(page->Link()->Row()->Record, Document().DeviceByIndex(0)->ApertureBlockByIndex(3));
    EXPECT_EQ(page->Link()->Column(), dacCount);
    EXPECT_EQ(spin->maximum(), 65535);
    spin->selectAll();
    QTest::keyClicks(spin, "5");
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed(*page));
    EXPECT_EQ(BlockField(Document(), 3, "0002").GetValue().ToInt64(), 5);
    for (int column = dacVak; column <= dacNumber; ++column) EXPECT_FALSE(Silver(*page, 3, column)) << column;
    // The columns fit their contents after the edit, the one widened by hand too, down
    // to their minimum widths or their captions, whichever is wider ("№ шаблона" is
    // wider than 80 pixels).
    QHeaderView* header = page->vtGrid->horizontalHeader();
    // After the edit the number column is 80 pixels or its caption width, whichever is larger.
    EXPECT_EQ(header->sectionSize(dacNumber), std::max(80, HeaderCaptionWidth(*header, dacNumber, false)));
    EXPECT_EQ(header->sectionSize(dacVak), 70);

    // A Ctrl+click on the aperture cell asks the main window for the aperture and opens
    // no editor.
    std::vector<platform::LPARAM> jumps;
    QWidget receiver;
    // Records the LPARAM of each WM_FRAME_NOTIFY message; the jump puts the aperture record's
    // pointer in it.
    platform::qt::RegisterMainWindow(&receiver, [&](platform::HWND, platform::UINT msg, platform::WPARAM,
                                                    platform::LPARAM l) -> platform::LRESULT {
        if (msg == platform::WM_FRAME_NOTIFY) jumps.push_back(l);
        return 0;
    });
    // A reference of 4 means ApertureByIndex(3), the pointer expected in the posted message.
    BlockField(Document(), 4, "0003").SetValue(4);
    ClickCell(*page, 4, dacAperture, Qt::ControlModifier);
    ASSERT_TRUE(qttest::PumpUntil([&] { return !jumps.empty(); }));
    EXPECT_EQ(jumps, std::vector<platform::LPARAM>{reinterpret_cast<platform::LPARAM>(Document().ApertureByIndex(3))});
    EXPECT_EQ(page->Link()->Editor(), nullptr);
    // The Ctrl+click still makes the clicked cell current, even though no editor opens.
    EXPECT_EQ(page->vtGrid->currentIndex(), page->Model()->index(4, dacAperture));
}

TEST_F(AperturePages, ApertureComboKeepsTheReferenceUntilChosen)
{
    TfrDevApperture* page = DeviceGrid();
    ASSERT_NE(page, nullptr);
    page->vtGrid->setFocus();

    // A reference to a zero aperture opens on the first item; closing the list leaves it.
    BlockField(Document(), 1, "0003").SetValue(2);
    ClickCell(*page, 1, dacAperture);
    auto* combo = qobject_cast<QComboBox*>(page->Link()->Editor());
    ASSERT_NE(combo, nullptr);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    // 0.5 appears at indices 0 and 2 but is listed once, followed by the "none" item.
    EXPECT_EQ(texts, (QStringList{"0.5000", "1.2500", "нет"}));
    EXPECT_EQ(combo->currentText(), "0.5000");
    const QFontMetrics metrics = page->vtGrid->fontMetrics();
    // The editor's minimum width is the widest item text, "1.2500", plus 40 pixels.
    EXPECT_EQ(page->Link()->EditorMinWidth(), metrics.horizontalAdvance("1.2500") + 40);
    ASSERT_TRUE(qttest::PumpUntil([&] { return combo->view()->isVisible(); }));
    combo->hidePopup();
    // Closing the popup without a choice keeps the stored 2, even though the combo showed another
    // item.
    ASSERT_TRUE(EditorClosed(*page));
    EXPECT_EQ(BlockField(Document(), 1, "0003").GetValue().ToInt64(), 2);

    // A later duplicate opens on its value's item; a chosen item is stored.
    BlockField(Document(), 1, "0003").SetValue(3);
    ClickCell(*page, 1, dacAperture);
    combo = qobject_cast<QComboBox*>(page->Link()->Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "0.5000");
    combo->setCurrentIndex(combo->findText("1.2500"));
    combo->hidePopup();
    ASSERT_TRUE(EditorClosed(*page));
    // "1.2500" belongs to index 3, so its 1-based number 4 is stored. The number column then shows
    // 4.
    EXPECT_EQ(BlockField(Document(), 1, "0003").GetValue().ToInt64(), 4);
    EXPECT_EQ(page->Model()->index(1, dacAperture).data().toString(), "1.2500");
    EXPECT_EQ(page->Model()->index(1, dacNumber).data().toString(), "4");
}

TEST_F(AperturePages, TableGridEdits)
{
    auto* first = Document().ApertureByIndex(0)->Find<TField>("0001");
    first->SetValue(1.23456);
    float stored = 0;
    // Captures the raw stored float so the check below can prove the value is unchanged to the
    // last bit.
    first->ReadBytes(first->NodeOffset(), &stored, sizeof stored);
    TfrApperture* page = Table();
    ASSERT_NE(page, nullptr);
    // The table has 50 rows and its number column is 1-based: row 9 reads "10".
    ASSERT_EQ(page->Model()->rowCount(), 50);
    EXPECT_EQ(page->Model()->index(9, acNumber).data().toString(), "10");
    EXPECT_EQ(page->Model()->index(0, acNumber).data(Qt::BackgroundRole).value<QBrush>().color(),
              QGuiApplication::palette().color(QPalette::Button));

    // The number column opens no editor.
    page->FocusCell(0, acNumber);
    page->vtGrid->setFocus();
    QTest::keyClick(page->vtGrid, Qt::Key_Return);
    EXPECT_EQ(page->Link()->Editor(), nullptr);

    // An aperture opened and confirmed as it is keeps all its digits.
    page->FocusCell(0, acValue);
    QTest::keyClick(page->vtGrid, Qt::Key_Return);
    auto* spin = qobject_cast<TSpinEdit*>(page->Link()->Editor());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->decimals(), 4);
    // The spin box shows 4 decimals (1.2346). Confirming it without an edit must not write that
    // rounded value back.
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed(*page));
    float after = 0;
    first->ReadBytes(first->NodeOffset(), &after, sizeof after);
    EXPECT_EQ(after, stored);

    // Under a comma a typed "0,25" is a quarter, and reads so.
    window->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    platform::SetDecimalSeparatorForTesting(',');
    page->FocusCell(2, acValue);
    page->vtGrid->setFocus();
    // The digit both opens the editor and becomes its first character, so ",25" completes "0,25".
    QTest::keyClick(page->vtGrid, Qt::Key_0);
    spin = qobject_cast<TSpinEdit*>(page->Link()->Editor());
    ASSERT_NE(spin, nullptr);
    QTest::keyClicks(spin, ",25");
    QTest::keyClick(spin, Qt::Key_Return);
    ASSERT_TRUE(EditorClosed(*page));
    EXPECT_EQ(Document().ApertureByIndex(2)->Find<TField>("0001")->GetValue().ToDouble(), 0.25);
    // The value is read back with a comma and four decimals.
    EXPECT_EQ(page->Model()->index(2, acValue).data().toString(), "0,2500");
    EXPECT_EQ(page->vtGrid->currentIndex(), page->Model()->index(2, acValue));
}

// The jump through the program's main window: the posted record selects the aperture
// table and focuses its row.
TEST(ApertureJump, MainWindowShowsTheAperture)
{
    qttest::App();
    testsupport::TempDir dir;
    testsupport::ScopedEnv programDir{platform::kProgramDirVariable, dir.path().string()};
    testsupport::DialogScript dialogs;
    RegisterDocumentPages();
    TCfgMainOptions options;
    // No library file exists in the empty directory, so the window starts without it.
    options.LibraryFile = dir / "libSarnupolexLib.so"; // none there
    options.IniFile = dir / "Mirvak.ini";
    TfmCfgMain w(options);
    w.resize(900, 700);
    w.show();
    // The document appears only after events are processed, so the loop is pumped until the
    // controller has one.
    ASSERT_TRUE(qttest::PumpUntil([&] { return w.Controller().Document() != nullptr; }));
    auto* doc = dynamic_cast<TZumo2Doc*>(w.Controller().Document());
    ASSERT_NE(doc, nullptr);
    SetApertures(*doc);
    UseSlot(*doc, 0, 2, 0, 0, 1);
    // Block 5 refers to aperture 2, which is index 1, so the jump should land on table row 1.
    BlockField(*doc, 5, "0003").SetValue(2);
    TDocTree& tree = w.DocTree()->Tree();
    tree.RefreshTree();
    TDocTreeView* view = w.DocTree()->View();
    // Child 1 of the device node shows the device's aperture grid.
    view->setCurrentItem(view->ItemOf(tree.Groups().Devices->Child(0)->Child(1)));
    w.activateWindow();
    ASSERT_TRUE(qttest::PumpUntil([&] { return w.isActiveWindow(); }));
    auto* page = qobject_cast<TfrDevApperture*>(w.ShownFrame());
    ASSERT_NE(page, nullptr);

    ClickCell(*page, 5, dacAperture, Qt::ControlModifier);
    ASSERT_TRUE(qttest::PumpUntil([&] { return qobject_cast<TfrApperture*>(w.ShownFrame()) != nullptr; }));
    auto* table = qobject_cast<TfrApperture*>(w.ShownFrame());
    EXPECT_EQ(view->currentItem(), view->ItemOf(tree.Groups().Apertures));
    // The jump makes row 1's value cell current, selects the whole row and focuses the grid
    // without opening an editor.
    EXPECT_EQ(table->vtGrid->currentIndex(), table->Model()->index(1, acValue));
    EXPECT_TRUE(table->vtGrid->selectionModel()->isRowSelected(1, {}));
    EXPECT_TRUE(qttest::PumpUntil([&] { return table->vtGrid->hasFocus(); }));
    EXPECT_EQ(table->Link()->Editor(), nullptr);
}

} // namespace
