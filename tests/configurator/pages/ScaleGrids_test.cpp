/*
 * GUI tests for the conversion table page (TfrScale) and the device scale-block page
 * (TfrDevScale), run in a pages window by the ScaleGrids fixture. The fixture opens a page, makes
 * the window active and gives the grid focus. It reads what a cell shows through the model, reads
 * stored values straight from document fields, and collects the text of every message box from a
 * scripted dialog stub. The tests click and type into the grid, then pump events until deferred
 * work ends, because editors and the calculator store and close only once the page handles its
 * message. Each test pushes a dialog answer before the action that is expected to raise a box.
 */
#include "configurator/pages/FCalcScale.h"
#include "configurator/pages/FDevScale.h"
#include "configurator/pages/FScale.h"
#include "configurator/rules/ScaleGridRules.h"
#include "configurator/widgets/ParamControls.h"
#include "model/uZumo2.h"
#include "tests/support/DialogScript.h"
#include "tests/support/PagesWindow.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

// Fixture shared by every test here: it adds page opening, cell lookup, field access and error
// collection on top of the pages window.
class ScaleGrids : public testsupport::PagesWindow {
protected:
    // Records every box shown and supplies the answers the tests queue with PushAnswer; Reset
    // clears the records so a later check sees only new boxes.
    testsupport::DialogScript dialogs;

    // Selecting the scales group node yields its page; activation follows because the key and
    // focus checks need an active window and a focused grid. Returns null when no page comes back,
    // which the tests assert on.
    TfrScale* OpenScales()
    {
        auto* page = Select<TfrScale>(doc->Groups().Scales);
        if (page) Activate(page);
        return page;
    }
    // The scale page of device 0, put in use first.
    TfrDevScale* OpenDevScales()
    {
        // Puts device 0 in use, then rebuilds the tree so the device node has its children; the
        // loop takes the first child that is a TDevScaleNode, and null is returned when there is
        // none.
        testsupport::UseSlot(Document(), 0, 2, 0, 0, 1);
        doc->RefreshTree();
        TNodeTree* device = DevNode(0);
        for (int i = 0; i < device->ChildCount(); ++i)
            if (dynamic_cast<TDevScaleNode*>(device->Child(i))) {
                auto* page = Select<TfrDevScale>(device->Child(i));
                if (page) Activate(page);
                return page;
            }
        return nullptr;
    }
    // Each step waits by pumping events; an ASSERT failing here ends only this helper, and the
    // calling test goes on to its own checks.
    void Activate(TGridFrame* page)
    {
        window->activateWindow();
        ASSERT_TRUE(qttest::PumpUntil([&] { return window->isActiveWindow(); }));
        page->vtGrid->setFocus();
        ASSERT_TRUE(qttest::PumpUntil([&] { return page->vtGrid->hasFocus(); }));
    }
    // visualRect is in viewport coordinates, so mouse events go to the viewport, and the
    // calculator's position is compared after mapping to the page.
    static QRect CellRect(TGridFrame* page, int row, int column)
    {
        return page->vtGrid->visualRect(page->Model()->index(row, column));
    }
    // The text the model gives for the cell's default display role, as the grid shows it.
    static QString Shown(TGridFrame* page, int row, int column)
    {
        return page->Model()->index(row, column).data().toString();
    }
    // n counts conversions from 1 while ScaleByIndex counts from 0: Conversion(3, …) reads
    // ScaleByIndex(2), which is grid row 2. The value is read as a single, so tests compare it
    // exactly with float literals.
    float Conversion(int n, const char* key) { return Document().ScaleByIndex(n - 1)->Find<TField>(key)->GetValue().ToSingle(); }
    // index is 0-based here, unlike Conversion, and matches the device page row.
    int64_t Block(int index, const char* key)
    {
        return Document().DeviceByIndex(0)->ScaleBlockByIndex(index)->Find<TField>(key)->GetValue().ToInt64();
    }
    // Writes the field directly, bypassing the page; tests call RefreshAll afterwards so the grid
    // shows it.
    void SetBlock(int index, const char* key, int32_t value)
    {
        Document().DeviceByIndex(0)->ScaleBlockByIndex(index)->Find<TField>(key)->SetValue(value);
    }
    // The error boxes shown so far.
    std::vector<std::string> Errors()
    {
        // Texts in the order shown, since the start or the last dialogs.Reset().
        std::vector<std::string> texts;
        for (const platform::DialogRecord& r : dialogs->Records()) texts.push_back(r.box.text);
        return texts;
    }
};

