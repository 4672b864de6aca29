/*
 * Grid specs for two grids: a device's aperture references and the document's aperture list. In
 * the first grid, a row's aperture field holds a 1-based position in the document's aperture list;
 * 0 or an out-of-range number shows kNone. Its combo lists each distinct nonzero aperture value
 * under the first number that carries it, so AperturePreselect falls back to matching by text. A
 * Ctrl click on the aperture column posts a jump to that aperture. The list grid shows each
 * aperture's number and its value to four decimals, with most grid commands switched off.
 */
#include "configurator/rules/ApertureGridRules.h"

#include "configurator/binding/GridController.h"
#include "model/uZumo2.h"

#include <algorithm>

const char* const DevApertureHelpLine = "Ctrl + щелчок по ячейке апертуры - переход к апертуре";

namespace {

constexpr TRgb kSilver{192, 192, 192};
constexpr const char* kNone = "нет";

// A row's field at a position, as a whole number; none without one.
std::optional<int64_t> NumberAt(const TGridRow& row, int index)
{
    // Gives none for a row without a record, a missing index, or an entry that is not a TField.
    const auto* field = row.Record ? dynamic_cast<const TField*>(row.Record->FieldByIndex(index)) : nullptr;
    if (!field) return std::nullopt;
    return field->GetValue().ToInt64();
}

// An aperture's value.
double ApertureValue(const TAppertureTIT& aperture)
{
    const auto* field = aperture.Find<TField>("0001");
    // A missing value field reads as 0, which ApertureItems leaves out of the list.
    return field ? field->GetValue().ToDouble() : 0.0;
}

// The cell text, the combo items and the preselect all use this format, so their texts compare
// equal.
std::string ApertureText(double value) { return FormatFixed(value, 4); }

} // namespace

std::string ApertureReferenceText(const TZumo2Doc& document, int64_t number)
{
    // For example, with two apertures, both 0 and 3 give kNone.
    if (number < 1 || number > document.ApertureCount()) return kNone;
    return ApertureText(ApertureValue(*document.ApertureByIndex(static_cast<int>(number - 1))));
}

TPickList ApertureItems(const TZumo2Doc& document)
{
    // The first item, kNone, carries 0, the number that means no aperture.
    TPickList items{{kNone, 0}};
    for (int i = 0; i < document.ApertureCount(); ++i) {
        const double value = ApertureValue(*document.ApertureByIndex(i));
        if (value == 0) continue;
        std::string text = ApertureText(value);
        // Texts are compared after formatting: if apertures 1 and 3 both show the same text, only
        // number 1 is listed.
        const bool listed =
            std::any_of(items.begin(), items.end(), [&text](const auto& item) { return item.first == text; });
        if (!listed) items.emplace_back(std::move(text), i + 1);
    }
    return items;
}

int AperturePreselect(const TPickList& items, int64_t number, const std::string& cellText)
{
    if (items.empty()) return -1;
    // The item carrying the row's number wins; if the row refers to aperture 3, which was left out
    // as a duplicate of aperture 1, the text match finds aperture 1's item.
    if (const int carrying = PickIndexOf(items, number); carrying >= 0) return carrying;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first == cellText) return static_cast<int>(i);
    // With neither a number nor a text match, the first item is chosen.
    return 0;
}

TAppertureTIT* ApertureJumpTarget(const TZumo2Doc& document, const TGridRow& row, int column)
{
    // Only the aperture column jumps.
    if (column != dacAperture) return nullptr;
    const std::optional<int64_t> number = NumberAt(row, dacAperture);
    // The same 1..count range as ApertureReferenceText, so the jump target is exactly the aperture
    // the cell names.
    if (!number || *number < 1 || *number > document.ApertureCount()) return nullptr;
    return document.ApertureByIndex(static_cast<int>(*number - 1));
}

