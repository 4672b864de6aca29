/*
 * Moves the conversion grid and the device scale grid to and from the clipboard as tab-separated
 * text. Copying goes through CopyScaleTable to ScaleTableText, which writes the header line and
 * then one line per row, taken from the row records. Pasting goes through PasteScaleTable: it
 * splits the text with ClipboardLines and checks the header and the line count. It then snapshots
 * the document image with TImageCopy and resets every row to its defaults. Each line is cut with
 * SplitToVariants and written through StoreCell at the column ColumnOf finds, so the grid's cell
 * validation still runs. An import that ends early puts the snapshot back.
 */
#include "configurator/rules/ScaleClipboard.h"

#include "configurator/core/StrUtils.h"
#include "configurator/rules/ScaleGridRules.h"
#include "model/UiCallbacks.h"
#include "model/uDocument.h"
#include "platform/Dialogs.h"
#include "platform/ErrorDisplay.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

ITextClipboard::~ITextClipboard() = default;

namespace {

// Ends every line, the last one included; ClipboardLines adds no line for a final break, so the
// exported text reads back with no trailing empty line.
const char* const kLineEnd = "\r\n";
// The device scale blocks' fields a line fills, in its order.
const char* const kDevScaleKeys[] = {"0001", "0002", "0003"};
constexpr int kDevScaleParts = 4; // the three values and the formula
// A conversion line needs only the first two parts, so a line without its last part, such as a
// missing description, still parses.
constexpr int kConversionMinParts = 2;

// The text with each TAB, CR and LF as a blank: it stays one part of one line.
std::string OneLinePart(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Without the blanks and control characters at either end.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    // The loops above cast to unsigned char so UTF-8 bytes above 0x7F stay. As signed chars those
    // bytes would compare below the blank and be trimmed.
    return text;
}

std::string ValueText(const TFieldLst& record, int index)
{
    // An index whose field is not a TField gives an empty part, so the line keeps its count of
    // TABs.
    const auto* field = dynamic_cast<const TField*>(record.FieldByIndex(index));
    return field ? ScaleFieldText(*field) : std::string();
}

// Whether every field a device scale line fills holds its default.
bool AtDefaults(const TFieldLst& record)
{
    // A key the record lacks counts as being at its default.
    for (const char* key : kDevScaleKeys)
        if (const auto* field = record.Find<TField>(key); field && !field->GetValue().Equals(field->DefaultValue))
            return false;
    return true;
}

// The bytes of a document's image, to put back.
class TImageCopy {
public:
    // Copies every memory block of the image in block order; Restore matches them back by index.
    explicit TImageCopy(const TDocument& document)
    {
        for (int i = 0; i < document.Image.BlockCount(); ++i) {
            const TMemoryBlock& block = *document.Image.BlockByIndex(i);
            bytes_.emplace_back(block.Data(), block.Data() + block.Size);
        }
    }
    // The bytes back, then the document reloads what it caches from them.
    void Restore(TDocument& document) const
    {
        // Copies only as many blocks and bytes as both sides have. A block whose size changed is
        // written up to the shorter length and never beyond its end.
        for (int i = 0; i < document.Image.BlockCount() && i < static_cast<int>(bytes_.size()); ++i) {
            TMemoryBlock& block = *document.Image.BlockByIndex(i);
            const std::vector<uint8_t>& saved = bytes_[static_cast<size_t>(i)];
            std::copy(saved.begin(), saved.begin() + std::min<size_t>(saved.size(), static_cast<size_t>(block.Size)),
                      block.Data());
        }
        // Runs after all the bytes are back, so the cached values, the description texts among
        // them, are read from the restored image and not the imported one.
        document.ReloadAll();
    }

private:
    std::vector<std::vector<uint8_t>> bytes_;
};

// The column whose editor writes a field, for the cell validation of StoreCell; -1
// for none.
int ColumnOf(const TGridSpec& spec, const TGridRow& row, const TField& field)
{
    // The first column whose editor writes this field wins. In the device scale grid, columns 2, 3
    // and 4 all edit "0003", and column 2 is returned.
    for (int c = 0; c < spec.ColumnCount(); ++c)
        if (EditField(spec, row, c) == &field) return c;
    return -1;
}

} // namespace