TEST_F(ScaleGrids, CalculatorOverTheNumberColumn)
{
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    // Double-clicks the centre of the number cell in the given row and returns whatever calculator
    // the page then holds, which is null if none opened.
    const auto open = [&](int row) {
        QTest::mouseDClick(page->vtGrid->viewport(), Qt::LeftButton, {}, CellRect(page, row, sgNumber).center());
        return page->Calculator();
    };

    // At the cell's top-left, over the page, with 0..2000 -> b..2000k+b.
    TfrCalcScale* calc = open(2);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->parentWidget(), page);
    EXPECT_EQ(calc->pos(), page->vtGrid->viewport()->mapTo(page, CellRect(page, 2, sgNumber).topLeft()));
    EXPECT_TRUE(calc->isVisible());
    EXPECT_EQ(calc->edInMin->value(), 0);
    EXPECT_EQ(calc->edInMax->value(), 2000);
    EXPECT_EQ(calc->edOutMin->value(), 0);
    EXPECT_EQ(calc->edOutMax->value(), 2000);
    // Output bounds are edited with three decimals.
    EXPECT_EQ(calc->edOutMax->decimals(), 3);
    // With inputs 0..2000 and outputs 4..20, the factor is (20−4)/(2000−0) = 0.008 and the offset
    // is 4, checked on conversion 3, which is row 2.
    calc->edOutMin->setValue(4);
    calc->edOutMax->setValue(20);
    QTest::mouseClick(calc->Button1, Qt::LeftButton);
    EXPECT_EQ(Conversion(3, "0001"), 0.008f);
    EXPECT_EQ(Conversion(3, "0002"), 4.0f);
    EXPECT_NE(page->Calculator(), nullptr); // until the page has its message
    // The calculator goes away only after events are pumped, and focus then returns to the grid.
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Calculator() == nullptr; }));
    EXPECT_TRUE(page->vtGrid->hasFocus());
    EXPECT_EQ(Shown(page, 2, sgFactor), "0.008");
    EXPECT_EQ(Shown(page, 2, sgOffset), "4");

    // Equal inputs: the error, nothing stored, still open; then "Отмена" stores
    // nothing either.
    calc = open(2);
    ASSERT_NE(calc, nullptr);
    // The lower and upper inputs are now both 0, which gives the error; the OK pushed next answers
    // that box.
    calc->edInMax->setValue(0);
    calc->edOutMax->setValue(99);
    dialogs->PushAnswer(platform::MsgResult::OK);
    QTest::mouseClick(calc->Button1, Qt::LeftButton);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Нижнее и верхнее входные значения совпадают"});
    // Lets any deferred close run before checking that the calculator stayed open.
    QApplication::processEvents();
    EXPECT_EQ(page->Calculator(), calc);
    // Button2 cancels, and conversion 3 keeps the 0.008 stored before.
    QTest::mouseClick(calc->Button2, Qt::LeftButton);
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Calculator() == nullptr; }));
    EXPECT_EQ(Conversion(3, "0001"), 0.008f);

    // Esc, and a click on the grid, act as "Отмена".
    calc = open(4);
    ASSERT_NE(calc, nullptr);
    calc->edOutMax->setValue(50);
    // Esc in one of the calculator's own editors closes it without storing.
    QTest::keyClick(calc->edOutMax, Qt::Key_Escape);
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Calculator() == nullptr; }));
    calc = open(4);
    ASSERT_NE(calc, nullptr);
    calc->edOutMax->setFocus();
    calc->edOutMax->setValue(50);
    // Clicking another cell of the grid, outside the calculator, closes it too.
    QTest::mouseClick(page->vtGrid->viewport(), Qt::LeftButton, {}, CellRect(page, 7, sgFactor).center());
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Calculator() == nullptr; }));
    // Conversion 5 is row 4; it keeps the default factor 1 after both cancels.
    EXPECT_EQ(Conversion(5, "0001"), 1.0f);
}

