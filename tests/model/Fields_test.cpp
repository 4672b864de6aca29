/*
 * Exercises the field model over a TMemoryBlock image. TField handles the numeric types, TBitFleld
 * a run of bits inside a byte, word or longword container, and TStrField fixed-size single-byte
 * text. The tests cover the mapping from type to size and limits, stores with limit checks and
 * conversion errors, change and validate events, default resets, raw copying, default checks that
 * prompt and log, delivery of log lines from threads, and range errors outside the image. A last
 * pair of probe classes shows that the layout step Make runs reaches the overrides of the class
 * being made. The fixture sets a comma decimal separator before each test and clears it
 * afterwards.
 */
#include "model/uDocument.h"
#include "platform/DecimalSeparator.h"
#include "platform/Exceptions.h"
#include "tests/support/PromptAndLog.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

using testsupport::LogLine;
using testsupport::ScopedLogRecorder;
using testsupport::ScriptedPrompt;

using testsupport::Hex;
using testsupport::ErrorOf;

namespace {

// Counts the calls of a change handler and keeps the last sender.
struct ChangeSpy {
    // TNotifyEvent::Of binds OnChanged to this object, so a spy must stay alive while a field that
    // holds its event may fire it.
    int calls = 0;
    TField* sender = nullptr;
    void OnChanged(TField* s)
    {
        ++calls;
        sender = s;
    }
    TNotifyEvent Event() { return TNotifyEvent::Of<&ChangeSpy::OnChanged>(this); }
};

class FieldsTest : public ::testing::Test {
protected:
    // Every test builds its fields over this 16-byte image, and all offsets used stay inside it.
    FieldsTest() : block(0x200, 16) {}
    // A comma separator makes "-1,5" parse and makes default-check messages print
    // "0,100000001490116". TearDown passes 0 to drop the override.
    void SetUp() override { platform::SetDecimalSeparatorForTesting(','); }
    void TearDown() override { platform::SetDecimalSeparatorForTesting(0); }

    void Fill(uint8_t b) { std::memset(block.Data(), b, static_cast<size_t>(block.Size)); }
    // Hex gives upper-case bytes separated by spaces, as in "5A 5A".
    std::string Bytes(size_t from, size_t n) const { return Hex(block.Data() + from, n); }

    TMemoryBlock block;
};

} // namespace

TEST_F(FieldsTest, TypesGiveSizesLimitsAndValueKinds)
{
    struct Row {
        uint16_t type;
        int32_t size, min, max;
        VariantKind kind;
    };
    // Limits of 0 and 0 for ftInteger and ftSingle mean no range check: the store test writes -2
    // into an ftInteger whose limits are both 0. ftLongWord stops at 0x7FFFFFFF, not at the full
    // unsigned range.
    const Row rows[] = {
        {ftSmallint, 2, -32768, 32767, VariantKind::Int16},
        {ftInteger, 4, 0, 0, VariantKind::Int32},
        {ftSingle, 4, 0, 0, VariantKind::Double},
        {ftShortInt, 1, -128, 127, VariantKind::Int8},
        {ftByte, 1, 0, 255, VariantKind::UInt8},
        {ftWord, 2, 0, 65535, VariantKind::UInt16},
        {ftLongWord, 4, 0, 0x7FFFFFFF, VariantKind::UInt32},
        {ftLongWord24, 3, 0, 0xFFFFFF, VariantKind::UInt32},
    };
    for (const Row& r : rows) {
        // The arguments are block, offset, type, default value and whether the default check
        // covers the field. Limits that are left out take the type's range.
        auto f = Make<TField>(&block, 3, r.type, Variant(int32_t{0}), true);
        EXPECT_EQ(f->Size, r.size) << r.type;
        EXPECT_EQ(f->MinValue, r.min) << r.type;
        EXPECT_EQ(f->MaxValue, r.max) << r.type;
        EXPECT_EQ(f->GetValue().Kind(), r.kind) << r.type;
        EXPECT_FALSE(f->Modified);
    }
    // Explicit limits are kept; creating writes nothing into the image.
    Fill(0x5A);
    // The explicit limits 10 and 20 replace the word's range of 0..65535.
    auto f = Make<TField>(&block, 0, ftWord, Variant(int32_t{7}), false, 10, 20);
    EXPECT_EQ(f->MinValue, 10);
    EXPECT_EQ(f->MaxValue, 20);
    EXPECT_EQ(Bytes(0, 2), "5A 5A");

    // Type codes outside the numeric set, ftString among them, are refused by TField with the type
    // number in the message; text goes through TStrField.
    EXPECT_EQ(ErrorOf([&] { Make<TField>(&block, 0, uint16_t{99}, Variant(), false); }), "тип 99 не поддерживается");
    EXPECT_EQ(ErrorOf([&] { Make<TField>(&block, 0, ftString, Variant(), false); }), "тип 256 не поддерживается");
}

