/*
 * Tests the aperture grids of a Zumo 2 document: the device grid, whose rows are device 0's
 * aperture blocks with a combo choosing a table aperture by a 1-based number (0 meaning none), and
 * the document's table grid of aperture values. Each test builds a grid spec and rows from the
 * fixture. It then reads texts through CellText and the combo's Items and Preselect, or drives a
 * TGridController over a FakeGridView with steps, Alt moves, fills, keys and mouse releases.
 * Ctrl+click results are caught by a RecordingMainWindow that replaces the main window for one
 * case.
 */
#include "configurator/binding/GridController.h"
#include "configurator/rules/ApertureGridRules.h"
#include "model/uZumo2.h"
#include "platform/DecimalSeparator.h"
#include "platform/Exceptions.h"
#include "platform/Windows.h"
#include "tests/support/DialogScript.h"
#include "tests/support/GridFixture.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testsupport::FakeGridView;

// A base document whose apertures are 0.5, 0.0, 0.5, 1.25 and 0 from the fifth on, with
// the aperture grids of device 0 and of the document over it.
class ApertureGrids : public ::testing::Test {
protected:
    // Each test gets its own document; device binds to its device 0 during member initialisation,
    // which follows declaration order, so doc must stay declared before device.
    std::unique_ptr<TZumo2Doc> doc = testsupport::NewZumo2Doc();
    TDevice& device = *doc->DeviceByIndex(0);

    void SetUp() override
    {
        // Apertures 0 and 2 share 0.5 and aperture 1 is zero; the preselection and text cases
        // below rely on this duplicate and this zero.
        const double values[] = {0.5, 0.0, 0.5, 1.25};
        for (int i = 0; i < 4; ++i) SetAperture(i, values[i]);
    }
    // Runs after every test, even one stopped by a failed ASSERT, so a separator chosen by one
    // test is not left for the next.
    void TearDown() override { platform::SetDecimalSeparatorForTesting(0); }

    void SetAperture(int index, double value) { doc->ApertureByIndex(index)->Find<TField>("0001")->SetValue(value); }
    double Aperture(int index) { return doc->ApertureByIndex(index)->Find<TField>("0001")->GetValue().ToDouble(); }
    // In a block, "0001" is the ВАК, "0002" the count and "0003" the aperture number, as the step
    // cases pair them with dacVak, dacCount and dacAperture.
    TField& BlockField(int block, const char* key) { return *device.ApertureBlockByIndex(block)->Find<TField>(key); }
    int64_t Block(int block, const char* key) { return BlockField(block, key).GetValue().ToInt64(); }
    std::vector<TGridRow> DeviceRows()
    {
        // Row i is block i, in index order, which is how the tests index rows and blocks together.
        return RecordRows(device.ApertureBlockCount(), [this](int i) -> TFieldLst* { return device.ApertureBlockByIndex(i); });
    }
    std::vector<TGridRow> TableRows()
    {
        return RecordRows(doc->ApertureCount(), [this](int i) -> TFieldLst* { return doc->ApertureByIndex(i); });
    }
};

// The main window for the test: a window on a queue of this thread, recording the
// WM_FRAME_NOTIFY it gets; the previous main window comes back when it goes.
class RecordingMainWindow {
public:
    // Each WM_FRAME_NOTIFY as its wParam and lParam, in arrival order; other messages are dropped.
    std::vector<std::pair<platform::WPARAM, platform::LPARAM>> received;

    RecordingMainWindow()
    {
        hwnd_ = platform::RegisterWindow(
            [this](platform::HWND, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) -> platform::LRESULT {
                if (msg == platform::WM_FRAME_NOTIFY) received.emplace_back(w, l);
                return 0;
            },
            queue_);
        // The current main window is saved before it is replaced, so the destructor can restore
        // it.
        previous_ = platform::MainWindow();
        platform::SetMainWindow(hwnd_);
    }
    ~RecordingMainWindow()
    {
        // The main window is restored before this window is unregistered, so the main window never
        // names a window that is gone.
        platform::SetMainWindow(previous_);
        platform::UnregisterWindow(hwnd_);
    }
    // Delivers what was posted.
    void Deliver()
    {
        // Keeps dispatching until DispatchOne reports nothing left, so every notify a click posted
        // has arrived before the checks.
        while (queue_.DispatchOne()) {
        }
    }

private:
    platform::MessageQueue queue_;
    platform::HWND hwnd_ = 0;
    platform::HWND previous_ = 0;
};

