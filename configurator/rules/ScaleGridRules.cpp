/*
 * Builds the two scale grids: the conversion grid (ScaleGridSpec), with a factor, an offset and an
 * optional description per conversion, and the device scale grid (DevScaleGridSpec). Each device
 * scale row refers to a conversion by its one-based number in field "0003". ReferencedConversion
 * turns that number into the document's conversion or null, and the formula text, the combo items,
 * their preselection and the description all go through it. DevScaleGridSpec's lambdas hold a
 * pointer to the document, so the document must outlive the spec. The scale calculator turns two
 * input/output pairs into a factor and an offset and stores them through StoreCell.
 */
#include "configurator/rules/ScaleGridRules.h"

#include "configurator/binding/GridController.h"
#include "model/uZumo2.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <algorithm>

// Raised by the conversion grid's OnCellRejected when a description containing a TAB, CR or LF is
// refused.
const char* const ScaleDescriptionRefusal = "Описание не может содержать табуляцию и перевод строки";
const char* const DevScaleHelpLine = "Ctrl + щелчок по ячейке преобразования - переход к преобразованию";

namespace {

// The text for no conversion; it also heads both device scale combos, carrying value 0.
const char* const kNone = "нет";

// A field's value as a number; 0 for one that reads as none.
double FieldNumber(const TFieldLst& record, const char* key)
{
    const auto* field = record.Find<TField>(key);
    if (!field) return 0;
    try {
        return field->GetValue().ToDouble();
    } catch (const platform::EConvertError&) {
        return 0;
    }
}

// The conversion number a device scale row holds; 0 without one.
int64_t RowConversion(const TGridRow& row)
{
    if (!row.Record) return 0;
    const auto* field = row.Record->Find<TField>("0003");
    if (!field) return 0;
    try {
        return field->GetValue().ToInt64();
    } catch (const platform::EConvertError&) {
        return 0;
    }
}

std::string WithoutFirstBlank(std::string text)
{
    // Example: "X*<k> +<b> " becomes "X*<k>+<b> ", while "нет" has no blank and is returned
    // unchanged.
    if (const size_t blank = text.find(' '); blank != std::string::npos) text.erase(blank, 1);
    return text;
}

// Exact text match; the first matching index, or -1.
int IndexOfText(const TPickList& items, const std::string& text)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first == text) return static_cast<int>(i);
    return -1;
}

} // namespace

// Keeps at most four digits after the point, drops trailing zeros and keeps any exponent. For
// example, "2.50000" gives "2.5", and "1.234567E+05" gives "1.2345E+05".
std::string ShortNumberText(const std::string& text)
{
    const size_t point = text.find('.');
    // Only '.' is looked for, so a text without it, such as an integer, is returned as it is.
    if (point == std::string::npos) return text;
    size_t exponent = text.find_first_of("Ee", point);
    if (exponent == std::string::npos) exponent = text.size();
    // The digits are cut, not rounded: "3.14159" keeps "3.1415".
    std::string mantissa = text.substr(0, std::min(exponent, point + 1 + 4));
    while (mantissa.size() > point + 1 && mantissa.back() == '0') mantissa.pop_back();
    return mantissa + text.substr(exponent);
}

std::string ScaleFormulaText(double k, double b)
{
    // The text has the shape "X*<k> +<b> " for a positive b, "X*<k> <b> " for a negative one,
    // whose sign comes from its own text, and "X*<k> " for zero. The trailing blank is part of the
    // cell text.
    std::string text = "X*" + FormatFixed(k, 4) + " ";
    if (b > 0)
        text += "+" + FormatFixed(b, 4) + " ";
    else if (b < 0)
        text += FormatFixed(b, 4) + " ";
    return text;
}

TScaleTIT* ReferencedConversion(const TZumo2Doc& doc, int64_t n)
{
    // n is one-based; 0, negatives and numbers above the count give null.
    if (n < 1 || n > doc.ScaleCount()) return nullptr;
    return doc.ScaleByIndex(static_cast<int>(n - 1));
}

