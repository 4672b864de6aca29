/*
 * Implements the grid spec's helpers: column field references resolve to a row's field, and cell
 * texts, looks and editors derive from column rules, with a row's own editor hook taking
 * precedence. It also places an oversized editor inside the viewport, cycles header sort states
 * and orders texts and pick lists by the user's collation. Every write passes through
 * ValidateCell, which turns a refusal or any exception from the page's hook into the grid's
 * exception before StoreFieldValue or ResetDefaults touches the field. Column lookups give nothing
 * outside the column range, so -1 for no focused column is harmless.
 */
#include "configurator/binding/GridSpec.h"

#include "platform/Exceptions.h"
#include "platform/WideCase.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <utility>

const char* const GridHelpLines[7] = {
    "F2, Enter - редактирование выбранной ячейки",
    "Alt + Up - предыдущей ячейке присвоить значение выбранной ячейки",
    "Alt + Down - следующей ячейке присвоить значение выбранной ячейки",
    "Alt+A+Up или Alt+A+Down - распространить значение выбранной ячейки с инкрементом",
    "Alt+D+Up или Alt+D+Down - распространить значение выбранной ячейки с декрементом",
    "Delete - сбросить поле в значение по умолчанию",
    "Alt+Delete - сбросить строку в значение по умолчанию",
};

std::vector<TGridRow> RecordRows(int count, const std::function<TFieldLst*(int index)>& recordAt)
{
    std::vector<TGridRow> rows;
    // A negative count is clamped to 0 here, because casting it to size_t would ask for an
    // enormous reserve.
    rows.reserve(static_cast<size_t>(std::max(count, 0)));
    // Kind 0 marks a plain record row, and the shown number is one-based: the record at index 0
    // shows 1.
    for (int i = 0; i < count; ++i) rows.push_back({recordAt(i), 0, i + 1});
    return rows;
}

TFieldRef TFieldRef::ByIndex(int index)
{
    TFieldRef ref;
    ref.kind_ = Kind::Index;
    ref.index_ = index;
    return ref;
}

TFieldRef TFieldRef::ByKey(std::string key)
{
    TFieldRef ref;
    ref.kind_ = Kind::Key;
    ref.key_ = std::move(key);
    return ref;
}

TFieldRef TFieldRef::Of(std::function<TField*(const TGridRow& row)> pick)
{
    TFieldRef ref;
    // An empty pick leaves the reference unbound, so operator bool is false and Resolve returns
    // null instead of calling an empty function.
    if (!pick) return ref;
    ref.kind_ = Kind::Pick;
    ref.pick_ = std::move(pick);
    return ref;
}

TField* TFieldRef::Resolve(const TGridRow& row) const
{
    switch (kind_) {
    case Kind::None: return nullptr;
    // The dynamic_cast yields null for a node at that position that is no TField, so callers need
    // only test for null.
    case Kind::Index: return row.Record ? dynamic_cast<TField*>(row.Record->FieldByIndex(index_)) : nullptr;
    case Kind::Key: return row.Record ? dynamic_cast<TField*>(row.Record->FindField(key_)) : nullptr;
    case Kind::Pick: return pick_(row);
    }
    return nullptr;
}

TCtrlStepRule CappedStep(int64_t cap)
{
    return [cap](const TGridRow&, int64_t value, bool up) -> std::optional<int64_t> {
        // With cap 10, 9 steps up to 10, 10 up gives none, and 0 down gives none; a value above
        // the cap can still step down.
        if (up) return value < cap ? std::optional<int64_t>(value + 1) : std::nullopt;
        return value > 0 ? std::optional<int64_t>(value - 1) : std::nullopt;
    };
}

TCtrlStepRule CappedStep(std::function<int64_t()> cap)
{
    return [cap = std::move(cap)](const TGridRow& row, int64_t value, bool up) {
        // The cap is read again on every step, so a count that changed since the page opened
        // applies at once.
        return CappedStep(cap())(row, value, up);
    };
}

namespace {

// The start of an editor's span along one axis: from the cell's start, else back from
// the cell's end, then moved into the viewport's span (its start first).
int PlaceSpan(int cellStart, int cellEnd, int size, int viewStart, int viewEnd)
{
    int start = cellStart;
    // The span is flipped to end at the cell's end when it would pass the viewport's end. For
    // example, cell 100..120, size 50 and viewport 0..130 give 70.
    if (start + size > viewEnd) start = cellEnd - size;
    start = std::min(start, viewEnd - size);
    // The viewport's start is applied last, so it wins: size 200 in a viewport of 0..130 gives 0.
    return std::max(start, viewStart);
}

} // namespace

TPixelRect PlaceEditor(const TPixelRect& cell, int width, int height, const TPixelRect& viewport)
{
    return {PlaceSpan(cell.Left, cell.Right(), width, viewport.Left, viewport.Right()),
            PlaceSpan(cell.Top, cell.Bottom(), height, viewport.Top, viewport.Bottom()), width, height};
}

TSortState NextSortState(const TSortState& state, int column)
{
    // Only a repeat click on the column already sorted advances the cycle: ascending, then
    // descending, then unsorted.
    if (state.Column == column && state.Direction != TSortDirection::None) {
        if (state.Direction == TSortDirection::Ascending) return {column, TSortDirection::Descending};
        return {};
    }
    return {column, TSortDirection::Ascending};
}

namespace {

// The user's locale, or the classic one when the environment names none that exists.
const std::locale& UserLocale()
{
    // std::locale("") throws when the environment names an unknown locale. The static is built
    // once, so the fallback is decided on the first comparison.
    static const std::locale locale = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return locale;
}

} // namespace