TGridSpec DevApertureGridSpec(const TZumo2Doc& document)
{
    const TZumo2Doc* doc = &document;
    const auto bound = [](int index) { return TFieldRef::ByIndex(index); };
    // The count is read on each call, so the caps follow the document's current number of
    // apertures.
    const auto apertureCount = [doc] { return static_cast<int64_t>(doc->ApertureCount()); };
    // The whole row is silver while its count is 0.
    const TCellLookRule silverWhenEmpty = [](const TGridRow& row) {
        TCellLook look;
        // This compares an optional: a row without a count field holds none, not 0, and so is not
        // greyed.
        if (NumberAt(row, dacCount) == 0) look.Text = kSilver;
        return look;
    };

    TGridSpec spec;
    spec.Columns = {
        {.Caption = "ВАК", .Align = TCellAlign::Center, .MinWidth = 70, .EditField = bound(0), .CommandField = bound(0),
         .Look = silverWhenEmpty, .Editor = {.Kind = TEditorKind::Spin, .Maximum = 2147483647},
         .CtrlStep = CappedStep(16777215), .Fills = true, .DigitEdits = true},
        {.Caption = "Кол-во", .Align = TCellAlign::Center, .MinWidth = 50, .EditField = bound(1),
         .CommandField = bound(1), .Look = silverWhenEmpty, .Editor = {.Kind = TEditorKind::Spin, .Maximum = 65535},
         .CtrlStep = CappedStep(65535), .Fills = true, .DigitEdits = true},
        {.Caption = "Аппертура", .Align = TCellAlign::Center, .MinWidth = 60, .EditField = bound(2),
         .CommandField = bound(2),
         .Text = [doc](const TGridRow& row) { return ApertureReferenceText(*doc, NumberAt(row, dacAperture).value_or(0)); },
         .Look = silverWhenEmpty,
         .Editor = {.Kind = TEditorKind::Combo,
                    .Items = [doc](const TGridRow&) { return ApertureItems(*doc); },
                    .Sorted = true,
                    .Preselect =
                        [doc](const TGridRow& row, const TPickList& items) {
                            // A row without the field is treated as number 0, that is, as kNone.
                            const int64_t number = NumberAt(row, dacAperture).value_or(0);
                            return AperturePreselect(items, number, ApertureReferenceText(*doc, number));
                        },
                    .Width = TEditorWidth::WidestItem,
                    .WidthPad = 40},
         .CtrlStep = CappedStep(apertureCount), .Fills = true},
        // A second view of the aperture's number: edited here, commanded in the column
        // before.
        {.Caption = "№ шаблона", .Align = TCellAlign::Center, .MinWidth = 80, .EditField = bound(2),
         .Look = silverWhenEmpty,
         .Editor = {.Kind = TEditorKind::Spin, .MaximumOf = [apertureCount](const TGridRow&) { return apertureCount(); }}},
    };
    // A single click starts editing the cell.
    spec.Commands.ClickEdits = TEditClick::Single;
    spec.Hooks.OnCtrlClick = [doc](const TGridRow& row, int column) {
        // The jump is posted only when the cell names an existing aperture.
        if (TAppertureTIT* target = ApertureJumpTarget(*doc, row, column)) PostRecordJump(target);
    };
    spec.HelpExtra = DevApertureHelpLine;
    spec.FitAfterEdit = true;
    return spec;
}

TGridSpec ApertureGridSpec()
{
    TGridSpec spec;
    // The first column shows the row's Number rather than a field, and it has no edit field.
    spec.Columns = {
        {.Caption = "№ Шаблона", .Align = TCellAlign::Center, .MinWidth = 75,
         .Text = [](const TGridRow& row) { return std::to_string(row.Number); },
         .Look = [](const TGridRow&) { return TCellLook{.Background = TCellBackground::ButtonFace}; },
         .DigitEdits = true},
        {.Caption = "Апертура", .Width = 70, .EditField = TFieldRef::ByIndex(0), .CommandField = TFieldRef::ByIndex(0),
         .Text =
             [](const TGridRow& row) {
                 // A row without a value field shows an empty cell.
                 const auto* field = row.Record ? dynamic_cast<const TField*>(row.Record->FieldByIndex(0)) : nullptr;
                 return field ? ApertureText(field->GetValue().ToDouble()) : std::string();
             },
         .Editor = {.Kind = TEditorKind::FloatSpin, .Decimals = 4}, .Fills = true, .DigitEdits = true},
    };
    TGridCommands& commands = spec.Commands;
    // Navigation, Alt copy, Ctrl steps and reset are all switched off for the aperture list.
    commands.LeftRight = false;
    commands.UpDown = false;
    commands.AltCopy = false;
    commands.CtrlSteps = false;
    commands.Reset = false;
    spec.Help = TGridHelp::None;
    spec.FitAfterEdit = true;
    return spec;
}