std::string ConversionFormula(const TZumo2Doc& doc, int64_t n)
{
    const TScaleTIT* scale = ReferencedConversion(doc, n);
    if (!scale) return kNone;
    return ScaleFormulaText(FieldNumber(*scale, "0001"), FieldNumber(*scale, "0002"));
}

// The blank after the factor is removed, so combo item texts differ from the cell texts
// ScaleFormulaText gives.
std::string ConversionFormulaItem(const TZumo2Doc& doc, int64_t n) { return WithoutFirstBlank(ConversionFormula(doc, n)); }

std::string DevScaleDescription(const TZumo2Doc& doc, const TGridRow& row)
{
    static const std::string none = "нет описания";
    const int64_t n = RowConversion(row);
    const auto* descr = row.Record ? row.Record->Find<TLookupProxyField>("descr") : nullptr;
    // A row without a "descr" field, or whose number names no conversion, shows the placeholder
    // even if the lookup holds text.
    if (!descr || !ReferencedConversion(doc, n)) return none;
    try {
        const std::string text = descr->LookupText(-1);
        return text.empty() ? none : text;
    } catch (const platform::Exception&) {
        return none; // a number beyond the description table
    }
}

TPickList FormulaItems(const TZumo2Doc& doc)
{
    TPickList items;
    items.reserve(static_cast<size_t>(doc.ScaleCount()) + 1);
    // "нет" comes first with value 0, so number 0 always finds an item.
    items.emplace_back(kNone, 0);
    for (int i = 1; i <= doc.ScaleCount(); ++i) {
        std::string text = ConversionFormulaItem(doc, i);
        // A conversion whose text equals an earlier item's is left out. Two conversions with the
        // same factor and offset therefore share the item carrying the lower number.
        if (IndexOfText(items, text) < 0) items.emplace_back(std::move(text), i);
    }
    return items;
}

int FormulaPreselect(const TZumo2Doc& doc, int64_t n, const TPickList& items)
{
    // Tries the item carrying n, then an item with the same text, so a conversion left out as a
    // duplicate selects its twin, then the first item. For n 99 beyond the count, the text is
    // "нет", which matches item 0.
    if (const int carrying = PickIndexOf(items, n); carrying >= 0) return carrying;
    if (const int same = IndexOfText(items, ConversionFormulaItem(doc, n)); same >= 0) return same;
    return items.empty() ? -1 : 0;
}

TPickList DescriptionItems(const TLookupProxyField& descr)
{
    TPickList items;
    // Empty texts get a placeholder from their position before sorting; the third entry, if empty,
    // becomes "Шаблон 03".
    descr.FillLookupList(items, 1);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].first.empty()) items[i].first = platform::Format("Шаблон %.2d", static_cast<int>(i) + 1);
    SortPickList(items);
    // Inserted after sorting, so "нет" stays on top whatever the sort order.
    items.insert(items.begin(), {kNone, 0});
    return items;
}

int DescriptionPreselect(const TZumo2Doc& doc, int64_t n, const TPickList& items)
{
    // The "нет" item is chosen when n names no conversion, and also when no item carries n.
    const int none = PickIndexOf(items, 0);
    if (!ReferencedConversion(doc, n)) return none;
    const int carrying = PickIndexOf(items, n);
    return carrying >= 0 ? carrying : none;
}