TEST_F(FieldsTest, StoresValuesWithinLimits)
{
    struct Row {
        uint16_t type;
        int32_t min, max;
        Variant value;
        const char* bytesOrError; // the first bytes of the block after the store
    };
    // Words go low byte first, so "258" stores 02 01. Fractions round half to even, 2.5 to 2 and
    // 3.5 to 4. Text is parsed as a real, so "x" fails at that step. Limits are used as given even
    // when inverted: min 1 with max 0 rejects both 2 and -1, while -1..255 lets -1 through as FF.
    const Row rows[] = {
        {ftWord, 0, 0, int32_t{65535}, "FF FF 00 00 00"},
        {ftWord, 0, 0, int32_t{65536}, "Больше максимума"},
        {ftWord, 0, 0, int32_t{-1}, "Меньше минимума"},
        {ftWord, 0, 0, 2.5, "02 00 00 00 00"},
        {ftWord, 0, 0, 3.5, "04 00 00 00 00"},
        {ftWord, 0, 0, "258", "02 01 00 00 00"},
        {ftWord, 0, 0, "x", "Не удалось преобразовать значение типа «строка» в тип «вещественное»"},
        {ftInteger, 0, 0, int32_t{-2}, "FE FF FF FF 00"},
        {ftInteger, 0, 0, int64_t{2147483647}, "FF FF FF 7F 00"},
        {ftInteger, 0, 0, int64_t{2147483648}, "Не удалось преобразовать значение типа «целое 64 бита» в тип «целое 32 бита»"},
        {ftShortInt, 0, 0, int32_t{-128}, "80 00 00 00 00"},
        {ftShortInt, 0, 0, int32_t{127}, "7F 00 00 00 00"},
        {ftShortInt, 0, 0, int32_t{128}, "Больше максимума"},
        {ftSmallint, 0, 0, int32_t{-32768}, "00 80 00 00 00"},
        {ftByte, 1, 0, int32_t{2}, "Больше максимума"},
        {ftByte, 1, 0, int32_t{-1}, "Меньше минимума"},
        {ftByte, -1, 255, int32_t{-1}, "FF 00 00 00 00"},
        {ftByte, 0, 255, 255.4, "Больше максимума"}, // limits see the value as given
        {ftLongWord, 0, 0, uint32_t{0x80000000}, "Больше максимума"},
        {ftLongWord, 0, 0, uint32_t{0x7FFFFFFF}, "FF FF FF 7F 00"},
        {ftLongWord, -5, -1, int32_t{-2}, "FE FF FF FF 00"},
        {ftLongWord24, 0, 0, int32_t{0xABCDEF}, "EF CD AB 00 00"},
        {ftLongWord24, 0, 0, int32_t{0x1000000}, "Больше максимума"},
        {ftSingle, 0, 0, 0.1, "CD CC CC 3D 00"},
        {ftSingle, 0, 0, "-1,5", "00 00 C0 BF 00"},
        {ftSingle, 0, 0, 1e300, "Не удалось преобразовать значение типа «вещественное» в тип «вещественное одинарной точности»"},
    };
    for (const Row& r : rows) {
        // Every row starts from a zeroed image, so a refused store can be recognised by its bytes.
        Fill(0);
        auto f = Make<TField>(&block, 0, r.type, Variant(int32_t{0}), true, r.min, r.max);
        ChangeSpy spy;
        f->OnChange = spy.Event();
        const std::string error = ErrorOf([&] { f->SetValue(r.value); });
        // ErrorOf returns "(no error)" when the call does not throw.
        const bool stored = error == "(no error)";
        EXPECT_EQ(stored ? Bytes(0, 5) : error, r.bytesOrError) << r.type << " <- " << r.value.ToString();
        // A refused store leaves the image zero, Modified false and the change handler uncalled.
        if (!stored) {
            EXPECT_EQ(Bytes(0, 5), "00 00 00 00 00") << r.type << " <- " << r.value.ToString();
        }
        EXPECT_EQ(f->Modified, stored);
        EXPECT_EQ(spy.calls, stored ? 1 : 0);
    }
}

