/*
 * Tests copying scale tables to text on an in-memory clipboard and pasting them back, for two
 * kinds of table: the document's conversions and the scale blocks of device 0. Table builds a
 * fresh document at its defaults, picks the grid spec and rows for its kind, and sends Copy and
 * Paste to CopyScaleTable and PasteScaleTable. The fixture sets the decimal separator to '.'
 * before each test, scripts the answers to yes/no questions and records the log. Export checks
 * exact text and line counts. Import checks errors, questions, row values, and that a failed
 * import leaves the document image as it was. The round-trip tests check that an export followed
 * by an import restores the image.
 */
#include "configurator/rules/ScaleClipboard.h"
#include "configurator/rules/ScaleGridRules.h"
#include "model/uZumo2sin.h"
#include "platform/DecimalSeparator.h"
#include "tests/support/DialogScript.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PromptAndLog.h"
#include "tests/support/TestText.h"
#include "tests/support/TreeFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::MsgResult;
using testsupport::LogLine;
using K = TScaleTableKind;

const std::string kTit = "tit scales tab export:v1\r\n";
const std::string kDev = "dev scales tab export:v1\r\n";

// One document of a kind with its grid's spec and rows: the conversions, or the scale
// blocks of device 0.
struct Table {
    // The Table owns the document, and each row's Record is looked up in that document's records.
    std::unique_ptr<TZumo2Doc> doc;
    TScaleTableKind kind;
    TGridSpec spec;
    std::vector<TGridRow> rows;

    Table(std::unique_ptr<TZumo2Doc> document, TScaleTableKind k, bool descriptions) : doc(std::move(document)), kind(k)
    {
        // Defaults are set before the rows are taken. Conversions then export as "1\t0" and blocks
        // as zeros, which is what the expected texts below assume.
        doc->ResetDefaults();
        TZumo2Doc* d = doc.get();
        if (kind == K::Conversions) {
            // descriptions adds a third, description column to the spec. SyncConversions passes
            // true with the uZumo2sin document, so each of its lines gains a tab and the
            // description.
            spec = ScaleGridSpec(descriptions);
            rows = RecordRows(d->ScaleCount(), [d](int i) { return d->ScaleByIndex(i); });
        } else {
            // The block spec is built from the document itself, not only from the flag.
            spec = DevScaleGridSpec(*d, descriptions);
            TDevice* device = d->DeviceByIndex(0);
            rows = RecordRows(device->ScaleBlockCount(), [device](int i) { return device->ScaleBlockByIndex(i); });
        }
    }
    // Find's result is dereferenced without a check, so the key must exist in that row's record;
    // Values checks before it reads.
    TField& Field(int row, const char* key) { return *rows[static_cast<size_t>(row)].Record->Find<TField>(key); }
    void Set(int row, const char* key, Variant value) { Field(row, key).SetValue(value); }
    // A row's values by key order ("0001", "0002" and, for blocks, "0003") as texts.
    std::vector<std::string> Values(int row)
    {
        std::vector<std::string> out;
        // Only block records have "0003", so a conversion row yields two texts and a block row
        // three; descriptions are never included.
        for (const char* key : {"0001", "0002", "0003"})
            if (rows[static_cast<size_t>(row)].Record->Find<TField>(key)) out.push_back(Field(row, key).GetValue().ToString());
        return out;
    }
    // Returns the number of data lines written; the header is not counted.
    int Copy(TMemoryClipboard& clipboard) { return CopyScaleTable(kind, spec, rows, clipboard); }
    // Returns whether the import completed. Errors are not returned here; they are caught through
    // testsupport::ErrorOf.
    bool Paste(const TMemoryClipboard& clipboard) { return PasteScaleTable(kind, spec, rows, *doc, clipboard); }
};

Table Conversions() { return Table(testsupport::NewZumo2Doc(), K::Conversions, false); }
Table SyncConversions() { return Table(MakeZumo2sinDoc(), K::Conversions, true); }
Table Blocks() { return Table(testsupport::NewZumo2Doc(), K::DeviceScales, false); }

std::string Repeat(const std::string& line, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += line;
    return out;
}

class ScaleClipboardTest : public ::testing::Test {
protected:
    testsupport::DialogScript dialogs;
    testsupport::ScopedLogRecorder log;
    TMemoryClipboard clipboard;