TGridSpec ScaleGridSpec(bool descriptions)
{
    TGridSpec spec;
    TEditorSpec number;
    number.Kind = TEditorKind::Custom;
    TEditorSpec floating;
    floating.Kind = TEditorKind::FloatSpin;
    floating.Decimals = 4;
    TEditorSpec text;
    text.Kind = TEditorKind::Text;
    // Shortening is for display only; the editor works on the field's full value.
    const auto shortened = [](const char* key) {
        return [key](const TGridRow& row) {
            const auto* field = row.Record ? row.Record->Find<TField>(key) : nullptr;
            return field ? ShortNumberText(field->GetValue().ToString()) : std::string();
        };
    };
    spec.Columns = {
        {.Caption = "№ Преобразования",
         .MinWidth = 115,
         .Text = [](const TGridRow& row) { return std::to_string(row.Number); },
         .Look = [](const TGridRow&) { return TCellLook{.Background = TCellBackground::ButtonFace}; },
         .Editor = number},
        {.Caption = "Коэффициент",
         .MinWidth = 100,
         .EditField = TFieldRef::ByKey("0001"),
         .Text = shortened("0001"),
         .Editor = floating,
         .DigitEdits = true},
        {.Caption = "Смещение",
         .MinWidth = 100,
         .EditField = TFieldRef::ByKey("0002"),
         .Text = shortened("0002"),
         .Editor = floating,
         .DigitEdits = true},
        {.Caption = "Описание",
         .Width = 400,
         .Hidden = !descriptions,
         .EditField = TFieldRef::ByKey("descr"),
         .Text =
             [](const TGridRow& row) {
                 const auto* field = row.Record ? row.Record->Find<TField>("descr") : nullptr;
                 const std::string value = field ? field->GetValue().ToString() : std::string();
                 // An empty description shows a placeholder; the field itself stays empty.
                 return value.empty() ? std::string("Нет описания") : value;
             },
         .Editor = text,
         .DigitEdits = true},
    };
    // TextPad is set to 0 for every column.
    for (TGridColumn& column : spec.Columns) column.TextPad = 0;
    spec.Hooks.OnValidateCell = [](TBoundControl&, int column, const TGridRow&, TField&, const Variant& value,
                                   bool& accept) {
        // Only the description column and only string values are checked. Other columns pass
        // through this hook untouched.
        if (column == sgDescription && value.IsString() && value.Str().find_first_of("\t\r\n") != std::string::npos)
            accept = false;
    };
    spec.Hooks.OnCellRejected = [](int column) {
        // A refused description raises ScaleDescriptionRefusal; refusals in other columns do not
        // raise here.
        if (column == sgDescription) throw platform::Exception(ScaleDescriptionRefusal);
    };
    spec.Commands.UpDown = false;
    spec.Commands.AltCopy = false;
    spec.Commands.CtrlSteps = false;
    spec.Commands.Reset = false;
    spec.Help = TGridHelp::None;
    return spec;
}