TEST_F(FieldsTest, StoringTheHeldValueChangesNothingButANanAlwaysStores)
{
    auto f = Make<TField>(&block, 0, ftWord, Variant(int32_t{0}), true);
    ChangeSpy spy;
    f->OnChange = spy.Event();
    f->SetValue(int32_t{5});
    EXPECT_TRUE(f->Modified);
    EXPECT_EQ(spy.calls, 1);
    EXPECT_EQ(spy.sender, f.get());

    f->SetModified(false);
    // With the flag cleared, 5 given as an int, a double, text or a byte equals the held value
    // every time, so nothing is stored, flagged or announced.
    for (const Variant& same : {Variant(int32_t{5}), Variant(5.0), Variant("5"), Variant(uint8_t{5})}) f->SetValue(same);
    EXPECT_FALSE(f->Modified);
    EXPECT_EQ(spy.calls, 1);

    auto s = Make<TField>(&block, 4, ftSingle, Variant(0.0), true);
    s->OnChange = spy.Event();
    const float nan = std::nanf("");
    std::memcpy(block.Data() + 4, &nan, 4);
    // The image already holds a NaN. Because NaN never compares equal, storing NaN still counts as
    // a change and fires the spy a second time.
    s->SetValue(std::nan(""));
    EXPECT_TRUE(s->Modified);
    EXPECT_EQ(spy.calls, 2);
}

TEST_F(FieldsTest, ValidateHandlerVetoesOrThrows)
{
    struct Veto {
        int calls = 0;
        bool accept = true;
        bool raise = false;
        const void* sender = nullptr;
        TField* field = nullptr;
        Variant value;
        // Starts at a non-null sentinel, so the check below proves the handler was given nullptr
        // for the row.
        TFieldLst* row = reinterpret_cast<TFieldLst*>(1);
        void operator()(const void* s, TField* f, const Variant& v, TFieldLst* r, bool& a)
        {
            ++calls;
            sender = s, field = f, value = v, row = r;
            EXPECT_TRUE(a) << "Accept starts true";
            if (raise) throw platform::Exception("нельзя");
            a = accept;
        }
    };

    auto word = Make<TField>(&block, 0, ftWord, Variant(int32_t{0}), true);
    auto text = Make<TStrField>(&block, 2, 4, "", true);
    auto bits = Make<TBitFleld>(&block, 6, ftByte, uint8_t{0}, uint8_t{4}, 0, true);
    // The layouts do not overlap (word 0..1, text 2..5, bit field at byte 6), so Bytes(0, 8) sees
    // any write by any of them.
    for (TField* f : {static_cast<TField*>(word.get()), static_cast<TField*>(text.get()), static_cast<TField*>(bits.get())}) {
        Fill(0);
        Veto veto;
        ChangeSpy spy;
        f->OnValidate = TFieldValidateEvent::Of(veto);
        f->OnChange = spy.Event();

        veto.accept = false;
        // A handler that clears Accept makes SetValue return quietly, with nothing written,
        // flagged or announced.
        f->SetValue(int32_t{3});
        EXPECT_EQ(veto.calls, 1) << f->ClassName();
        EXPECT_EQ(veto.sender, f);
        EXPECT_EQ(veto.field, f);
        EXPECT_TRUE(veto.value.Equals(int32_t{3}));
        EXPECT_EQ(veto.row, nullptr);
        EXPECT_EQ(Bytes(0, 8), "00 00 00 00 00 00 00 00") << f->ClassName();
        EXPECT_FALSE(f->Modified);
        EXPECT_EQ(spy.calls, 0);

        veto.raise = true;
        // A throwing handler's exception reaches the caller with its own message, and again
        // nothing is written.
        EXPECT_EQ(ErrorOf([&] { f->SetValue(int32_t{3}); }), "нельзя") << f->ClassName();
        EXPECT_EQ(Bytes(0, 8), "00 00 00 00 00 00 00 00") << f->ClassName();

        veto.raise = false;
        veto.accept = true;
        f->SetValue(int32_t{3});
        EXPECT_EQ(f->GetValue().ToString(), "3") << f->ClassName();
        EXPECT_EQ(spy.calls, 1);
    }
}