    // '.' makes the expected number texts fixed. TearDown passes 0 so that neither this setting
    // nor the ',' some tests switch to is left over for the next test.
    void SetUp() override { platform::SetDecimalSeparatorForTesting('.'); }
    void TearDown() override { platform::SetDecimalSeparatorForTesting(0); }

    // The questions asked so far, as "caption|text".
    std::vector<std::string> Questions()
    {
        std::vector<std::string> out;
        // Any recorded dialog that is not a Yes/No question fails the test, so errors must not
        // appear as dialogs.
        for (const platform::DialogRecord& r : dialogs->Records()) {
            EXPECT_EQ(r.box.icon, platform::MsgIcon::Question);
            EXPECT_EQ(r.box.buttons, platform::MsgButtons::YesNo);
            out.push_back(r.box.caption + "|" + r.box.text);
        }
        return out;
    }
};

TEST_F(ScaleClipboardTest, Export)
{
    struct Case {
        const char* name;
        std::function<Table()> make;
        std::function<void(Table&)> edit;
        std::string text;
        int lines;
    };
    // All 50 conversions are exported even at their defaults. Descriptions add a trailing tab,
    // even when empty. Each TAB, CR or LF in a description becomes one blank, so "\r\n" gives two.
    // Blocks are exported only up to the last one in use (row 3 here, so 4 lines). Rows 1 and 2
    // are still written, with "нет" as their fourth part.
    const Case cases[] = {
        {"defaults", Conversions, [](Table&) {}, kTit + Repeat("1\t0\r\n", 50), 50},
        {"defaults with descriptions", SyncConversions, [](Table&) {}, kTit + Repeat("1\t0\t\r\n", 50), 50},
        {"a single and a description",
         SyncConversions,
         [](Table& t) {
             t.Set(0, "0001", 0.1);
             t.Set(0, "0002", -2.5);
             t.Set(0, "descr", "Ток фазы А");
         },
         kTit + "0.1\t-2.5\tТок фазы А\r\n" + Repeat("1\t0\t\r\n", 49), 50},
        {"the largest singles and a TAB, CR and LF in a description",
         SyncConversions,
         [](Table& t) {
             t.Set(0, "0001", std::numeric_limits<float>::max());
             t.Set(0, "0002", -std::numeric_limits<float>::max());
             t.Set(0, "descr", "Ток\tфазы\r\nА\n");
         },
         kTit + "3.4028235E38\t-3.4028235E38\tТок фазы  А \r\n" + Repeat("1\t0\t\r\n", 49), 50},
        {"blocks up to the last one in use, those without a conversion too",
         Blocks,
         [](Table& t) {
             t.Set(0, "0001", 2);
             t.Set(0, "0002", 3);
             t.Set(0, "0003", 5);
             t.Set(3, "0001", 70000);
             t.Set(3, "0003", 50);
             // Block 3's "0003" of 50 selects conversion index 49, so this -1.5 shows up as
             // "-1.5000" in its fourth part. Block 0's 5 selects a conversion left at its defaults
             // ("X*1.0000 ").
             t.doc->ScaleByIndex(49)->Find<TField>("0002")->SetValue(-1.5);
         },
         kDev + "2\t3\t5\tX*1.0000 \r\n0\t0\t0\tнет\r\n0\t0\t0\tнет\r\n70000\t0\t50\tX*1.0000 -1.5000 \r\n",
         4},
    };
    for (const Case& c : cases) {
        Table table = c.make();
        c.edit(table);
        log.Clear();
        // The count returned is also the number in the success log line.
        EXPECT_EQ(table.Copy(clipboard), c.lines) << c.name;
        EXPECT_EQ(clipboard.Content, c.text) << c.name;
        EXPECT_EQ(log.Lines(), (std::vector<LogLine>{{"Успешно выполнен экспорт. Строк " + std::to_string(c.lines), lkNormal}}))
            << c.name;
    }

    // The user's separator.
    platform::SetDecimalSeparatorForTesting(',');
    // With ',' as the separator, 0.1 in row 1 is written as "0,1". Only the header and the first
    // two lines are compared.
    Table table = Conversions();
    table.Set(1, "0001", 0.1);
    table.Copy(clipboard);
    const std::string start = kTit + "1\t0\r\n0,1\t0\r\n";
    EXPECT_EQ(clipboard.Content->substr(0, start.size()), start);

    // No data line (every block at its defaults): the clipboard is left alone and
    // nothing is logged.
    Table blocks = Blocks();
    clipboard.Content = "before";
    log.Clear();
    EXPECT_EQ(blocks.Copy(clipboard), 0);
    EXPECT_EQ(clipboard.Content, "before");
    EXPECT_TRUE(log.Lines().empty());
}