TGridSpec DevScaleGridSpec(const TZumo2Doc& doc, bool descriptions)
{
    // The lambdas below capture this pointer, so the document must outlive the returned spec.
    const TZumo2Doc* d = &doc;
    // Reads the count at call time, so the spin maximum and the ctrl step follow conversions added
    // or removed after the spec is built.
    const auto scaleCount = [d] { return static_cast<int64_t>(d->ScaleCount()); };
    const auto spin = [](int64_t maximum) {
        TEditorSpec editor;
        editor.Kind = TEditorKind::Spin;
        editor.Maximum = maximum;
        return editor;
    };
    // The fixed maximum of 0 is overridden per row by MaximumOf, the current conversion count.
    TEditorSpec number = spin(0);
    number.MaximumOf = [scaleCount](const TGridRow&) { return scaleCount(); };
    TEditorSpec formula;
    formula.Kind = TEditorKind::Combo;
    // Rebuilt on every call, so the items follow the conversions' current factors and offsets.
    formula.Items = [d](const TGridRow&) { return FormulaItems(*d); };
    formula.Sorted = true;
    formula.Preselect = [d](const TGridRow& row, const TPickList& items) {
        return FormulaPreselect(*d, RowConversion(row), items);
    };
    formula.Width = TEditorWidth::WidestItem;
    formula.WidthPad = 40;
    TEditorSpec description;
    description.Kind = TEditorKind::Combo;
    description.Items = [](const TGridRow& row) {
        const auto* descr = row.Record ? row.Record->Find<TLookupProxyField>("descr") : nullptr;
        return descr ? DescriptionItems(*descr) : TPickList{};
    };
    description.Preselect = [d](const TGridRow& row, const TPickList& items) {
        return DescriptionPreselect(*d, RowConversion(row), items);
    };
    description.Width = TEditorWidth::WidestItem;
    description.WidthPad = 40;
    // Counts of 0 in silver.
    const TCellLookRule silverAtZero = [](const TGridRow& row) {
        const auto* count = row.Record ? row.Record->Find<TField>("0002") : nullptr;
        TCellLook look;
        if (count && count->GetValue().Equals(Variant(int32_t{0}))) look.Text = TRgb{192, 192, 192};
        return look;
    };

    TGridSpec spec;
    // Columns 2, 3 and 4 all edit "0003": a formula combo, a number spin and a description combo,
    // three ways to pick the same conversion.
    spec.Columns = {
        {.Caption = "ВАК",
         .Align = TCellAlign::Center,
         .MinWidth = 70,
         .EditField = TFieldRef::ByKey("0001"),
         .CommandField = TFieldRef::ByKey("0001"),
         .Editor = spin(2147483647),
         .CtrlStep = CappedStep(16777215),
         .Fills = true,
         .DigitEdits = true},
        {.Caption = "Кол-во",
         .Align = TCellAlign::Center,
         .MinWidth = 50,
         .EditField = TFieldRef::ByKey("0002"),
         .CommandField = TFieldRef::ByKey("0002"),
         .Editor = spin(65535),
         .CtrlStep = CappedStep(65535),
         .Fills = true,
         .DigitEdits = true},
        {.Caption = "Преобразование (выражение)",
         .Align = TCellAlign::Center,
         .Width = 200,
         .MinWidth = 100,
         .EditField = TFieldRef::ByKey("0003"),
         .CommandField = TFieldRef::ByKey("0003"),
         .Text = [d](const TGridRow& row) { return ConversionFormula(*d, RowConversion(row)); },
         .Editor = formula,
         .CtrlStep = CappedStep(scaleCount)},
        {.Caption = "№ шаблона",
         .Align = TCellAlign::Center,
         .MinWidth = 80,
         .EditField = TFieldRef::ByKey("0003"),
         .Editor = number},
        {.Caption = "Описание",
         .Width = 400,
         .MinWidth = 400,
         .Hidden = !descriptions,
         .EditField = TFieldRef::ByKey("0003"),
         .Text = [d](const TGridRow& row) { return DevScaleDescription(*d, row); },
         .Editor = description},
    };
    for (TGridColumn& column : spec.Columns) column.Look = silverAtZero;
    spec.Commands.EnterOn = TKeyMoment::Press;
    // Acts only on the formula column, and jumps only when the row's number names an existing
    // conversion.
    spec.Hooks.OnCtrlClick = [d](const TGridRow& row, int column) {
        if (column != dsFormula) return;
        if (const TScaleTIT* target = ReferencedConversion(*d, RowConversion(row))) PostRecordJump(target);
    };
    spec.HelpExtra = DevScaleHelpLine;
    return spec;
}

TScaleCalc ScaleCalcStart(double k, double b)
{
    TScaleCalc calc;
    calc.OutMin = b;
    // OutMin is the output at input 0, which is b. OutMax is the output at the calc's InMax, which
    // is InMax × k + b.
    calc.OutMax = calc.InMax * k + b;
    return calc;
}

TScaleFactors ScaleCalcResult(const TScaleCalc& calc)
{
    // Equal inputs are refused before the division below could divide by zero.
    if (calc.InMax == calc.InMin) throw platform::Exception("Нижнее и верхнее входные значения совпадают");
    TScaleFactors result;
    // Example: inputs 4 and 20 mapped to outputs 0 and 100 give K = 100 / 16 = 6.25 and B = 0 − 4
    // × 6.25 = −25.
    result.K = (calc.OutMax - calc.OutMin) / (calc.InMax - calc.InMin);
    result.B = calc.OutMin - calc.InMin * result.K;
    return result;
}

void StoreScaleCalc(const TGridSpec& spec, const TGridRow& row, const TScaleCalc& calc)
{
    const TScaleFactors result = ScaleCalcResult(calc);
    const Variant k(result.K), b(result.B);
    // Both must fit a single before either is stored.
    (void)k.ToSingle();
    (void)b.ToSingle();
    TField* factor = EditField(spec, row, sgFactor);
    TField* offset = EditField(spec, row, sgOffset);
    // If either column has no field, nothing is stored; otherwise the factor is stored before the
    // offset.
    if (!factor || !offset) return;
    TCommandSender sender;
    StoreCell(spec, row, sgFactor, *factor, k, sender);
    StoreCell(spec, row, sgOffset, *offset, b, sender);
}