TEST_F(FieldsTest, ResetDefaultsRunsTheWholeStore)
{
    auto f = Make<TField>(&block, 0, ftByte, Variant(int32_t{9}), true);
    ChangeSpy spy;
    f->OnChange = spy.Event();
    // ResetDefaults stores the default the way SetValue does, writing 09 and firing OnChange.
    f->ResetDefaults();
    EXPECT_EQ(Bytes(0, 1), "09");
    EXPECT_EQ(spy.calls, 1);

    auto outside = Make<TField>(&block, 1, ftByte, Variant(int32_t{300}), true);
    // A default outside the type's range therefore fails the same limit check, since 300 exceeds
    // the byte's 255.
    EXPECT_EQ(ErrorOf([&] { outside->ResetDefaults(); }), "Больше максимума");
}

TEST_F(FieldsTest, BitFieldsTouchOnlyTheirBits)
{
    Fill(0xFF);
    // After the container type come the first bit, the bit count, the default and the
    // default-check flag. Bits 4..6 of byte 0 give the mask 0x70 and limits of 0..7.
    auto b = Make<TBitFleld>(&block, 0, ftByte, uint8_t{4}, uint8_t{3}, 0, true);
    EXPECT_EQ(b->Size, 1);
    EXPECT_EQ(b->MinValue, 0);
    EXPECT_EQ(b->MaxValue, 7);
    EXPECT_EQ(b->GetValue().Kind(), VariantKind::Int32);
    EXPECT_EQ(b->GetValue().ToInt32(), 7);
    b->SetValue(int32_t{0});
    // Clearing bits 4..6 turns FF into 8F, and byte 1 is untouched.
    EXPECT_EQ(Bytes(0, 2), "8F FF");
    b->SetValue(int32_t{9}); // no limit check; the high bit is dropped
    EXPECT_EQ(Bytes(0, 2), "9F FF");
    // 9 is binary 1001, and only its low three bits, 001, land in bits 4..6. The byte becomes 9F
    // and reads back as 1.
    EXPECT_EQ(b->GetValue().ToInt32(), 1);

    // Neighbours in wider containers, and no equality test.
    auto w = Make<TBitFleld>(&block, 2, ftWord, uint8_t{7}, uint8_t{3}, 0, true);
    auto d = Make<TBitFleld>(&block, 4, ftLongWord, uint8_t{20}, uint8_t{8}, 0, true);
    EXPECT_EQ(w->GetValue().Kind(), VariantKind::Int32);
    EXPECT_EQ(d->GetValue().Kind(), VariantKind::UInt32);
    ChangeSpy spy;
    w->OnChange = spy.Event();
    w->SetValue(int32_t{0});
    w->SetValue(int32_t{0});
    // Two identical stores fire the handler twice because bit fields skip the equality test.
    EXPECT_EQ(spy.calls, 2);
    // Clearing bits 7..9 of the word 0xFFFF gives 0xFC7F, which is stored low byte first.
    EXPECT_EQ(Bytes(2, 2), "7F FC");
    d->SetValue(uint32_t{0x5A});
    // Putting 0x5A in bits 20..27 of 0xFFFFFFFF gives 0xF5AFFFFF, stored as FF FF AF F5. Byte 8
    // after it stays FF.
    EXPECT_EQ(Bytes(4, 5), "FF FF AF F5 FF");
    EXPECT_EQ(d->GetValue().ToInt64(), 0x5A);

    auto all = Make<TBitFleld>(&block, 8, ftLongWord, uint8_t{0}, uint8_t{32}, 0, true);
    // A width of 32 from bit 0 reads the whole longword as unsigned, and -2 writes all four bytes.
    EXPECT_EQ(all->GetValue().ToInt64(), 0xFFFFFFFF);
    all->SetValue(int32_t{-2});
    EXPECT_EQ(Bytes(8, 4), "FE FF FF FF");
}