TEST_F(ScaleGrids, DescriptionsOnTheSynchronousDocumentOnly)
{
    TfrScale* scales = OpenScales();
    ASSERT_NE(scales, nullptr);
    // On the default document the description columns are hidden and the device page has 20 rows;
    // after UseModel(1) they are shown and it has 60.
    EXPECT_TRUE(scales->vtGrid->isColumnHidden(sgDescription));
    TfrDevScale* blocks = OpenDevScales();
    ASSERT_NE(blocks, nullptr);
    EXPECT_TRUE(blocks->vtGrid->isColumnHidden(dsDescription));
    EXPECT_EQ(blocks->Model()->rowCount(), 20);

    UseModel(1);
    scales = OpenScales();
    ASSERT_NE(scales, nullptr);
    EXPECT_FALSE(scales->vtGrid->isColumnHidden(sgDescription));
    EXPECT_EQ(scales->Model()->headerData(sgDescription, Qt::Horizontal, Qt::DisplayRole).toString(), "Описание");
    EXPECT_EQ(Shown(scales, 0, sgDescription), "Нет описания");
    blocks = OpenDevScales();
    ASSERT_NE(blocks, nullptr);
    EXPECT_FALSE(blocks->vtGrid->isColumnHidden(dsDescription));
    EXPECT_GE(blocks->vtGrid->columnWidth(dsDescription), 400);
    EXPECT_EQ(blocks->Model()->rowCount(), 60);
    // On the device page, a block with no conversion shows "нет" as its formula.
    EXPECT_EQ(Shown(blocks, 0, dsFormula), "нет");
    EXPECT_EQ(Shown(blocks, 0, dsDescription), "нет описания");

    // The tree's jump to a conversion focuses its row on the conversion page.
    ASSERT_TRUE(doc->FrameNotify(0, reinterpret_cast<intptr_t>(Document().ScaleByIndex(7))));
    auto* page = dynamic_cast<TfrScale*>(doc->Frame()->Widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->vtGrid->currentIndex(), page->Model()->index(7, sgFactor));
}