std::string ScaleFieldText(const TField& field)
{
    const Variant value = field.GetValue();
    // Every text, the single's included, passes through OneLinePart, so no value can split its
    // line or add a part.
    return OneLinePart(field.FieldType == ftSingle ? SingleToStr(value.ToSingle()) : value.ToString());
}

const char* ScaleTableHeader(TScaleTableKind kind)
{
    // PasteScaleTable compares the trimmed first line with exactly this text, so a table of the
    // other kind is refused.
    return kind == TScaleTableKind::Conversions ? "tit scales tab export:v1" : "dev scales tab export:v1";
}

std::string ScaleTableText(TScaleTableKind kind, const TGridSpec& spec, const std::vector<TGridRow>& rows,
                           int& dataLines)
{
    // Reset first, so the count is also right when no line is written.
    dataLines = 0;
    std::string text = std::string(ScaleTableHeader(kind)) + kLineEnd;
    // Read from the first row's record and used for every row by position; with no rows or no
    // first record it is 0 and conversion lines stay empty.
    const int fields = !rows.empty() && rows.front().Record ? rows.front().Record->FieldCount() : 0;
    // The device scale blocks after the last one holding something stay out: the
    // import resets them.
    size_t end = rows.size();
    // Example: eight blocks where only blocks 1 and 3 hold values give end 3. Block 2 is written
    // with its default values, and blocks 4 to 8 are left out.
    if (kind == TScaleTableKind::DeviceScales)
        while (end > 0 && (!rows[end - 1].Record || AtDefaults(*rows[end - 1].Record))) --end;
    for (size_t r = 0; r < end; ++r) {
        const TGridRow& row = rows[r];
        // A row without a record writes no line and is not counted.
        if (!row.Record) continue;
        std::string line;
        if (kind == TScaleTableKind::Conversions) {
            for (int f = 0; f < fields; ++f) {
                if (f > 0) line += '\t';
                line += ValueText(*row.Record, f);
            }
        } else {
            for (const char* key : kDevScaleKeys) {
                const auto* field = row.Record->Find<TField>(key);
                // Each of the three values is followed by a TAB, so the formula becomes the fourth
                // part.
                line += (field ? ScaleFieldText(*field) : std::string()) + '\t';
            }
            // The formula is the grid's display text of column dsFormula, so it is written as
            // shown, but the import does not read it back.
            line += OneLinePart(CellText(spec, row, dsFormula));
        }
        text += line + kLineEnd;
        ++dataLines;
    }
    return text;
}

int CopyScaleTable(TScaleTableKind kind, const TGridSpec& spec, const std::vector<TGridRow>& rows,
                   ITextClipboard& clipboard)
{
    int lines = 0;
    const std::string text = ScaleTableText(kind, spec, rows, lines);
    // With no data line, the clipboard keeps its content and nothing is logged.
    if (lines == 0) return 0;
    clipboard.SetText(text);
    PostLogMessage("Успешно выполнен экспорт. Строк " + std::to_string(lines), lkNormal);
    return lines;
}