TEST_F(FieldsTest, TextFieldsHoldWindows1251Bytes)
{
    Fill(0);
    // The arguments are block, offset, byte size, default text and the default-check flag.
    // Creation does not write "AB", so the zeroed image reads back as empty text.
    auto t = Make<TStrField>(&block, 0, 4, "AB", true);
    EXPECT_EQ(t->Size, 4);
    EXPECT_EQ(t->FieldType, ftString);
    EXPECT_EQ(t->MinValue, 0);
    EXPECT_EQ(t->MaxValue, 0);
    EXPECT_EQ(t->GetValue().Kind(), VariantKind::String);
    EXPECT_EQ(t->GetValue().Str(), "");

    t->SetValue("ABCD"); // no terminating zero, reads back whole
    EXPECT_EQ(Bytes(0, 5), "41 42 43 44 00");
    EXPECT_EQ(t->GetValue().Str(), "ABCD");
    // Text longer than the field is cut to its size, and the byte past the field stays as it was.
    t->SetValue("ABCDEF");
    EXPECT_EQ(Bytes(0, 5), "41 42 43 44 00");
    t->ResetDefaults(); // no equality test, zero-filled behind
    EXPECT_EQ(Bytes(0, 4), "41 42 00 00");
    // A number is stored as its decimal text.
    t->SetValue(int32_t{12});
    EXPECT_EQ(t->GetValue().Str(), "12");

    auto c = Make<TStrField>(&block, 4, 8, "", true);
    c->SetValue("Привет");
    // Six letters take six bytes, one per letter, and the last two bytes of the field are zeroed.
    EXPECT_EQ(Bytes(4, 8), "CF F0 E8 E2 E5 F2 00 00");
    EXPECT_EQ(c->GetValue().Str(), "Привет");
    c->SetValue("ЁжикЁжикЁжик"); // cut after eight characters, not eight UTF-8 bytes
    EXPECT_EQ(Bytes(4, 8), "A8 E6 E8 EA A8 E6 E8 EA");
    EXPECT_EQ(c->GetValue().Str(), "ЁжикЁжик");
}

TEST_F(FieldsTest, CopyToNeedsOneClassAndOneSize)
{
    Fill(0);
    block.Data()[0] = 0x34;
    block.Data()[1] = 0x12;
    auto a = Make<TField>(&block, 0, ftWord, Variant(int32_t{0}), true);
    auto b = Make<TField>(&block, 2, ftSmallint, Variant(int32_t{0}), true);
    // CopyTo copies raw bytes between fields of one class and one size, even when their types
    // differ: the word's 34 12 lands unchanged in the smallint.
    a->CopyTo(*b);
    EXPECT_EQ(Bytes(0, 4), "34 12 34 12");

    auto bits = Make<TBitFleld>(&block, 4, ftWord, uint8_t{0}, uint8_t{3}, 0, true);
    auto small = Make<TField>(&block, 6, ftByte, Variant(int32_t{0}), true);
    // A class or size mismatch throws before any byte is copied, so bytes 4..6 stay zero.
    EXPECT_EQ(ErrorOf([&] { a->CopyTo(*bits); }), "Попытка скопировать \"TField\" в \"TBitFleld\"");
    EXPECT_EQ(ErrorOf([&] { a->CopyTo(*small); }), "Размер источника 2 байт получателя 1 байт");
    EXPECT_EQ(Bytes(4, 3), "00 00 00");
}