TEST_F(ScaleGrids, DeviceSpinStoresWhenThePageHasItsMessage)
{
    TfrDevScale* page = OpenDevScales();
    ASSERT_NE(page, nullptr);
    // Typing a digit on the focused cell opens a spin editor that holds it: 7, then 5, gives 75.
    page->FocusCell(3, dsVak);
    QTest::keyClick(page->vtGrid, Qt::Key_7);
    auto* spin = qobject_cast<TSpinEdit*>(page->Link()->Editor());
    ASSERT_NE(spin, nullptr);
    QTest::keyClicks(spin, "5");
    QTest::keyPress(spin, Qt::Key_Return);
    // Return alone stores nothing; the value lands in field "0001" of block 3 only once the editor
    // is gone after pumping.
    EXPECT_EQ(Block(3, "0001"), 0); // not yet
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Link()->Editor() == nullptr; }));
    EXPECT_EQ(Block(3, "0001"), 75);
    EXPECT_EQ(Shown(page, 3, dsVak), "75");

    // Esc leaves the value.
    QTest::keyClick(page->vtGrid, Qt::Key_9);
    spin = qobject_cast<TSpinEdit*>(page->Link()->Editor());
    ASSERT_NE(spin, nullptr);
    QTest::keyClick(spin, Qt::Key_Escape);
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Link()->Editor() == nullptr; }));
    EXPECT_EQ(Block(3, "0001"), 75);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScaleGrids, DeviceCombosStoreOnlyAChoice)
{
    TZumo2Doc& sync = UseModel(1);
    // Conversions 1 and 2 share a formula; 3 has its own and a description.
    for (int n : {1, 2}) {
        sync.ScaleByIndex(n - 1)->Find<TField>("0001")->SetValue(2.0);
        sync.ScaleByIndex(n - 1)->Find<TField>("0002")->SetValue(-1.5);
    }
    sync.ScaleByIndex(2)->Find<TField>("0001")->SetValue(5.0);
    sync.ScaleByIndex(2)->Find<TField>("descr")->SetValue(std::string("Гамма"));
    TfrDevScale* page = OpenDevScales();
    ASSERT_NE(page, nullptr);
    // Field "0003" holds the block's conversion number, set to 2, and "0002" is set to 1;
    // RefreshAll makes the grid show them.
    SetBlock(0, "0003", 2);
    SetBlock(0, "0002", 1);
    page->RefreshAll();
    EXPECT_EQ(Shown(page, 0, dsFormula), "X*2.0000 -1.5000 ");

    // Opened and closed as it is: the reference stays 2, though the item says 1.
    page->FocusCell(0, dsFormula);
    QTest::keyClick(page->vtGrid, Qt::Key_Return);
    auto* combo = qobject_cast<QComboBox*>(page->Link()->Editor());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(qttest::PumpUntil([&] { return combo->view()->isVisible(); }));
    EXPECT_EQ(combo->currentText(), "X*2.0000-1.5000 ");
    EXPECT_EQ(combo->currentData().toInt(), 1);
    // Closing the popup with no new choice must not overwrite the stored reference.
    combo->hidePopup();
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Link()->Editor() == nullptr; }));
    EXPECT_EQ(Block(0, "0003"), 2);

    // A description chosen: the number and the formula follow at once.
    page->FocusCell(0, dsDescription);
    QTest::keyClick(page->vtGrid, Qt::Key_Return);
    combo = qobject_cast<QComboBox*>(page->Link()->Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->itemText(0), "нет");
    const int gamma = combo->findText("Гамма");
    ASSERT_GE(gamma, 0);
    // Choosing "Гамма" stores 3, the number of the conversion with that description, and the
    // formula cell shows conversion 3's text.
    combo->setCurrentIndex(gamma);
    combo->hidePopup();
    ASSERT_TRUE(qttest::PumpUntil([&] { return page->Link()->Editor() == nullptr; }));
    EXPECT_EQ(Block(0, "0003"), 3);
    EXPECT_EQ(Shown(page, 0, dsFormula), "X*5.0000 ");
    EXPECT_EQ(Shown(page, 0, dsDescription), "Гамма");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ScaleGrids, ToolButtonsThroughTheSystemClipboard)
{
    // Copy writes a header line, then one CRLF-ended line per conversion with factor, offset and
    // description separated by TABs; the log counts 50 lines.
    TZumo2Doc& sync = UseModel(1);
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    sync.ScaleByIndex(0)->Find<TField>("0001")->SetValue(2.5);
    sync.ScaleByIndex(0)->Find<TField>("descr")->SetValue(std::string("Первая"));
    page->tbCopy2Clipboard->trigger();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("tit scales tab export:v1\r\n2.5\t0\tПервая\r\n1\t0\t\r\n")) << text.left(60).toStdString();
    EXPECT_EQ(log.Lines().back().text, "Успешно выполнен экспорт. Строк 50");

    // The defaults put factor 1 back and empty the description, which the grid shows as "Нет
    // описания"; paste then restores both.
    page->tbSetDefault->trigger();
    EXPECT_EQ(Conversion(1, "0001"), 1.0f);
    EXPECT_EQ(Shown(page, 0, sgFactor), "1");
    EXPECT_EQ(Shown(page, 0, sgDescription), "Нет описания");
    page->tbPasteFromClipboard->trigger();
    EXPECT_EQ(Conversion(1, "0001"), 2.5f);
    EXPECT_EQ(Shown(page, 0, sgFactor), "2.5");
    EXPECT_EQ(Shown(page, 0, sgDescription), "Первая");
    EXPECT_EQ(log.Lines().back().text, "Импорт окончен. Обработано строк 50");

    // An error of a button goes to the error display.
    QApplication::clipboard()->setText("что-то другое");
    dialogs->PushAnswer(platform::MsgResult::OK);
    page->tbPasteFromClipboard->trigger();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Формат не поддерживается; Строка 1"});
    EXPECT_EQ(Conversion(1, "0001"), 2.5f);
}

