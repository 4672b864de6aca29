/*
 * Tests the tables that describe a configurator page. CheckPageTable must refuse each malformed
 * table with a logic_error naming the table and the fault. PageTableControls must list what a
 * table builds, in layout order, with each control's holding panel. KeptText must return one
 * lasting copy per distinct text.
 */
#include "configurator/binding/PageTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using K = TControlKind;

// Gives the check's refusal text, or an empty string when the table passes, so an empty expected
// refusal means acceptance; other exception types escape and fail the test.
std::string Refusal(const TPageTable& table)
{
    try {
        CheckPageTable(table);
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "";
}

TEST(PageTable, RefusesTablesThatCannotBeBuilt)
{
    // Each case takes the first `panels` of these; only with all four does gbInGroup, a group
    // whose parent is a group rather than a row panel, join the table.
    const TPagePanel panels[] = {
        {.Name = "gbOne", .Kind = TPanelKind::Group},
        {.Name = "paRow", .Kind = TPanelKind::Row},
        {.Name = "gbInRow", .Kind = TPanelKind::Group, .Parent = "paRow"},
        {.Name = "gbInGroup", .Kind = TPanelKind::Group, .Parent = "gbOne"},
    };
    // A valid row the cases build on: keyed, named, captioned and in an existing group.
    const TPageRow sound = {.Panel = "gbOne", .Name = "edA", .Kind = K::SpinEdit, .Key = "001", .Caption = "А"};
    struct Case {
        const char* name;
        std::vector<TPageRow> rows;
        size_t panels; // how many of the panels the table has
        const char* refusal;
    };
    // Rows without keys are not counted as duplicate keys. A Beside row must follow a captioned,
    // unit-less, non-beside row in the same panel, and must have no caption itself.
    const Case cases[] = {
        {"sound", {sound, {.Panel = "gbInRow", .Name = "chB", .Kind = K::CheckBox, .Key = "002", .Caption = "Б"}}, 3,
         ""},
        {"key twice", {sound, {.Panel = nullptr, .Name = "chB", .Kind = K::CheckBox, .Key = "001"}}, 3,
         "T: the key \"001\" is bound twice"},
        {"name twice", {sound, {.Panel = nullptr, .Name = "edA", .Kind = K::CheckBox, .Key = "002"}}, 3,
         "T: the name \"edA\" is given twice"},
        {"rows without keys may repeat none", {sound, {.Panel = nullptr, .Name = "chC", .Kind = K::CheckBox, .Key = nullptr},
                                               {.Panel = nullptr, .Name = "chD", .Kind = K::CheckBox, .Key = nullptr}}, 3, ""},
        {"unknown panel", {{.Panel = "gbNone", .Name = "edA", .Kind = K::SpinEdit, .Key = "001"}}, 3,
         "T: the panel \"gbNone\" is not in the table"},
        {"row in a row panel", {{.Panel = "paRow", .Name = "chA", .Kind = K::CheckBox, .Key = "001"}}, 3,
         "T: \"chA\" sits directly in the row panel \"paRow\""},
        {"caption without panel", {{.Panel = nullptr, .Name = "edA", .Kind = K::SpinEdit, .Key = nullptr, .Caption = "А"}}, 3,
         "T: \"edA\" has a caption but no panel"},
        {"panel in a group", {sound}, 4, "T: the panel \"gbInGroup\" is not inside a row panel of the page"},
        {"beside a captioned row", {sound, {.Panel = "gbOne", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Beside = true}},
         3, ""},
        {"beside nothing", {{.Panel = "gbOne", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Beside = true}}, 3,
         "T: \"cbU\" has no captioned row without a unit before it"},
        {"beside a row with a unit",
         {{.Panel = "gbOne", .Name = "edA", .Kind = K::SpinEdit, .Key = "001", .Caption = "А", .Unit = "мс"},
          {.Panel = "gbOne", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Beside = true}}, 3,
         "T: \"cbU\" has no captioned row without a unit before it"},
        {"beside a row of another panel",
         {sound, {.Panel = "gbInRow", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Beside = true}}, 3,
         "T: \"cbU\" has no captioned row without a unit before it"},
        {"beside a row beside another",
         {sound, {.Panel = "gbOne", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Beside = true},
          {.Panel = "gbOne", .Name = "cbV", .Kind = K::ComboBox, .Key = "003", .Beside = true}}, 3,
         "T: \"cbV\" has no captioned row without a unit before it"},
        {"beside with a caption",
         {sound, {.Panel = "gbOne", .Name = "cbU", .Kind = K::ComboBox, .Key = "002", .Caption = "Ед.", .Beside = true}}, 3,
         "T: \"cbU\" sits beside a row and has a caption"},
    };
    for (const Case& c : cases) {
        // Only the span's length changes per case.
        const TPageTable table{"T", std::span(panels, c.panels), c.rows};
        EXPECT_EQ(Refusal(table), c.refusal) << c.name;
    }
}

// What a table makes, in layout order, with the panel that holds each.
TEST(PageTable, ControlsInLayoutOrder)
{
    const TPagePanel panels[] = {
        {.Name = "paRow", .Kind = TPanelKind::Row},
        {.Name = "gbLeft", .Kind = TPanelKind::Group, .Title = "Слева", .Parent = "paRow"},
    };
    const TPageRow rows[] = {
        {.Panel = nullptr, .Name = "chTop", .Kind = K::CheckBox, .Key = "001", .Caption = "Сверху"},
        {.Panel = "gbLeft", .Name = "edTime", .Kind = K::SpinEdit, .Key = "002", .Caption = "Время", .Unit = "мс"},
        {.Panel = "gbLeft", .Name = "cb003", .Kind = K::ComboBox, .Key = "003"},
    };
    std::vector<std::string> made;
    // A top-level control has a null Group, shown as nothing after the at sign.
    for (const TPageControlName& c : PageTableControls({"T", panels, rows}))
        made.push_back(c.Name + "@" + (c.Group ? c.Group : ""));
    // Each panel comes just before the first row it holds, parent before child. The captioned edit
    // gets a label before it and a unit label after, named from "Time"; the uncaptioned combo
    // stands alone.
    EXPECT_EQ(made, (std::vector<std::string>{"chTop@", "paRow@", "gbLeft@paRow", "lbTime@gbLeft", "edTime@gbLeft",
                                              "lbTimeUnit@gbLeft", "cb003@gbLeft"}));
}

TEST(PageTable, KeptTextsStayAndAreKeptOnce)
{
    std::string made = "ed" + std::to_string(109);
    // The kept text must outlive changes to its source, equal texts must share one pointer, and
    // different texts must not.
    const char* kept = KeptText(made);
    made = "changed";
    EXPECT_STREQ(kept, "ed109");
    EXPECT_EQ(KeptText("ed109"), kept);
    EXPECT_NE(KeptText("ed110"), kept);
}

} // namespace