TEST_F(FieldsTest, DefaultCheckAsksAndRemembersTheAnswer)
{
    // Six fields in check order: three differ from their defaults, one differs but is
    // not checked, one holds its default, and the last differs again.
    struct Fields {
        std::vector<std::unique_ptr<TField>> all;
        std::vector<std::string> paths;
    };
    auto makeFields = [&] {
        // Each row gets fresh fields over a zeroed image. add stores a value and then clears
        // Modified, so only a reset made by the check sets the flag again.
        Fill(0);
        Fields f;
        auto add = [&](std::unique_ptr<TField> field, const char* path, Variant value) {
            field->SetValue(value);
            field->SetModified(false);
            f.all.push_back(std::move(field));
            f.paths.push_back(path);
        };
        add(Make<TField>(&block, 0, ftByte, Variant(int32_t{1}), true), "Doc.a", int32_t{5});
        add(Make<TField>(&block, 1, ftByte, Variant(int32_t{1}), false), "Doc.unchecked", int32_t{5});
        add(Make<TStrField>(&block, 2, 4, "abc", true), "Doc.name", "xyz");
        add(Make<TField>(&block, 6, ftWord, Variant(int32_t{200}), true), "Doc.same", int32_t{200});
        add(Make<TField>(&block, 8, ftSingle, Variant(0.0), true), "Doc.k", 0.1);
        // The argument after the bit count is the default, 0 here, as the expected message for
        // "Doc.bit" shows.
        add(Make<TBitFleld>(&block, 12, ftByte, uint8_t{1}, uint8_t{1}, 0, true), "Doc.bit", int32_t{1});
        return f;
    };
    // Only fields that differ from their default and are checked produce findings, so
    // "Doc.unchecked" and "Doc.same" never appear. The single-precision 0.1 reads back as
    // 0,100000001490116.
    const std::string found[] = {
        "Параметр \"Doc.a\" имеет значение 5 отличное от значения по умолчанию 1.",
        "Параметр \"Doc.name\" имеет значение xyz отличное от значения по умолчанию abc.",
        "Параметр \"Doc.k\" имеет значение 0,100000001490116 отличное от значения по умолчанию 0.",
        "Параметр \"Doc.bit\" имеет значение 1 отличное от значения по умолчанию 0.",
    };
    const char* reset = " Присвоено значение по умолчанию.";

    struct Row {
        std::vector<int> answers;
        size_t questions;                      // the first n findings are asked
        std::vector<bool> reset;               // per finding
        int finalAnswer;
    };
    // mrYes and mrNo each answer one finding. mrNoToAll stops the asking and keeps every later
    // value, while mrYesToAll stops it and resets every later one. The row {mrNo, mrYes,
    // mrYesToAll} asks three times and resets findings 2..4. run.Answer ends as the last answer
    // given.
    const Row rows[] = {
        {{mrYes, mrYes, mrYes, mrYes}, 4, {true, true, true, true}, mrYes},
        {{mrNo, mrYes, mrNo, mrNo}, 4, {false, true, false, false}, mrNo},
        {{mrNoToAll}, 1, {false, false, false, false}, mrNoToAll},
        {{mrNo, mrNoToAll}, 2, {false, false, false, false}, mrNoToAll},
        {{mrYesToAll}, 1, {true, true, true, true}, mrYesToAll},
        {{mrNo, mrYes, mrYesToAll}, 3, {false, true, true, true}, mrYesToAll},
    };
    for (const Row& r : rows) {
        Fields f = makeFields();
        ScriptedPrompt prompt;
        for (int a : r.answers) prompt.Push(a);
        ScopedLogRecorder log;
        TDefaultCheckRun run{0, &prompt};
        for (size_t i = 0; i < f.all.size(); ++i) f.all[i]->CheckDefaults(f.paths[i], run);

        const std::string label = ::testing::PrintToString(r.answers);
        EXPECT_EQ(run.Answer, r.finalAnswer) << label;
        EXPECT_EQ(prompt.AnswersLeft(), 0u) << label;
        ASSERT_EQ(prompt.Questions().size(), r.questions) << label;
        for (size_t i = 0; i < r.questions; ++i)
            EXPECT_EQ(prompt.Questions()[i], found[i] + "\rИспользовать значение по умолчанию?") << label;

        std::vector<LogLine> expected;
        // Every finding is logged highlighted, whether it was asked or not, with the reset note
        // appended when the default was restored.
        for (size_t i = 0; i < 4; ++i) expected.push_back({found[i] + (r.reset[i] ? reset : ""), lkHighlight});
        EXPECT_EQ(log.Lines(), expected) << label;

        const TField* checked[] = {f.all[0].get(), f.all[2].get(), f.all[4].get(), f.all[5].get()};
        for (size_t i = 0; i < 4; ++i) {
            // A reset both restores the default and sets Modified.
            EXPECT_EQ(checked[i]->GetValue().Equals(checked[i]->DefaultValue), r.reset[i]) << label << " " << i;
            EXPECT_EQ(checked[i]->Modified, r.reset[i]) << label << " " << i;
        }
        EXPECT_EQ(f.all[1]->GetValue().ToInt32(), 5) << "unchecked field left alone";
    }
}