// A description that would break its table line is refused by the editor, also when
// pasted into it; the field keeps its text.
TEST_F(ScaleGrids, DescriptionEditorRefusesTabsAndLineBreaks)
{
    // Each round puts "Было" in the field, opens the description editor, pastes text holding a TAB
    // or line break, and presses Return.
    UseModel(1);
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    auto* descr = Document().ScaleByIndex(0)->Find<TField>("descr");
    descr->SetValue(std::string("Было"));
    page->RefreshAll();
    for (const char* pasted : {"Ток\tфазы", "Ток\r\nфазы", "Ток\n"}) {
        page->FocusCell(0, sgDescription);
        QTest::keyClick(page->vtGrid, Qt::Key_Return);
        auto* edit = qobject_cast<QLineEdit*>(page->Link()->Editor());
        ASSERT_NE(edit, nullptr) << pasted;
        QApplication::clipboard()->setText(QString::fromUtf8(pasted));
        edit->selectAll();
        edit->paste();
        ASSERT_EQ(edit->text(), QString::fromUtf8(pasted)); // the line edit takes them all
        dialogs->PushAnswer(platform::MsgResult::OK);
        QTest::keyClick(edit, Qt::Key_Return);
        // Waiting for a box only works because dialogs.Reset at the end of each round empties the
        // records; otherwise the second round would pass at once.
        ASSERT_TRUE(qttest::PumpUntil([&] { return !Errors().empty(); })) << pasted;
        // The refusal text is the ScaleDescriptionRefusal constant, and the field keeps "Было".
        EXPECT_EQ(Errors().back(), ScaleDescriptionRefusal) << pasted;
        EXPECT_EQ(descr->GetValue().ToString(), "Было") << pasted;
        // The edit stays open with the text as entered; Esc leaves it.
        ASSERT_EQ(page->Link()->Editor(), edit) << pasted;
        EXPECT_EQ(edit->text(), QString::fromUtf8(pasted));
        QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_TRUE(qttest::PumpUntil([&] { return page->Link()->Editor() == nullptr; }));
        // Clears the boxes of this round before the next pasted text.
        dialogs.Reset();
    }
    EXPECT_EQ(Shown(page, 0, sgDescription), "Было");
}

// Copy and paste through the page's buttons and the system clipboard give back the
// table: the largest singles, denormals, and a description stored with a TAB (as a file
// may hold one) leave every conversion at its number.
TEST_F(ScaleGrids, CopyAndPasteKeepEveryConversion)
{
    // Edge values go through the text form: the largest single exports as 3.4028235E38 and the
    // least denormal as 1E-45.
    TZumo2Doc& sync = UseModel(1);
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    const float largest = std::numeric_limits<float>::max();
    const float least = std::numeric_limits<float>::denorm_min();
    const auto set = [&](int n, const char* key, Variant value) { sync.ScaleByIndex(n - 1)->Find<TField>(key)->SetValue(value); };
    set(1, "0001", largest);
    set(1, "0002", -largest);
    set(2, "0001", least);
    set(9, "descr", "Ток\tфазы А");
    // Conversions 10 to 13 get whole factors, which export without a decimal part, e.g. "10\t0\t".
    for (int n = 10; n <= 13; ++n) set(n, "0001", n);
    page->RefreshAll();
    page->tbCopy2Clipboard->trigger();
    const QString text = QApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("tit scales tab export:v1\r\n3.4028235E38\t-3.4028235E38\t\r\n1E-45\t0\t\r\n"))
        << text.left(80).toStdString();
    // The TAB inside conversion 9's description is exported as a space, so the line keeps three
    // fields; the untouched conversion 8 exports as "1\t0\t".
    EXPECT_TRUE(text.contains("\r\n1\t0\tТок фазы А\r\n10\t0\t\r\n11\t0\t\r\n")) << text.toStdString();

    page->tbSetDefault->trigger();
    // Defaults first, so every value checked afterwards can only come from the paste.
    page->tbPasteFromClipboard->trigger();
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
    EXPECT_EQ(log.Lines().back().text, "Импорт окончен. Обработано строк 50");
    EXPECT_EQ(Conversion(1, "0001"), largest);
    EXPECT_EQ(Conversion(1, "0002"), -largest);
    EXPECT_EQ(Conversion(2, "0001"), least);
    for (int n = 10; n <= 13; ++n) EXPECT_EQ(Conversion(n, "0001"), static_cast<float>(n)) << n;
    // After paste, conversion 9, which is ScaleByIndex(8) and row 8, holds the description with
    // the space.
    EXPECT_EQ(sync.ScaleByIndex(8)->Find<TField>("descr")->GetValue().ToString(), "Ток фазы А");
    EXPECT_EQ(Shown(page, 8, sgDescription), "Ток фазы А");
    // Row 12 is conversion 13.
    EXPECT_EQ(Shown(page, 12, sgFactor), "13");
}