int CompareCellTexts(std::string_view a, std::string_view b)
{
    const auto& collate = std::use_facet<std::collate<char>>(UserLocale());
    const int byLocale = collate.compare(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
    // Ties left by the locale are broken by bytes, and the result is normalised to -1, 0 or 1.
    if (byLocale != 0) return byLocale;
    const int byBytes = a.compare(b);
    return byBytes < 0 ? -1 : byBytes > 0 ? 1 : 0;
}

int PickIndexOf(const TPickList& items, int64_t value)
{
    // When several items carry the same value, the first one wins.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].second == value) return static_cast<int>(i);
    return -1;
}

void SortPickList(TPickList& items)
{
    std::vector<std::pair<std::string, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) keys.emplace_back(platform::LowerCaseUtf8(items[i].first), i);
    // By the user's collation of the lowered texts; texts equal but for their case in
    // list order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        // Keys that are equal after lowering are never "less", so stable_sort keeps their list
        // order.
        if (a.first == b.first) return false;
        return CompareCellTexts(a.first, b.first) < 0;
    });
    TPickList sorted;
    sorted.reserve(items.size());
    // Items are moved out by their original index, then the whole list is replaced.
    for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
    items = std::move(sorted);
}

namespace {

const TGridColumn* ColumnOf(const TGridSpec& spec, int column)
{
    if (column < 0 || column >= spec.ColumnCount()) return nullptr;
    return &spec.Columns[static_cast<size_t>(column)];
}

} // namespace

TField* EditField(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    return c ? c->EditField.Resolve(row) : nullptr;
}

TField* CommandField(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    return c ? c->CommandField.Resolve(row) : nullptr;
}

TField* ShownField(const TGridSpec& spec, const TGridRow& row, int column)
{
    if (TField* field = EditField(spec, row, column)) return field;
    return CommandField(spec, row, column);
}

std::string CellText(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    if (!c) return {};
    // The column's text rule wins over the field's value even when a field is bound.
    if (c->Text) return c->Text(row);
    const TField* field = ShownField(spec, row, column);
    return field ? field->GetValue().ToString() : std::string();
}

std::string CellStaticText(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    return c && c->StaticText ? c->StaticText(row) : std::string();
}

std::string CellWidthText(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    if (c && c->WidthText) return c->WidthText(row);
    // The default width text is the static text followed by the text, as the cell paints them.
    return CellStaticText(spec, row, column) + CellText(spec, row, column);
}

TCellLook CellLook(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TGridColumn* c = ColumnOf(spec, column);
    return c && c->Look ? c->Look(row) : TCellLook{};
}

const TEditorSpec& CellEditor(const TGridSpec& spec, const TGridRow& row, int column)
{
    static const TEditorSpec none;
    const TGridColumn* c = ColumnOf(spec, column);
    if (!c) return none;
    if (spec.Hooks.EditorOf) {
        // A null result from EditorOf falls back to the column's editor.
        if (const TEditorSpec* own = spec.Hooks.EditorOf(row, column)) return *own;
    }
    return c->Editor;
}

bool CellEditable(const TGridSpec& spec, const TGridRow& row, int column)
{
    const TEditorSpec& editor = CellEditor(spec, row, column);
    if (editor.Kind == TEditorKind::None) return false;
    // A Custom editor needs no edit field; every other kind is editable only with one.
    return editor.Kind == TEditorKind::Custom || EditField(spec, row, column) != nullptr;
}

int64_t EditorMaximum(const TEditorSpec& editor, const TGridRow& row, const TField* field)
{
    // The precedence is MaximumOf, then the field's MaxValue when LimitsFromField is set and a
    // field exists, then the written Maximum.
    if (editor.MaximumOf) return editor.MaximumOf(row);
    if (editor.LimitsFromField && field) return field->MaxValue;
    return editor.Maximum;
}

Variant WholeValue(int64_t value)
{
    // The range is checked before narrowing, so 2147483648 raises instead of wrapping.
    if (value > std::numeric_limits<int32_t>::max()) throw platform::Exception("Больше максимума");
    if (value < std::numeric_limits<int32_t>::min()) throw platform::Exception("Меньше минимума");
    return Variant(static_cast<int32_t>(value));
}

namespace {

// The grid's cell validation; raises the grid's exception on a refusal.
void ValidateCell(const TGridSpec& spec, const TGridRow& row, int column, TField& field, const Variant& value,
                  TBoundControl& sender)
{
    // Without a validation hook, every value is accepted.
    if (!spec.Hooks.OnValidateCell) return;
    bool accept = true;
    try {
        spec.Hooks.OnValidateCell(sender, column, row, field, value, accept);
    } catch (...) {
        // Any exception, not only std::exception, counts as a refusal and is replaced by the
        // grid's own exception.
        accept = false;
    }
    if (accept) return;
    // OnCellRejected may raise its own exception; if it returns, the generic one is raised.
    if (spec.Hooks.OnCellRejected) spec.Hooks.OnCellRejected(column);
    throw platform::Exception("Не допустимое значение");
}

} // namespace

void StoreCell(const TGridSpec& spec, const TGridRow& row, int column, TField& field, const Variant& value,
               TBoundControl& sender)
{
    // The veto always answers true, so a refusal can only leave by the exception ValidateCell
    // throws.
    const auto veto = [&] {
        ValidateCell(spec, row, column, field, value, sender);
        return true;
    };
    StoreFieldValue(field, value, veto, TLimitCheck::BeforeStore);
}

void ResetCell(const TGridSpec& spec, const TGridRow& row, int column, TField& field, TBoundControl& sender)
{
    // Validating the default first means a refused default raises before ResetDefaults, leaving
    // the field unchanged.
    ValidateCell(spec, row, column, field, field.DefaultValue, sender);
    field.ResetDefaults();
}