TEST_F(FieldsTest, DefaultCheckWithoutPromptOnlyReports)
{
    Fill(0);
    auto a = Make<TField>(&block, 0, ftByte, Variant(int32_t{1}), true);
    auto b = Make<TField>(&block, 1, ftByte, Variant(int32_t{1}), true);
    ScopedLogRecorder log;
    // Without a prompt, the run reports mrNoToAll, restores nothing and only logs each finding.
    TDefaultCheckRun run;
    a->CheckDefaults("X.a", run);
    b->CheckDefaults("X.b", run);
    EXPECT_EQ(run.Answer, mrNoToAll);
    EXPECT_EQ(Bytes(0, 2), "00 00");
    EXPECT_EQ(log.Lines(), (std::vector<LogLine>{
                               {"Параметр \"X.a\" имеет значение 0 отличное от значения по умолчанию 1.", lkHighlight},
                               {"Параметр \"X.b\" имеет значение 0 отличное от значения по умолчанию 1.", lkHighlight},
                           }));
}

TEST_F(FieldsTest, LogLinesReachTheInstalledSinkFromAnyThread)
{
    // Posted before any recorder exists, so outer never sees this line.
    PostLogMessage("dropped: no sink", lkNormal);
    ScopedLogRecorder outer;
    {
        // The inner recorder takes the lines while it lives; once it ends, lines reach outer
        // again.
        ScopedLogRecorder inner;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([] {
                for (int i = 0; i < 500; ++i) PostLogMessage(std::string(300, 'x'), lkError);
            });
        for (auto& th : threads) th.join();
        const auto lines = inner.Lines();
        // Four threads posting 500 lines each must deliver all 2000. The lines are all equal, so
        // only the first is compared and their order is not checked.
        ASSERT_EQ(lines.size(), 2000u);
        EXPECT_EQ(lines[0], (LogLine{std::string(300, 'x'), lkError})) << "long texts are handed over whole";
    }
    PostLogMessage("after", lkNormal);
    EXPECT_EQ(outer.Lines(), (std::vector<LogLine>{{"after", lkNormal}}));
}