TEST_F(ApertureGrids, ComboAndCellTexts)
{
    const TGridSpec spec = DevApertureGridSpec(*doc);
    const TGridRow row = DeviceRows()[0];
    // Stores a number in block 0's aperture field and returns the text the aperture column then
    // shows.
    const auto shown = [&](int number) {
        BlockField(0, "0003").SetValue(number);
        return CellText(spec, row, dacAperture);
    };
    const int count = doc->ApertureCount();
    // Apertures 4 to 49 are 0, which the count and count+1 cases below read.
    ASSERT_EQ(count, 50);
    struct Case {
        const char* name;
        char separator;
        TPickList items;  // in the order they are added
        TPickList sorted; // as the combo box lists them
        std::string third, fourth, zero;
    };
    // Items are "нет" for 0, then one item per distinct non-zero value carrying the number of its
    // first aperture: 0.5 takes 1, not 3, and 1.25 takes 4; zero apertures get no item. Sorting
    // puts the numeric texts before "нет".
    const Case cases[] = {
        {"point", '.', {{"нет", 0}, {"0.5000", 1}, {"1.2500", 4}}, {{"0.5000", 1}, {"1.2500", 4}, {"нет", 0}},
         "0.5000", "1.2500", "0.0000"},
        {"comma", ',', {{"нет", 0}, {"0,5000", 1}, {"1,2500", 4}}, {{"0,5000", 1}, {"1,2500", 4}, {"нет", 0}},
         "0,5000", "1,2500", "0,0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SetDecimalSeparatorForTesting(c.separator);
        const TPickList items = spec.Columns[dacAperture].Editor.Items(row);
        EXPECT_EQ(items, c.items);
        TPickList sorted = items;
        SortPickList(sorted);
        EXPECT_EQ(sorted, c.sorted);
        EXPECT_EQ(shown(3), c.third); // a later duplicate shows its own value
        EXPECT_EQ(shown(4), c.fourth);
        EXPECT_EQ(shown(2), c.zero); // a zero aperture is a reference like any other
        // The number column shows the stored number itself, here the 2 just stored.
        EXPECT_EQ(CellText(spec, row, dacNumber), "2");
        EXPECT_EQ(shown(0), "нет");
        // Number 50 is the last aperture, which is 0, so a zero value shows; 51 is past the count
        // and shows "нет".
        EXPECT_EQ(shown(count), "0" + std::string(1, c.separator) + "0000");
        EXPECT_EQ(shown(count + 1), "нет");
        EXPECT_EQ(Block(0, "0003"), count + 1); // shown, never changed
        EXPECT_EQ(CellText(spec, row, dacNumber), std::to_string(count + 1));
    }

    // The table grid: the row number and the value; the single shown as a double.
    platform::SetDecimalSeparatorForTesting('.');
    // Table rows index apertures directly while acNumber shows index + 1 (row 3 reads "4", row 49
    // reads "50"); aperture 5's 0.1 shows with four decimals.
    SetAperture(5, 0.1);
    const TGridSpec table = ApertureGridSpec();
    const std::vector<TGridRow> rows = TableRows();
    EXPECT_EQ(CellText(table, rows[3], acNumber), "4");
    EXPECT_EQ(CellText(table, rows[3], acValue), "1.2500");
    EXPECT_EQ(CellText(table, rows[5], acValue), "0.1000");
    EXPECT_EQ(CellText(table, rows[49], acNumber), "50");
}

TEST_F(ApertureGrids, PreselectionKeepsTheReference)
{
    // 0.25 sorts before 0.5: the first item in sort order is not the cell's value.
    SetAperture(4, 0.25);
    const TGridSpec spec = DevApertureGridSpec(*doc);
    const TGridRow row = DeviceRows()[0];
    const TEditorSpec& combo = spec.Columns[dacAperture].Editor;
    ASSERT_TRUE(combo.Sorted);
    TPickList items = combo.Items(row);
    SortPickList(items);
    // Aperture 4 (number 5) now holds 0.25 and gets its own item, sorted first.
    ASSERT_EQ(items, (TPickList{{"0.2500", 5}, {"0.5000", 1}, {"1.2500", 4}, {"нет", 0}}));
    struct Case {
        const char* name;
        int stored;
        const char* selected;
    };
    // Preselect looks first for the item carrying the stored number, then for the item whose text
    // equals the cell text (3 shows "0.5000", giving item 1; 51 shows "нет"); a zero aperture
    // matches neither and falls back to index 0.
    const Case cases[] = {
        {"the item carrying the number", 1, "0.5000"},
        {"a later duplicate: the item of its value", 3, "0.5000"},
        {"none", 0, "нет"},
        {"above the count: the item of its text", 51, "нет"},
        {"a zero aperture: the first in sort order", 2, "0.2500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockField(0, "0003").SetValue(c.stored);
        const int selected = combo.Preselect(row, items);
        ASSERT_GE(selected, 0);
        EXPECT_EQ(items[static_cast<size_t>(selected)].first, c.selected);
        // Preselecting never writes the field.
        EXPECT_EQ(Block(0, "0003"), c.stored);
    }
    // An empty list gives -1 even when the number and text would match.
    EXPECT_EQ(AperturePreselect({}, 1, "0.5000"), -1);
}

TEST_F(ApertureGrids, CtrlStepsAndCommandsOfTheNumberColumn)
{
    const TGridSpec spec = DevApertureGridSpec(*doc);
    FakeGridView grid;
    grid.rows = DeviceRows();
    TGridController controller(grid, spec);
    struct Case {
        const char* name;
        int column;
        const char* key;
        int start;
        bool up;
        int expected;
    };
    // Steps add or subtract 1 within each column's bounds: ВАК stops at 16777215 going up, though
    // a larger stored value still steps down; count stops at 65535, the aperture number at the
    // count of 50, nothing goes below 0, and the number column never steps.
    const Case cases[] = {
        {"ВАК up", dacVak, "0001", 7, true, 8},
        {"ВАК capped", dacVak, "0001", 16777215, true, 16777215},
        {"ВАК above the cap down", dacVak, "0001", 20000000, false, 19999999},
        {"count capped", dacCount, "0002", 65535, true, 65535},
        {"aperture up", dacAperture, "0003", 49, true, 50},
        {"aperture capped at the count", dacAperture, "0003", 50, true, 50},
        {"aperture down", dacAperture, "0003", 50, false, 49},
        {"down stays at 0", dacCount, "0002", 0, false, 0},
        {"number column: no step", dacNumber, "0003", 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case uses block 1 and sets the field first, so no case depends on the one before
        // it.
        BlockField(1, c.key).SetValue(c.start);
        grid.Focus(1, c.column);
        controller.StepCell(c.up);
        EXPECT_EQ(Block(1, c.key), c.expected);
    }

    // The number column takes no Alt copy, Delete, Alt+Delete or F3: the focus moves,
    // nothing is stored and no fill dialog is asked.
    testsupport::DialogScript dialogs;
    BlockField(1, "0003").SetValue(5);
    BlockField(1, "0002").SetValue(9);
    grid.Focus(1, dacNumber);
    controller.ResetCell();
    controller.ResetRow();
    controller.AskFillValues();
    EXPECT_EQ(Block(1, "0003"), 5);
    EXPECT_EQ(Block(1, "0002"), 9);
    // With the number column focused, the Alt move copies nothing: block 2 keeps 0 and only the
    // focus moves to row 2.
    EXPECT_TRUE(controller.MoveVertical(true, true));
    EXPECT_EQ(Block(2, "0003"), 0);
    EXPECT_EQ(grid.row, 2);

    // In the aperture column the same commands act.
    grid.Focus(1, dacAperture);
    // From the aperture column, the same move copies block 1's 5 into block 2.
    EXPECT_TRUE(controller.MoveVertical(true, true));
    EXPECT_EQ(Block(2, "0003"), 5);
    // Filling from row 2 with 48, four rows and step 1 writes 48 to 51 into blocks 2 to 5 and
    // leaves block 6 at 0.
    testsupport::AnswerFillDialog(dialogs.Service(), device.ApertureBlockCount() - 2, 48, 4, 1);
    controller.AskFillValues();
    EXPECT_EQ(Block(2, "0003"), 48);
    EXPECT_EQ(Block(5, "0003"), 51); // above the count: stored, shown "нет"
    EXPECT_EQ(Block(6, "0003"), 0);
    // The word refuses more than 65535 on every store.
    EXPECT_THROW(controller.FillColumn(65535, 2, 1), platform::Exception);
    // From row 2, 65535 is stored and the next value, 65536, raises, so block 3 keeps the 49 of
    // the earlier fill.
    EXPECT_EQ(Block(2, "0003"), 65535);
    EXPECT_EQ(Block(3, "0003"), 49);
}

TEST_F(ApertureGrids, CtrlClickJumpsToTheAperture)
{
    const TGridSpec spec = DevApertureGridSpec(*doc);
    FakeGridView grid;
    grid.rows = DeviceRows();
    TGridController controller(grid, spec);
    const int count = doc->ApertureCount();
    struct Case {
        const char* name;
        int number;
        bool shift;
        int column;
        int target; // the aperture index posted; -1: nothing
    };
    // A notify is posted only for a plain Ctrl release on the aperture column with a number from 1
    // to the count; it carries wParam 0 and the record of aperture number - 1.
    const Case cases[] = {
        {"no aperture", 0, false, dacAperture, -1},
        {"the first", 1, false, dacAperture, 0},
        {"the last", count, false, dacAperture, count - 1},
        {"above the count", count + 1, false, dacAperture, -1},
        {"Ctrl+Shift", 1, true, dacAperture, -1},
        {"another column", 1, false, dacCount, -1},
        {"the number column", 1, false, dacNumber, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so each case sees only its own messages.
        RecordingMainWindow main;
        BlockField(2, "0003").SetValue(c.number);
        grid.Focus(2, c.column);
        controller.MouseRelease(true, c.shift, false);
        // The notify arrives only through the queue, so nothing is received until Deliver runs.
        main.Deliver();
        if (c.target < 0) {
            EXPECT_TRUE(main.received.empty());
        } else {
            ASSERT_EQ(main.received.size(), 1u);
            EXPECT_EQ(main.received[0].first, 0u);
            EXPECT_EQ(main.received[0].second, reinterpret_cast<platform::LPARAM>(doc->ApertureByIndex(c.target)));
        }
        EXPECT_TRUE(grid.edits.empty()); // a Ctrl+click never edits
    }

    // A click without modifiers edits.
    grid.Focus(2, dacAperture);
    // Without Ctrl the release opens an editor; FakeGridView records -1 for an edit not started by
    // a digit.
    EXPECT_TRUE(controller.MouseRelease(false, false, false));
    EXPECT_EQ(grid.edits, std::vector<int>{-1});
}

TEST_F(ApertureGrids, TableGrid)
{
    const TGridSpec spec = ApertureGridSpec();
    FakeGridView grid;
    grid.rows = TableRows();
    TGridController controller(grid, spec);
    // In the table grid, the number column is read-only and the value column is editable.
    EXPECT_FALSE(CellEditable(spec, grid.rows[0], acNumber));
    EXPECT_TRUE(CellEditable(spec, grid.rows[0], acValue));

    // F3 fills the values from the focused row with whole numbers.
    testsupport::DialogScript dialogs;
    grid.Focus(0, acValue);
    // Filling from row 0 with 1, three rows and step 1 makes apertures 0 to 2 read 1, 2 and 3,
    // while aperture 3 keeps 1.25.
    testsupport::AnswerFillDialog(dialogs.Service(), doc->ApertureCount(), 1, 3, 1);
    // Sends a key's press and then its release and reports whether either was taken, so actions
    // that act only on release still count.
    const auto press = [&](TGridKeyCode code, bool ctrl = false) {
        TGridKey key{.Code = code, .Ctrl = ctrl};
        const bool taken = controller.Key(key);
        key.Press = false;
        return controller.Key(key) || taken;
    };
    EXPECT_TRUE(press(TGridKeyCode::F3));
    EXPECT_EQ(CellText(spec, grid.rows[0], acValue), "1.0000");
    EXPECT_EQ(CellText(spec, grid.rows[1], acValue), "2.0000");
    EXPECT_EQ(CellText(spec, grid.rows[2], acValue), "3.0000");
    EXPECT_EQ(Aperture(3), 1.25);
    // Not in the number column.
    grid.Focus(0, acNumber);
    EXPECT_FALSE(press(TGridKeyCode::F3));

    // Arrows, Delete and Ctrl steps are the view's own: they change no value.
    grid.Focus(1, acValue);
    for (TGridKeyCode code : {TGridKeyCode::Left, TGridKeyCode::Right, TGridKeyCode::Up, TGridKeyCode::Down,
                              TGridKeyCode::Delete})
        EXPECT_FALSE(press(code));
    // Ctrl+Up and Ctrl+Down take no step here; aperture 1 keeps the 2.0 from the fill and the
    // focus stays on row 1.
    EXPECT_FALSE(press(TGridKeyCode::Up, true));
    EXPECT_FALSE(press(TGridKeyCode::Down, true));
    EXPECT_EQ(Aperture(1), 2.0);
    EXPECT_EQ(grid.row, 1);

    // Enter and digits edit the focused cell, on release.
    EXPECT_TRUE(press(TGridKeyCode::Enter));
    // Enter started an edit; clearing the flag lets the digit start another one.
    grid.editing = false;
    // The press is taken but the edit starts only on release, which records 4.
    EXPECT_TRUE(controller.Key({.Code = TGridKeyCode::Digit, .Digit = 4}));
    EXPECT_EQ(grid.edits, std::vector<int>{-1});
    EXPECT_TRUE(controller.Key({.Code = TGridKeyCode::Digit, .Digit = 4, .Press = false}));
    EXPECT_EQ(grid.edits, (std::vector<int>{-1, 4}));
}

} // namespace