// A line the user lets the import pass over leaves its row at the defaults; a letter
// in a number column ends the import with a Russian text and puts the table back.
TEST_F(ScaleGrids, PasteOfBadLines)
{
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    // The second data line has a third field and gives the parse error; answering Yes goes on, so
    // the first and third lines land on conversions 1 and 3.
    QApplication::clipboard()->setText("tit scales tab export:v1\r\n10\t0\r\n11\t0\tлишнее\r\n12\t0\r\n");
    dialogs->PushAnswer(platform::MsgResult::Yes);
    page->tbPasteFromClipboard->trigger();
    ASSERT_EQ(dialogs->Records().size(), 1u);
    EXPECT_EQ(dialogs->Records()[0].box.text, "Ошибка разбора строки; Строка 2\rПродолжить ?");
    EXPECT_EQ(Conversion(1, "0001"), 10.0f);
    // The skipped line leaves conversion 2 at the default factor 1.
    EXPECT_EQ(Conversion(2, "0001"), 1.0f);
    EXPECT_EQ(Conversion(3, "0001"), 12.0f);
    EXPECT_EQ(Shown(page, 2, sgFactor), "12");

    dialogs.Reset();
    // "абв" cannot be read as a real number, which ends the import with one OK-only box and no
    // prompt to go on.
    QApplication::clipboard()->setText("tit scales tab export:v1\r\n2\t1\r\nабв\t1\r\n");
    dialogs->PushAnswer(platform::MsgResult::OK);
    page->tbPasteFromClipboard->trigger();
    EXPECT_EQ(Errors(), std::vector<std::string>{"Не удалось преобразовать значение типа «строка» в тип «вещественное»"
                                                 "\r\nОшибка заполнения значений; Строка 2"});
    // The table is put back: conversion 1 keeps 10 from before, not the 2 of the failed paste.
    EXPECT_EQ(Conversion(1, "0001"), 10.0f);
    EXPECT_EQ(Conversion(3, "0001"), 12.0f);
}

// The device scale page: blocks without a conversion keep their rows through copy and
// paste, and a passed-over line leaves its row at the defaults.
TEST_F(ScaleGrids, DeviceCopyAndPasteKeepTheRows)
{
    TfrDevScale* page = OpenDevScales();
    ASSERT_NE(page, nullptr);
    // Field "0001" is the first exported column and "0003" the conversion reference; block 1 gets
    // no reference.
    SetBlock(0, "0001", 2);
    SetBlock(0, "0003", 5);
    SetBlock(1, "0001", 4); // no conversion
    SetBlock(2, "0001", 7);
    SetBlock(2, "0003", 1);
    page->RefreshAll();
    page->tbCopy2Clipboard->trigger();
    // The export holds exactly these three lines: values of "0001", "0002" and "0003", then the
    // formula text, which is "нет" for reference 0. Conversions 5 and 1 both show X*1.0000 because
    // they keep the default factor.
    EXPECT_EQ(QApplication::clipboard()->text(),
              "dev scales tab export:v1\r\n2\t0\t5\tX*1.0000 \r\n4\t0\t0\tнет\r\n7\t0\t1\tX*1.0000 \r\n");
    page->tbSetDefault->trigger();
    page->tbPasteFromClipboard->trigger();
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Block(1, "0001"), 4);
    EXPECT_EQ(Block(2, "0001"), 7);
    EXPECT_EQ(Block(2, "0003"), 1);
    EXPECT_EQ(Shown(page, 2, dsFormula), "X*1.0000 ");

    QApplication::clipboard()->setText("dev scales tab export:v1\r\n1\t2\t3\r\n9\r\n4\t5\t6\r\n");
    dialogs->PushAnswer(platform::MsgResult::Yes);
    page->tbPasteFromClipboard->trigger();
    EXPECT_EQ(Block(0, "0001"), 1);
    EXPECT_EQ(Block(1, "0001"), 0);
    EXPECT_EQ(Block(2, "0001"), 4);
    EXPECT_EQ(Block(2, "0003"), 6);
}

