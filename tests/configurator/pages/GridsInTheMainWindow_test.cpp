// The grid pages in the main window on a 1280 × 1024 screen (the offscreen platform with
// a screen of that size), the window at the sizes users run it at. This program makes
// its own application object for that screen.

#include "configurator/FCfgMain.h"
#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FCalcScale.h"
#include "configurator/pages/FScale.h"
#include "configurator/rules/ScaleGridRules.h"
#include "configurator/pages/FDevApperture.h"
#include "configurator/pages/FDeviceGroup.h"
#include "configurator/widgets/ParamControls.h"
#include "configurator/widgets/TreeComponent.h"
#include "configurator/widgets/TreeView.h"
#include "model/uZumo2.h"
#include "platform/ProgramDir.h"
#include "tests/support/DialogScript.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <ostream>
#include <string>

using qttest::PumpUntil;

namespace {

QApplication& App1280() { return qttest::AppOn1280Screen("grids_in_the_main_window_test"); }

// The window sizes the grids are checked at.
struct TWindowSize {
    const char* Name;
    int Width;
    int Height;
};
const TWindowSize kWindowSizes[] = {{"1280x1024", 1280, 1024}, {"1024x768", 1024, 768}};
// A size as the test's name gives it.
void PrintTo(const TWindowSize& size, std::ostream* out) { *out << size.Name; }

class GridsInTheMainWindow : public ::testing::TestWithParam<TWindowSize> {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv programDir{platform::kProgramDirVariable, dir.path().string()};
    testsupport::DialogScript dialogs;
    std::unique_ptr<TfmCfgMain> w;

    void SetUp() override
    {
        App1280();
        RegisterDocumentPages();
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
        TCfgMainOptions o;
        o.LibraryFile = dir / "libSarnupolexLib.so"; // none there: a file editor
        o.IniFile = dir / "Mirvak.ini";
        o.DocumentFactory = [](int) -> std::unique_ptr<TDocument> { return MakeZumo2Doc(); };
        w = std::make_unique<TfmCfgMain>(o);
        const TWindowSize size = GetParam();
        w->resize(size.Width, size.Height);
        w->show();
        ASSERT_TRUE(PumpUntil([&] { return w->Controller().Document() != nullptr; }));
        w->resize(size.Width, size.Height);
        ASSERT_TRUE(PumpUntil([&] { return w->width() == size.Width && w->height() == size.Height; }));
    }

    // Selects a node of the tree as the user does; the page shown as class F, once it is.
    template <class F>
    F* Select(TNodeTree* node)
    {
        TDocTreeView* view = w->DocTree()->View();
        view->setCurrentItem(view->ItemOf(node));
        F* page = nullptr;
        PumpUntil([&] { return (page = dynamic_cast<F*>(w->ShownFrame())) != nullptr && page->isVisible(); });
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return page;
    }

    // Saves a picture of the window for a look by eye, into the folder named by
    // MIRVAK_GRAB_DIR when it is set.
    void Grab(const char* what)
    {
        const QString folder = qEnvironmentVariable("MIRVAK_GRAB_DIR");
        if (folder.isEmpty()) return;
        w->grab().save(folder + "/" + what + "-" + GetParam().Name + ".png");
    }
};

// A widget's rectangle in another widget's coordinates.
QRect RectIn(const QWidget* widget, const QWidget* in)
{
    return QRect(widget->mapTo(in->window(), QPoint(0, 0)) - in->mapTo(in->window(), QPoint(0, 0)), widget->size());
}

} // namespace

// The scale calculator opened on the last row the grid shows whole lies within the
// grid's viewport (above the row when it does not fit below it), its edits and buttons
// in sight in the page's host.
TEST_P(GridsInTheMainWindow, ScaleCalculatorOnTheLastVisibleRowStaysInSight)
{
    auto* page = Select<TfrScale>(w->DocTree()->Tree().Groups().Scales);
    ASSERT_NE(page, nullptr);
    QWidget* viewport = page->vtGrid->viewport();
    int last = page->vtGrid->rowAt(viewport->height() - 1);
    if (last < 0) last = page->Model()->rowCount() - 1;
    if (page->vtGrid->visualRect(page->Model()->index(last, sgNumber)).bottom() >= viewport->height()) --last;
    ASSERT_GT(last, 10);
    const QRect cell = page->vtGrid->visualRect(page->Model()->index(last, sgNumber));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    TfrCalcScale* calc = page->Calculator();
    ASSERT_NE(calc, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return calc->isVisible(); }));
    Grab("scale-calculator");

    // Below the cell's top it would leave the viewport: it opens above, its bottom edge
    // at the cell's.
    ASSERT_GT(cell.top() + calc->height(), viewport->height());
    EXPECT_EQ(RectIn(calc, viewport).bottom(), cell.bottom());
    EXPECT_TRUE(viewport->rect().contains(RectIn(calc, viewport)))
        << "calculator " << RectIn(calc, viewport).y() << "+" << calc->height() << " in " << viewport->height();
    const QWidget* host = w->paParams->viewport();
    const QWidget* controls[] = {calc->edOutMin, calc->edOutMax, calc->edInMin,
                                 calc->edInMax,  calc->Button1,  calc->Button2};
    for (const QWidget* control : controls)
        EXPECT_TRUE(host->rect().contains(RectIn(control, host))) << control->objectName().toStdString();
    // It still works from there.
    QTest::mouseClick(calc->Button2, Qt::LeftButton);
    EXPECT_TRUE(PumpUntil([&] { return page->Calculator() == nullptr; }));
}

// The device aperture grid of a fresh device (every aperture "нет") shows its captions
// whole.
TEST_P(GridsInTheMainWindow, DeviceApertureGridShowsItsCaptionsWhole)
{
    auto& document = *static_cast<TZumo2Doc*>(w->Controller().Document());
    testsupport::UseSlot(document, 0, 2, 0, 0, 1);
    w->DocTree()->RefreshTree();
    auto* page = Select<TfrDevApperture>(w->DocTree()->Tree().Groups().Devices->Child(0)->Child(1));
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->Model()->rowCount(), 0);
    EXPECT_EQ(page->Model()->index(0, 2).data().toString(), QString::fromUtf8("нет"));
    Grab("device-apertures");
    const QHeaderView* header = page->vtGrid->horizontalHeader();
    for (int c = 0; c < page->Model()->columnCount(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
}

// The device group's grid shows every row whole at the top of its page, without a
// scroll bar of its own.
TEST_P(GridsInTheMainWindow, DeviceGroupGridShowsEveryRow)
{
    auto& document = *static_cast<TZumo2Doc*>(w->Controller().Document());
    for (int slot : {0, 3, 7}) testsupport::UseSlot(document, slot, 2, 0, 0, slot + 1);
    w->DocTree()->RefreshTree();
    auto* page = Select<TfrDeviceGroup>(w->DocTree()->Tree().Groups().Devices);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Model()->rowCount(), 3);
    Grab("device-group");
    QTableView* grid = page->Grid();
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(grid->viewport()->rect().contains(grid->visualRect(page->Model()->index(r, 0)))) << r;
    EXPECT_LE(RectIn(grid, page).top(), 4);
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, GridsInTheMainWindow, ::testing::ValuesIn(kWindowSizes),
                         [](const ::testing::TestParamInfo<TWindowSize>& info) {
                             return std::string("Window") + info.param.Name;
                         });
