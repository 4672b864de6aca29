// Every grid page of every model shows its column captions whole.

#include "configurator/pages/DocumentPages.h"
#include "configurator/pages/FDeviceGroup.h"
#include "configurator/tree/ModelFactory.h"
#include "configurator/widgets/GridFrame.h"
#include "model/Mirvak_const.h"
#include "model/uZumo2.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TreeFixtures.h"
#include "tests/support/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>
#include <QTest>

#include <set>
#include <string>

namespace {

using testsupport::UseSlot;

constexpr int kDcon = 8; // the protocol index of DCON, whose page hosts a grid

// Whether every shown column of a grid is at least as wide as its header needs for its
// caption: the header's own measure of the section (its caption's width with the
// section's margins, and the sort glyph's room while the header shows one).
void CheckCaptionsWhole(const QTableView& grid, const std::string& where)
{
    const QHeaderView* header = grid.horizontalHeader();
    for (int c = 0; c < grid.model()->columnCount(); ++c) {
        if (grid.isColumnHidden(c)) continue;
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
            << where << ": \"" << grid.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString()
            << "\"";
    }
}
void CheckCaptionsWhole(TGridFrame& page, const std::string& where) { CheckCaptionsWhole(*page.vtGrid, where); }

// Clicks a column's header.
void ClickHeader(TGridFrame& page, int column)
{
    QHeaderView* header = page.vtGrid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The checks on a grid page: as it opens, with the sort glyph shown where its header
// sorts (on each column in turn), and once it has no rows.
void CheckGridPage(TGridFrame& page, const std::string& where)
{
    CheckCaptionsWhole(page, where);
    QHeaderView* header = page.vtGrid->horizontalHeader();
    if (header->sectionsClickable() && page.Spec().Commands.HeaderSort) {
        for (int c = 0; c < page.Model()->columnCount(); ++c) {
            if (page.vtGrid->isColumnHidden(c)) continue;
            ClickHeader(page, c);
            EXPECT_TRUE(header->isSortIndicatorShown()) << where;
            CheckCaptionsWhole(page, where + " sorted by " + std::to_string(c));
            ClickHeader(page, c);
            ClickHeader(page, c);
            EXPECT_FALSE(header->isSortIndicatorShown()) << where;
        }
    }
    page.SetRows({});
    CheckCaptionsWhole(page, where + " without rows");
}

class GridHeaders : public ::testing::Test, public testsupport::TreeViewWindow {
protected:
    std::set<std::string> checked; // the classes of the grid pages checked

    void SetUp() override
    {
        RegisterDocumentPages(registry);
        Open(900, 700, true);
    }
    void TearDown() override { Close(); }

    // Shows the page of every visible node below node, as the user selects them, and
    // checks each grid page shown (hosted ones too).
    void VisitNodes(TNodeTree* node, const std::string& model)
    {
        ShowEveryVisibleNode(node, [&](TNodeTree* shownNode) {
            TShownFrame* shown = doc->Frame();
            if (!shown) return;
            QWidget* widget = shown->Widget();
            QList<TGridFrame*> pages = widget->findChildren<TGridFrame*>();
            if (auto* page = qobject_cast<TGridFrame*>(widget)) pages.prepend(page);
            for (TGridFrame* page : pages) {
                checked.insert(page->metaObject()->className());
                CheckGridPage(*page, model + " / " + shownNode->Caption() + " / " + page->metaObject()->className());
            }
        });
    }
};

// Every model's document, its first device in use on DCON (so that its channel,
// aperture and scale pages and the DCON relay table show).
TEST_F(GridHeaders, EveryGridPageShowsItsCaptionsWhole)
{
    for (int code = 0; code < ModelCount; ++code) {
        const TModelEntry* entry = ModelEntry(code);
        if (!entry || !entry->Make) continue; // a model this program has no document for
        const std::string model = ModelNames[code];
        doc->CreateDocumentForModel(code, model);
        ASSERT_NE(doc->Document(), nullptr) << model;
        UseSlot(*doc->Document(), 0, kDcon, 0, 0, 1);
        doc->RefreshTree();
        VisitNodes(doc->Groups().Root, model);
    }
    // The grids the faults were seen in are among them.
    for (const char* page : {"TfrDevApperture", "TfrApperture", "TfrInternalCh", "TfrDIOChannel", "TfrScale",
                             "TfrDevChannels", "TfrKPDCON"})
        EXPECT_TRUE(checked.count(page)) << page;
}

// The device group's table too, sorted by each of its columns in turn.
TEST_F(GridHeaders, DeviceGroupTableShowsItsCaptionsWholeWhenSorted)
{
    auto* page = Select<TfrDeviceGroup>(doc->Groups().Devices);
    ASSERT_NE(page, nullptr);
    CheckCaptionsWhole(*page->Grid(), "unsorted");
    QHeaderView* header = page->Grid()->horizontalHeader();
    for (int c = 0; c < page->Model()->columnCount(); ++c) {
        page->HeaderClicked(c);
        EXPECT_TRUE(header->isSortIndicatorShown());
        CheckCaptionsWhole(*page->Grid(), "sorted by " + std::to_string(c));
        page->HeaderClicked(c);
        page->HeaderClicked(c);
    }
}

} // namespace