// Copy and paste show icons that read as copy and paste: the icon theme's where it has
// them, else the program's own, never the style's save and open icons; the hints stay
// the tool tips.
TEST_F(ScaleGrids, CopyAndPasteIcons)
{
    // The icon theme settings are global to the application; Restore's destructor puts them back
    // even when an ASSERT returns early, so later tests see the original settings.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    const QString fallback = QIcon::fallbackThemeName();
    struct Restore {
        QStringList paths;
        QString theme, fallback;
        ~Restore()
        {
            QIcon::setThemeSearchPaths(paths);
            QIcon::setFallbackThemeName(fallback);
            QIcon::setThemeName(theme);
        }
    } restore{paths, theme, fallback};
    // Renders an icon at 16×16 in one pixel format, so icons can be compared pixel by pixel.
    const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };

    // No icon theme at all.
    testsupport::TempDir empty;
    // A search path pointing at an empty directory, plus empty theme names, leaves no theme icons
    // to find.
    QIcon::setThemeSearchPaths({QString::fromStdString(empty.path().string())});
    QIcon::setFallbackThemeName("");
    QIcon::setThemeName("");
    TfrScale* page = OpenScales();
    ASSERT_NE(page, nullptr);
    QStyle* style = page->style();
    const QImage save = image(style->standardIcon(QStyle::SP_DialogSaveButton));
    const QImage open = image(style->standardIcon(QStyle::SP_DialogOpenButton));
    struct Button {
        QAction* action;
        const char* tip;
        const char* own;
    };
    // Each button must show its resource image, differ from the style's save and open icons, and
    // keep its Russian tool tip.
    for (const Button& b : {Button{page->tbCopy2Clipboard, "Копировать в буфер обмена", ":/icons/edit-copy.png"},
                            Button{page->tbPasteFromClipboard, "Вставить из буфера обмена", ":/icons/edit-paste.png"}}) {
        const QImage shown = image(b.action->icon());
        EXPECT_FALSE(shown.isNull()) << b.tip;
        EXPECT_NE(shown, save) << b.tip;
        EXPECT_NE(shown, open) << b.tip;
        EXPECT_EQ(shown, image(QIcon(b.own))) << b.tip;
        EXPECT_EQ(b.action->toolTip(), QString::fromUtf8(b.tip));
    }
    EXPECT_NE(image(page->tbCopy2Clipboard->icon()), image(page->tbPasteFromClipboard->icon()));

    // A theme with its own copy and paste icons: those are shown.
    testsupport::TempDir themes;
    // Builds a minimal theme "probe" with one fixed 16-pixel actions folder, holding a red copy
    // icon and a blue paste icon.
    const std::filesystem::path actions = themes.path() / "probe" / "16x16" / "actions";
    std::filesystem::create_directories(actions);
    {
        std::FILE* index = std::fopen((themes.path() / "probe" / "index.theme").c_str(), "w");
        ASSERT_NE(index, nullptr);
        std::fputs("[Icon Theme]\nName=probe\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n", index);
        std::fclose(index);
    }
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((actions / "edit-copy.png").string())));
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(QString::fromStdString((actions / "edit-paste.png").string())));
    QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
    QIcon::setThemeName("probe");
    // The page is fetched again after UseModel(1) and the theme switch, and its buttons are
    // expected to show the theme's red and blue images.
    UseModel(1);
    page = OpenScales();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(image(page->tbCopy2Clipboard->icon()), red);
    EXPECT_EQ(image(page->tbPasteFromClipboard->icon()), blue);
}

} // namespace