// A line may end in CRLF, LF or CR alone. A final terminator adds no empty line, but empty lines
// between terminators are kept, so "\r\n" alone gives one empty line.
TEST(ScaleClipboardLines, Breaks)
{
    EXPECT_EQ(ClipboardLines(""), std::vector<std::string>{});
    EXPECT_EQ(ClipboardLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ClipboardLines("a\nb"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ClipboardLines("a\rb\r"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ClipboardLines("a\r\n\r\nb\n\n"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(ClipboardLines("\r\n"), (std::vector<std::string>{""}));
}

// An import of a table: what it raised, asked and logged, and what the rows hold.
struct ImportCase {
    const char* name;
    std::function<Table()> make;
    std::optional<std::string> text; // none: the clipboard holds no text
    std::vector<MsgResult> answers = {}; // to the questions, in turn
    std::string error = {};              // the error's end ("" none)
    std::vector<std::string> questions = {};
    std::map<int, std::vector<std::string>> rows = {}; // rows and their values; none: the image as it was
    std::string log = {};                              // "" none
};

TEST_F(ScaleClipboardTest, Import)
{
    const std::string question3 = "Ошибка|Ошибка разбора строки; Строка 3\rПродолжить ?";
    const std::string fillError = "\r\nОшибка заполнения значений; Строка 2";
    // The cases show these behaviours. A skipped line still uses its row, which is reset to
    // defaults. Rows past the text are reset. Blank lines use no row but do count as processed, so
    // 50 data lines with 50 blanks log 100. A fill error on any line leaves the whole image
    // untouched, even after good lines. Answering No ends the import with no log.
    const ImportCase cases[] = {
        {"not text", Conversions, std::nullopt, {}, "Не текстовый формат"},
        {"empty text", Conversions, "", {}, "Формат не поддерживается; Строка 1"},
        {"another table's header", Conversions, kDev + "1\t0\r\n", {}, "Формат не поддерживается; Строка 1"},
        {"more lines than rows", Conversions, kTit + Repeat("1\t0\r\n", 51), {}, "Превышение кол. строк импорта"},
        {"blank lines do not count as rows",
         Conversions,
         kTit + Repeat("2\t0\r\n\r\n", 50),
         {},
         "",
         {},
         {{0, {"2", "0"}}, {49, {"2", "0"}}},
         "Импорт окончен. Обработано строк 100"},
        {"a bad line skipped",
         Conversions,
         kTit + "2\t1\r\n3\t1\r\n5\r\n7\t1\r\n",
         {MsgResult::Yes},
         "",
         {question3},
         {{0, {"2", "1"}}, {1, {"3", "1"}}, {2, {"1", "0"}}, {3, {"7", "1"}}, {4, {"1", "0"}}},
         "Импорт окончен. Обработано строк 4"},
        {"a skipped line keeps the later conversions' numbers",
         SyncConversions,
         kTit + "10\t0\tа\r\n11\t0\tб\tв\r\n12\t0\tг\r\n13\t0\tд\r\n",
         {MsgResult::Yes},
         "",
         {"Ошибка|Ошибка разбора строки; Строка 2\rПродолжить ?"},
         {{0, {"10", "0"}}, {1, {"1", "0"}}, {2, {"12", "0"}}, {3, {"13", "0"}}, {4, {"1", "0"}}},
         "Импорт окончен. Обработано строк 4"},
        {"a skipped block line keeps the later rows",
         Blocks,
         kDev + "1\t2\t3\tX*1.0000 \r\n9\r\n4\t5\t6\tX*1.0000 \r\n",
         {MsgResult::Yes},
         "",
         {"Ошибка|Ошибка разбора строки; Строка 2\rПродолжить ?"},
         {{0, {"1", "2", "3"}}, {1, {"0", "0", "0"}}, {2, {"4", "5", "6"}}, {3, {"0", "0", "0"}}},
         "Импорт окончен. Обработано строк 3"},
        {"a bad line ends it", Conversions, kTit + "2\t1\r\n3\t1\r\n5\r\n7\t1\r\n", {MsgResult::No}, "", {question3}},
        {"letters refused", Conversions, kTit + "2\t1\r\nabc\t1\r\n", {},
         "Не удалось преобразовать значение типа «строка» в тип «вещественное»" + fillError},
        {"a single too large", Conversions, kTit + "2\t1\r\n3.5E38\t1\r\n", {},
         "Не удалось преобразовать значение типа «строка» в тип «вещественное одинарной точности»" + fillError},
        {"a decimal comma under a decimal point", Conversions, kTit + "2\t1\r\n1,5\t1\r\n", {}, fillError},
        {"more parts than fields", SyncConversions, kTit + "2\t1\t\r\n2\t1\ta\tb\r\n", {MsgResult::No}, "",
         {"Ошибка|Ошибка разбора строки; Строка 2\rПродолжить ?"}},
        {"an empty middle line keeps the rows",
         Conversions,
         kTit + "2\t0\r\n\r\n3\t0\r\n",
         {},
         "",
         {},
         {{0, {"2", "0"}}, {1, {"3", "0"}}, {2, {"1", "0"}}},
         "Импорт окончен. Обработано строк 3"},
        {"line feeds alone", Conversions, "tit scales tab export:v1\n2\t0.5\n3\t0\n", {}, "", {},
         {{0, {"2", "0.5"}}, {1, {"3", "0"}}}, "Импорт окончен. Обработано строк 2"},
        {"carriage returns alone", Conversions, "tit scales tab export:v1 \r2\t0.5\r\r3\t0", {}, "", {},
         {{0, {"2", "0.5"}}, {1, {"3", "0"}}}, "Импорт окончен. Обработано строк 3"},
        {"three parts of a block",
         Blocks,
         kDev + "10\t2\t5\r\n20\t3\t6\tX*1.0000 \r\n",
         {},
         "",
         {},
         {{0, {"10", "2", "5"}}, {1, {"20", "3", "6"}}, {2, {"0", "0", "0"}}},
         "Импорт окончен. Обработано строк 2"},
        {"five parts of a block", Blocks, kDev + "10\t2\t5\r\n20\t3\t6\tX\ty\r\n", {MsgResult::No}, "",
         {"Ошибка|Ошибка разбора строки; Строка 2\rПродолжить ?"}},
        {"two parts of a block", Blocks, kDev + "10\t2\r\n", {MsgResult::No}, "",
         {"Ошибка|Ошибка разбора строки; Строка 1\rПродолжить ?"}},
        {"a number beyond the count", Blocks, kDev + "10\t2\t5\r\n20\t70000\t6\r\n", {}, fillError},
    };
    for (const ImportCase& c : cases) {
        Table table = c.make();
        // Something to reset and to put back.
        table.Set(1, "0001", 9);
        table.Set(1, "0002", 8);
        if (table.rows[1].Record->Find<TField>("descr")) table.Set(1, "descr", "Было");
        // This snapshot of the whole document image is compared after an import that did not
        // complete.
        const auto before = testsupport::AddressMap(*table.doc);
        dialogs.Reset();
        for (MsgResult answer : c.answers) dialogs->PushAnswer(answer);
        log.Clear();
        clipboard.Content = c.text;
        bool completed = false;
        // ErrorOf gives "(no error)" when nothing was raised. Otherwise only the message's end is
        // compared, since the raised text can have more in front of it.
        const std::string error = testsupport::ErrorOf([&] { completed = table.Paste(clipboard); });
        if (c.error.empty()) {
            EXPECT_EQ(error, "(no error)") << c.name;
        } else {
            EXPECT_TRUE(error.size() >= c.error.size() && error.compare(error.size() - c.error.size(), c.error.size(), c.error) == 0)
                << c.name << ": " << error;
        }
        EXPECT_EQ(Questions(), c.questions) << c.name;
        // completed must be true exactly when the case expects row values.
        EXPECT_EQ(completed, !c.rows.empty()) << c.name;
        if (c.rows.empty()) {
            EXPECT_TRUE(testsupport::AddressMap(*table.doc) == before) << c.name << ": the image changed";
            EXPECT_EQ(table.Values(1), table.kind == K::Conversions ? (std::vector<std::string>{"9", "8"})
                                                                    : (std::vector<std::string>{"9", "8", "0"}))
                << c.name;
        }
        for (const auto& [row, values] : c.rows) EXPECT_EQ(table.Values(row), values) << c.name << " row " << row;
        if (c.log.empty())
            EXPECT_TRUE(log.Lines().empty()) << c.name;
        else
            EXPECT_EQ(log.Lines(), (std::vector<LogLine>{{c.log, lkNormal}})) << c.name;
    }

    // Under a decimal comma both separators are read.
    platform::SetDecimalSeparatorForTesting(',');
    // Under a decimal comma, "1,5" and "0.25" are both read. The same "1,5" under '.' fails with a
    // fill error in the case list above.
    Table table = Conversions();
    clipboard.Content = kTit + "1,5\t0.25\r\n";
    EXPECT_TRUE(table.Paste(clipboard));
    EXPECT_EQ(table.Field(0, "0001").GetValue().ToSingle(), 1.5f);
    EXPECT_EQ(table.Field(0, "0002").GetValue().ToSingle(), 0.25f);
}

TEST_F(ScaleClipboardTest, RoundTrips)
{
    // Conversions with descriptions, empty ones among them, the longest 128 Cyrillic
    // letters: every byte of the image comes back.
    Table table = SyncConversions();
    std::string longest;
    // 128 letters alternating between two Cyrillic characters. The ASSERT below checks that the
    // field stored the whole text before the round trip relies on it.
    for (int i = 0; i < 128; ++i) longest += i % 2 ? "Ж" : "я";
    table.Set(0, "0001", 0.1);
    table.Set(0, "0002", -1234.5678);
    table.Set(0, "descr", longest);
    table.Set(1, "0001", 1.23456E-7);
    table.Set(2, "descr", "Давление, кПа");
    table.Set(3, "0002", 3e12);
    ASSERT_EQ(table.Field(0, "descr").GetValue().ToString(), longest);
    const auto before = testsupport::AddressMap(*table.doc);
    table.Copy(clipboard);
    // Row 0 is overwritten after the copy, so the paste must bring back its values, including the
    // long description.
    for (const char* key : {"0001", "0002", "descr"}) table.Set(0, key, key[0] == 'd' ? Variant("x") : Variant(5));
    ASSERT_TRUE(table.Paste(clipboard));
    // The whole image must match the snapshot, so every field of every row comes back, not only
    // the ones edited.
    EXPECT_TRUE(testsupport::AddressMap(*table.doc) == before);
    // Empty descriptions stay empty, not "0".
    EXPECT_EQ(table.Field(1, "descr").GetValue().ToString(), "");
    EXPECT_EQ(table.Field(0, "descr").GetValue().ToString(), longest);

    // A block without a conversion keeps its row and its values.
    Table blocks = Blocks();
    blocks.Set(0, "0001", 2);
    blocks.Set(0, "0003", 5);
    // "0003" stays 0, so this block has no conversion. It is still exported (with "нет") and still
    // gets its values back.
    blocks.Set(1, "0001", 4); // no conversion
    blocks.Set(2, "0001", 7);
    blocks.Set(2, "0002", 8);
    blocks.Set(2, "0003", 1);
    // Three lines, since row 2 is the last block in use; row 3 comes back at its defaults.
    EXPECT_EQ(blocks.Copy(clipboard), 3);
    ASSERT_TRUE(blocks.Paste(clipboard));
    EXPECT_EQ(blocks.Values(0), (std::vector<std::string>{"2", "0", "5"}));
    EXPECT_EQ(blocks.Values(1), (std::vector<std::string>{"4", "0", "0"}));
    EXPECT_EQ(blocks.Values(2), (std::vector<std::string>{"7", "8", "1"}));
    EXPECT_EQ(blocks.Values(3), (std::vector<std::string>{"0", "0", "0"}));
}

// Export then import gives the table that was exported, byte for byte, under either
// decimal separator; a TAB, CR or LF stored in a description comes back as a blank.
TEST_F(ScaleClipboardTest, ImportGivesTheExportedTable)
{
    struct Cell {
        int row;
        const char* key;
        Variant value;
        // Set only where the stored text does not come back as it was. Each TAB, CR or LF comes
        // back as a blank, so "в\r\nг" returns as "в  г".
        std::optional<Variant> back = {}; // what comes back; none: the value
    };
    struct Case {
        const char* name;
        std::function<Table()> make;
        std::vector<Cell> cells;
    };
    const float largest = std::numeric_limits<float>::max();
    // The largest float and the smallest denormal test number formatting at both ends of the
    // single-precision range. 16777216 is 2^24, and 1.0/3 has no exact float form.
    const float least = std::numeric_limits<float>::denorm_min();
    const Case cases[] = {
        {"ordinary values",
         Conversions,
         {{0, "0001", 0.1}, {0, "0002", -1234.5678}, {1, "0001", 1.23456E-7}, {2, "0002", 3e12},
          {3, "0001", 16777216.0}, {4, "0002", 1.0 / 3}, {49, "0001", -0.008}}},
        {"the largest singles", Conversions,
         {{0, "0001", largest}, {0, "0002", -largest}, {48, "0001", -largest}, {49, "0002", largest}}},
        {"denormals",
         Conversions,
         {{0, "0001", least}, {0, "0002", -least}, {1, "0001", std::numeric_limits<float>::min() / 3},
          {2, "0002", -std::numeric_limits<float>::min()}}},
        {"TAB, CR and LF in descriptions keep the numbers",
         SyncConversions,
         {{9, "0001", 10}, {9, "descr", "а\tб", "а б"},
          {10, "0001", 11}, {10, "descr", "в\r\nг", "в  г"},
          {11, "0001", 12}, {11, "descr", "\n", " "},
          {12, "0001", 13}, {12, "descr", "д\tе\tж\r", "д е ж "},
          {13, "0001", 14}, {13, "descr", " с пробелами "},
          {14, "0002", largest}, {14, "descr", "Ток фазы А"}}},
        {"blocks with gaps",
         Blocks,
         {{0, "0001", 2}, {0, "0002", 3}, {0, "0003", 5}, {1, "0001", 4}, {3, "0002", 9},
          {5, "0001", 70000}, {5, "0002", 7}, {5, "0003", 50}}},
        {"the last block in use", Blocks, {{19, "0001", 3}, {19, "0002", 4}, {19, "0003", 1}}},
    };
    for (char sep : {'.', ','}) {
        platform::SetDecimalSeparatorForTesting(sep);
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + " under '" + sep + "'";
            Table table = c.make();
            // expected gets the same edits, with the values that should come back, without any
            // export or import, so it shows exactly what the paste should produce.
            Table expected = c.make();
            for (const Cell& cell : c.cells) {
                table.Set(cell.row, cell.key, cell.value);
                expected.Set(cell.row, cell.key, cell.back.value_or(cell.value));
            }
            // There must be text to paste; a Copy of 0 would leave the clipboard holding the
            // previous case's text.
            ASSERT_GT(table.Copy(clipboard), 0) << name;
            // Something else in every row the text fills.
            for (size_t r = 0; r < table.rows.size(); ++r) table.Set(static_cast<int>(r), "0001", 5);
            dialogs.Reset();
            bool completed = false;
            EXPECT_EQ(testsupport::ErrorOf([&] { completed = table.Paste(clipboard); }), "(no error)") << name;
            EXPECT_TRUE(completed) << name;
            // A text produced by export must import with no question asked.
            EXPECT_TRUE(dialogs->Records().empty()) << name;
            // The comparison covers every field of the document, not only the cells edited; the
            // loop after it names the cell when one differs.
            EXPECT_TRUE(testsupport::AddressMap(*table.doc) == testsupport::AddressMap(*expected.doc)) << name;
            for (const Cell& cell : c.cells)
                EXPECT_EQ(table.Field(cell.row, cell.key).GetValue().ToString(),
                          expected.Field(cell.row, cell.key).GetValue().ToString())
                    << name << " row " << cell.row << " " << cell.key;
        }
    }
}

} // namespace
