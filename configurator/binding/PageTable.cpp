/*
 * Validates and expands the page tables declared in the header. CheckPageTable walks the panels,
 * then the rows, collecting names and keys in sets and stopping at the first inconsistency through
 * Refuse. PageTableControls walks the rows again to list every panel and control in creation
 * order, deriving label names through ControlKey. RowsWithRun and JoinRows assemble row vectors,
 * and KeptText gives generated rows texts that outlive them.
 */
#include "configurator/binding/PageTable.h"

#include "configurator/binding/ParamBinding.h"

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Prefixes the message with the table's page class, or with "page" when none is set, so each
// refusal says where it came from.
[[noreturn]] void Refuse(const TPageTable& table, const std::string& what)
{
    throw std::logic_error(std::string(table.Page ? table.Page : "page") + ": " + what);
}

// Linear search by name: a null name or an unknown one yields null, and with repeated names the
// first match wins.
const TPagePanel* FindPanel(const TPageTable& table, const char* name)
{
    if (!name) return nullptr;
    for (const TPagePanel& panel : table.Panels)
        if (std::string_view(panel.Name) == name) return &panel;
    return nullptr;
}

} // namespace

// Check boxes and radio groups show their caption themselves, so only other captioned kinds get a
// separate label in the grid.
bool HasCaptionLabel(const TPageRow& row)
{
    return row.Caption && row.Kind != TControlKind::CheckBox && row.Kind != TControlKind::RadioGroup;
}

// The control prefix is stripped: "edTSLink" gives "lbTSLink", and UnitLabelName below gives
// "lbTSLinkUnit".
std::string CaptionLabelName(const TPageRow& row) { return "lb" + ControlKey(row.Name); }

std::string UnitLabelName(const TPageRow& row) { return "lb" + ControlKey(row.Name) + "Unit"; }

void CheckPageTable(const TPageTable& table)
{
    // Panels and rows share one name set, so a row may not reuse a panel's name; the views point
    // into the table's own texts.
    std::set<std::string_view> names;
    std::set<std::string_view> keys;
    const auto name = [&](const char* n) {
        if (!n || !*n) Refuse(table, "a control or panel without a name");
        if (!names.insert(n).second) Refuse(table, std::string("the name \"") + n + "\" is given twice");
    };
    for (const TPagePanel& panel : table.Panels) {
        name(panel.Name);
        if (panel.Parent) {
            const TPagePanel* parent = FindPanel(table, panel.Parent);
            if (!parent || parent->Kind != TPanelKind::Row)
                Refuse(table, std::string("the panel \"") + panel.Name + "\" is not inside a row panel of the page");
        }
    }
    const TPageRow* previous = nullptr;
    for (const TPageRow& row : table.Rows) {
        name(row.Name);
        // Rows without a key are not counted, so any number of them may be left unbound.
        if (row.Key && !keys.insert(row.Key).second)
            Refuse(table, std::string("the key \"") + row.Key + "\" is bound twice");
        const TPagePanel* panel = FindPanel(table, row.Panel);
        if (row.Panel && !panel) Refuse(table, std::string("the panel \"") + row.Panel + "\" is not in the table");
        if (panel && panel->Kind == TPanelKind::Row)
            Refuse(table, std::string("\"") + row.Name + "\" sits directly in the row panel \"" + row.Panel + "\"");
        if (!panel && HasCaptionLabel(row))
            Refuse(table, std::string("\"") + row.Name + "\" has a caption but no panel");
        // Example: a captioned "edPoll" without a unit in "gbPoll", followed by a captionless
        // Beside row in "gbPoll", passes; give "edPoll" a unit, or put the Beside row first, and
        // the table is refused.
        if (row.Beside) {
            const bool place = panel && previous && !previous->Beside && previous->Panel &&
                               std::string_view(previous->Panel) == row.Panel && HasCaptionLabel(*previous) &&
                               !previous->Unit;
            if (!place)
                Refuse(table, std::string("\"") + row.Name + "\" has no captioned row without a unit before it");
            if (row.Caption) Refuse(table, std::string("\"") + row.Name + "\" sits beside a row and has a caption");
        }
        // Every row, Beside or not, becomes the previous one, so of two consecutive Beside rows
        // the second is refused.
        previous = &row;
    }
}

std::vector<TPageRow> RowsWithRun(std::span<const TPageRow> head, int first, int last,
                                  const std::function<TPageRow(int n)>& row, std::span<const TPageRow> tail)
{
    // Rows are copied by value, but their texts stay pointers, so a generated row's texts must
    // outlive the vector; KeptText provides that.
    std::vector<TPageRow> rows(head.begin(), head.end());
    // The range is inclusive and called in order, so 1..16 adds sixteen rows and first > last adds
    // none.
    for (int n = first; n <= last; ++n) rows.push_back(row(n));
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

std::vector<TPageRow> JoinRows(std::initializer_list<std::span<const TPageRow>> parts)
{
    std::vector<TPageRow> rows;
    for (const std::span<const TPageRow> part : parts) rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

const char* KeptText(std::string_view text)
{
    // Nodes of a set never move: the texts stay where they are as others join.
    static std::mutex guard;
    // The transparent comparator lets find take the view without building a string first, and the
    // mutex serializes callers.
    static std::set<std::string, std::less<>> texts;
    const std::lock_guard lock(guard);
    auto it = texts.find(text);
    if (it == texts.end()) it = texts.emplace(text).first;
    return it->c_str();
}

std::vector<TPageControlName> PageTableControls(const TPageTable& table)
{
    std::vector<TPageControlName> out;
    std::set<std::string_view> placed;
    // A panel goes before the first thing it holds, its row panel before it.
    const auto place = [&](const char* panelName, auto& self) -> void {
        const TPagePanel* panel = FindPanel(table, panelName);
        if (!panel || !placed.insert(panel->Name).second) return;
        if (panel->Parent) self(panel->Parent, self);
        out.push_back({panel->Name, panel->Parent});
    };
    for (const TPageRow& row : table.Rows) {
        place(row.Panel, place);
        // Example: a captioned row "seBuf" with a unit, in "gbBuffer" inside row panel "pnRow",
        // adds pnRow, gbBuffer, lbBuf, seBuf and lbBufUnit in that order; a panel that no row
        // reaches is never listed.
        if (HasCaptionLabel(row)) out.push_back({CaptionLabelName(row), row.Panel});
        out.push_back({row.Name, row.Panel});
        if (HasCaptionLabel(row) && row.Unit) out.push_back({UnitLabelName(row), row.Panel});
    }
    return out;
}
