/*
 * Checks PlaceEditor, which places an editor of a given width and height against a grid cell
 * within a viewport. It runs one table of cases, compares each result's four coordinates, and
 * checks the result lies inside the viewport on every axis the editor fits.
 */
#include "configurator/binding/GridSpec.h"

#include <gtest/gtest.h>

namespace {

// Where an editor larger than its cell opens, in a viewport of 600 × 400 at the origin
// unless a case gives its own.
struct TPlacementCase {
    const char* Name;
    TPixelRect Cell;
    int Width, Height;
    TPixelRect Expected;
    TPixelRect Viewport = {0, 0, 600, 400};
};

// An editor that fits below starts at the cell's top; otherwise it ends at the cell's bottom, as
// in 370 + 20 − 180 = 210, and leftwards 500 + 80 − 300 = 280. The result is then pulled back
// inside the viewport, as a cut row's 410 − 180 = 230 becomes 400 − 180 = 220.
const TPlacementCase kPlacementCases[] = {
    {"fits below and to the right", {10, 40, 100, 20}, 300, 180, {10, 40, 300, 180}},
    {"reaches the bottom edge exactly", {10, 220, 100, 20}, 300, 180, {10, 220, 300, 180}},
    {"last row opens above", {10, 370, 100, 20}, 300, 180, {10, 210, 300, 180}},
    {"row cut by the bottom edge opens above, within the viewport", {10, 390, 100, 20}, 300, 180, {10, 220, 300, 180}},
    {"last column opens leftwards", {500, 40, 80, 20}, 300, 20, {280, 40, 300, 20}},
    {"bottom-right corner opens above and leftwards", {500, 370, 80, 20}, 300, 180, {280, 210, 300, 180}},
    {"column cut by the right edge stays within it", {550, 40, 100, 20}, 300, 20, {300, 40, 300, 20}},
    {"column scrolled past the left edge starts at it", {-50, 40, 100, 20}, 200, 20, {0, 40, 200, 20}},
    {"no room below nor above: opens above from the viewport's top", {10, 100, 100, 20}, 300, 150, {10, 0, 300, 150},
     {0, 0, 600, 200}},
    {"taller than the viewport keeps its top", {10, 40, 100, 20}, 300, 500, {10, 0, 300, 500}},
    {"wider than the viewport keeps its left edge", {500, 40, 80, 20}, 700, 20, {0, 40, 700, 20}},
    {"viewport away from the origin", {120, 330, 60, 20}, 200, 100, {120, 250, 200, 100}, {100, 50, 400, 300}},
    {"viewport away from the origin, right edge", {420, 60, 60, 20}, 200, 100, {280, 60, 200, 100},
     {100, 50, 400, 300}},
};

} // namespace

TEST(EditorPlacement, OpensBelowOrAboveAndStaysInTheViewport)
{
    for (const TPlacementCase& c : kPlacementCases) {
        // All cases share one test, so every failure is labelled with its case's name.
        SCOPED_TRACE(c.Name);
        const TPixelRect placed = PlaceEditor(c.Cell, c.Width, c.Height, c.Viewport);
        EXPECT_EQ(placed.Left, c.Expected.Left);
        EXPECT_EQ(placed.Top, c.Expected.Top);
        EXPECT_EQ(placed.Width, c.Expected.Width);
        EXPECT_EQ(placed.Height, c.Expected.Height);
        // Whatever fits in the viewport lies wholly within it.
        if (c.Width <= c.Viewport.Width) {
            // Only checked where the editor fits, since a larger one cannot meet both edges; such
            // cases keep the viewport's left or top instead.
            EXPECT_GE(placed.Left, c.Viewport.Left);
            EXPECT_LE(placed.Right(), c.Viewport.Right());
        }
        if (c.Height <= c.Viewport.Height) {
            EXPECT_GE(placed.Top, c.Viewport.Top);
            EXPECT_LE(placed.Bottom(), c.Viewport.Bottom());
        }
    }
}