TEST_F(FieldsTest, AccessOutsideTheBlockRaisesAndTouchesNothing)
{
    TMemoryBlock small(0, 6);
    std::memset(small.Data(), 0x11, 6);
    struct Row {
        int32_t offset;
        uint16_t type;
    };
    // Each row ends past the 6-byte image: 5 + 2, 3 + 4, 6 + 1, a negative offset, and an offset
    // to which adding the size passes the int32 range.
    const Row rows[] = {{5, ftWord}, {3, ftLongWord}, {6, ftByte}, {-1, ftByte}, {0x7FFFFFFF, ftSingle}};
    for (const Row& r : rows) {
        auto f = Make<TField>(&small, r.offset, r.type, Variant(int32_t{0}), true);
        EXPECT_EQ(ErrorOf([&] { f->SetValue(int32_t{7}); }), "Ошибка проверки диапазона") << r.offset;
        // Reads outside the image fail as well, with platform::ERangeError.
        EXPECT_THROW(f->GetValue(), platform::ERangeError) << r.offset;
    }
    auto text = Make<TStrField>(&small, 2, 5, "", true);
    EXPECT_EQ(ErrorOf([&] { text->SetValue("abcde"); }), "Ошибка проверки диапазона");
    auto bits = Make<TBitFleld>(&small, 4, ftLongWord, uint8_t{0}, uint8_t{1}, 0, true);
    // The text at 2..6 and the longword container at 4..7 also reach past byte 5.
    EXPECT_EQ(ErrorOf([&] { bits->SetValue(int32_t{0}); }), "Ошибка проверки диапазона");
    auto inside = Make<TField>(&small, 0, ftWord, Variant(int32_t{0}), true);
    auto across = Make<TField>(&small, 5, ftWord, Variant(int32_t{0}), true);
    EXPECT_EQ(ErrorOf([&] { inside->CopyTo(*across); }), "Ошибка проверки диапазона");
    // No failed call wrote a byte, so the image keeps its 0x11 fill.
    EXPECT_EQ(Hex(small.Data(), 6), "11 11 11 11 11 11");

    // A field with no block fails its read with the same range error.
    auto unbound = Make<TField>(nullptr, 0, ftByte, Variant(int32_t{0}), true);
    EXPECT_EQ(ErrorOf([&] { unbound->GetValue(); }), "Ошибка проверки диапазона");
}

namespace {

// A field whose layout step asks a virtual that a descendant overrides, and which
// records the order of its construction phases.
class TProbeField : public TField {
public:
    std::vector<std::string> phases;
    // Build runs only after construction is complete, so ContainerType and ClassName resolve to
    // the class being made. TField::Build then derives the size and limits from the type just set.
    void Build() override
    {
        phases.push_back("Build " + std::string(ClassName()));
        FieldType = ContainerType();
        TField::Build();
    }
    const char* ClassName() const override { return "TProbeField"; }

protected:
    // Passes type 0 to TField; Build replaces it before the size and limits are derived.
    explicit TProbeField(TMemoryBlock* block) : TField(block, 0, 0, Variant(int32_t{0}), true) {}
    virtual uint16_t ContainerType() const { return ftByte; }
    void AfterConstruction() override
    {
        // Records that AfterConstruction runs after Build.
        phases.push_back("after");
        TField::AfterConstruction();
    }
};

class TWideProbeField : public TProbeField {
public:
    const char* ClassName() const override { return "TWideProbeField"; }

protected:
    using TProbeField::TProbeField;
    // Returning ftWord here is what gives the wide probe its size of 2 and limit of 65535.
    uint16_t ContainerType() const override { return ftWord; }
};

} // namespace

TEST_F(FieldsTest, BuildReachesTheOverridesOfTheMadeClass)
{
    auto wide = Make<TWideProbeField>(&block);
    EXPECT_EQ(wide->Size, 2);
    EXPECT_EQ(wide->MaxValue, 65535) << "limits follow the type chosen in Build";
    // Build must run once, with the derived class's name, before AfterConstruction.
    EXPECT_EQ(wide->phases, (std::vector<std::string>{"Build TWideProbeField", "after"}));
    EXPECT_STREQ(wide->ClassName(), "TWideProbeField");

    auto text = Make<TStrField>(&block, 0, 10, "", true);
    // TStrField takes its size, 10, from the constructor argument through the same build step.
    EXPECT_EQ(text->Size, 10);
}