std::vector<std::string> ClipboardLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // Example: "a\r\nb\rc\n" gives "a", "b" and "c"; "a\n\nb" gives "a", "" and "b", keeping
        // the empty line so the line numbers stay in step.
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // A CR directly followed by LF is one break; a lone CR or LF is a break of its own.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool PasteScaleTable(TScaleTableKind kind, const TGridSpec& spec, const std::vector<TGridRow>& rows, TDocument& document,
                     const ITextClipboard& clipboard, platform::HWND owner)
{
    if (!clipboard.HasText()) throw platform::Exception("Не текстовый формат");
    std::vector<std::string> lines = ClipboardLines(clipboard.Text());
    // Only blanks and control characters around the header are tolerated. Any other difference
    // raises before the document is touched.
    if (lines.empty() || Trimmed(lines.front()) != ScaleTableHeader(kind))
        throw platform::Exception("Формат не поддерживается; Строка 1");
    lines.erase(lines.begin());
    size_t dataLines = 0;
    // Blank lines take no row, so only the others are counted against the rows. This bound keeps
    // rows[next++] below in range, because next advances once per non-blank line.
    for (const std::string& line : lines)
        if (!Trimmed(line).empty()) ++dataLines;
    if (dataLines > rows.size()) throw platform::Exception("Превышение кол. строк импорта");

    // The keys a line fills and the values it is cut into, prefilled by the fields'
    // types.
    std::vector<std::string> keys;
    int parts = kDevScaleParts;
    int minParts = static_cast<int>(std::size(kDevScaleKeys));
    // The first row's record decides the keys of a conversion line and whether each part is
    // prefilled as text or as a number, for both kinds.
    const TFieldLst* first = !rows.empty() ? rows.front().Record : nullptr;
    if (kind == TScaleTableKind::Conversions) {
        for (int f = 0; first && f < first->FieldCount(); ++f) keys.push_back(first->FieldName(f));
        parts = static_cast<int>(keys.size());
        // Example: a first record with the fields "0001", "0002" and "descr" gives three parts, of
        // which at least two are needed.
        minParts = kConversionMinParts;
    } else {
        keys.assign(std::begin(kDevScaleKeys), std::end(kDevScaleKeys));
    }
    // Each part starts as integer 0, or as "" where the first record's field of that key is a
    // string. An empty part therefore keeps a value of its field's kind.
    std::vector<Variant> prefill(static_cast<size_t>(parts), Variant(int32_t{0}));
    for (size_t j = 0; first && j < keys.size(); ++j)
        if (const auto* field = first->Find<TField>(keys[j]); field && field->FieldType == ftString)
            prefill[j] = Variant(std::string());

    // Taken before the reset, so a restore gives back the rows as they stood before the paste.
    const TImageCopy saved(document);
    try {
        // Every row starts at its defaults, so a row no line reaches ends up at its defaults.
        for (const TGridRow& row : rows)
            if (row.Record) row.Record->ResetDefaults();
        size_t next = 0; // the row the next line fills
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            // One-based, counted from the line after the header with blank lines included; every
            // message of this loop uses it.
            const std::string number = std::to_string(i + 1);
            // A blank line does not advance next, so it uses no row.
            if (Trimmed(line).empty()) continue;
            std::vector<Variant> values = prefill;
            // split is the number of parts found; values holds the prefilled value where a part is
            // empty.
            const int split = SplitToVariants("\t", line, values);
            if (split < minParts) {
                const std::string message = "Ошибка разбора строки; Строка " + number;
                if (platform::ShowMessageBox(owner, message + "\rПродолжить ?", "Ошибка", platform::MsgIcon::Question,
                                             platform::MsgButtons::YesNo) == platform::MsgResult::Yes) {
                    ++next; // its row keeps its defaults: the later lines keep their rows
                    continue;
                }
                // No: the image goes back and false is returned without a log message.
                saved.Restore(document);
                return false;
            }
            const TGridRow& target = rows[next++];
            try {
                for (size_t j = 0; j < keys.size(); ++j) {
                    TField* field = target.Record ? target.Record->Find<TField>(keys[j]) : nullptr;
                    if (!field) continue;
                    TCommandSender sender;
                    // The column lets StoreCell apply that column's cell validation; it is -1 when
                    // no column edits the field.
                    StoreCell(spec, target, ColumnOf(spec, target, *field), *field, values[j], sender);
                }
            } catch (...) {
                // Adds the line number to any store error. The outer handler then restores the
                // image and passes the wrapped error on.
                throw platform::Exception(platform::ExceptionMessage(std::current_exception()) +
                                          "\r\nОшибка заполнения значений; Строка " + number);
            }
        }
    } catch (...) {
        // Covers the wrapped store errors and anything else thrown after the snapshot, then
        // rethrows the same exception.
        saved.Restore(document);
        throw;
    }
    // Counts every line after the header, blank ones included.
    PostLogMessage("Импорт окончен. Обработано строк " + std::to_string(lines.size()), lkNormal);
    return true;
}
