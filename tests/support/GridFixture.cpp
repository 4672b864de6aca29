/*
 * Supplies a small bed for the grid tests. It defines a record layout of seven typed fields in 24
 * bytes and a table of such records sharing one memory block. It also provides a column spec that
 * binds each column to a field by its index, a helper that scripts the answers of the fill dialog,
 * and a maker of key events.
 */
#include "tests/support/GridFixture.h"

#include "configurator/binding/FAutoInc.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// The fields lie back to back: int at 0, word at 4, nib in bits {0, 4} of byte 6, byte at 7,
// single at 8, the 8-byte text at 12 and u32 at 20. That is why kRecordSize is 24.
const TLayoutRow kRecordRows[] = {
    {.Key = "int", .Offset = 0, .Type = ftInteger},
    {.Key = "word", .Offset = 4, .Type = ftWord, .Default = 1},
    {.Key = "nib", .Offset = 6, .Type = ftByte, .Default = 2, .Bits = {0, 4}},
    {.Key = "byte", .Offset = 7, .Type = ftByte, .Default = 3},
    {.Key = "single", .Offset = 8, .Type = ftSingle},
    {.Key = "text", .Offset = 12, .Type = ftString, .Length = 8, .Text = "abc"},
    {.Key = "u32", .Offset = 20, .Type = ftLongWord},
};
constexpr int32_t kRecordSize = 24;

} // namespace

TGridTestRecord::TGridTestRecord(TMemoryBlock* block, int32_t offset) : TFieldLst(block, offset)
{
    LayoutOrder = true;
}

void TGridTestRecord::Build()
{
    LayOutTable(*this, kRecordRows);
    Find<TField>("text")->MaxValue = 9;
}

const TPickList& GridTestByteItems()
{
    // The list is static, so every caller shares one list that lives for the whole run. Its values
    // 1 to 3 cover the byte field's default of 3 ("три").
    static const TPickList items = {{"один", 1}, {"два", 2}, {"три", 3}};
    return items;
}

// All records share one block, and record i starts at 24·i; with a count of 3 the block is 72
// bytes, with records at 0, 24 and 48. Calling ResetDefaults on each new record writes its
// defaults into the block, for example word 1, nib 2, byte 3 and text "abc".
TGridTestTable::TGridTestTable(int count) : block_(0, kRecordSize * count)
{
    for (int i = 0; i < count; ++i) {
        records_.push_back(MakeList<TGridTestRecord>("rec" + std::to_string(i), &block_, kRecordSize * i));
        records_.back()->ResetDefaults();
    }
}

std::vector<TGridRow> TGridTestTable::Rows()
{
    return RecordRows(Count(), [this](int i) -> TFieldLst* { return &Record(i); });
}

TGridSpec GridTestSpec()
{
    // Columns bind to fields by index, and the indexes follow the order of kRecordRows (0 is int,
    // 6 is u32). Reordering the rows would therefore change which field each column edits.
    const auto bound = [](int index) { return TFieldRef::ByIndex(index); };
    TGridSpec spec;
    spec.Columns = {
        {.Caption = "int", .Align = TCellAlign::Right, .MinWidth = 60, .EditField = bound(0), .CommandField = bound(0),
         .Editor = {.Kind = TEditorKind::Spin, .Minimum = INT32_MIN},
         .CtrlStep = CappedStep(2147483647), .Fills = true, .DigitEdits = true, .SortByValue = true},
        {.Caption = "word", .Align = TCellAlign::Center, .EditField = bound(1), .CommandField = bound(1),
         .Editor = {.Kind = TEditorKind::Spin}, .CtrlStep = CappedStep(65535), .Fills = true, .DigitEdits = true},
        {.Caption = "nib", .EditField = bound(2), .CommandField = bound(2),
         .Editor = {.Kind = TEditorKind::Spin, .LimitsFromField = true}, .Fills = true},
        {.Caption = "byte", .EditField = bound(3), .CommandField = bound(3),
         .Text =
             [](const TGridRow& row) {
                 // The byte column shows the name of the pick-list item that matches the field's
                 // value, or "нет" when no item matches. With the default of 3 it shows "три".
                 const int i = PickIndexOf(GridTestByteItems(), row.Record->Find<TField>("byte")->GetValue().ToInt64());
                 return i < 0 ? std::string("нет") : GridTestByteItems()[static_cast<size_t>(i)].first;
             },
         .Editor = {.Kind = TEditorKind::Combo,
                    .Items = [](const TGridRow&) { return GridTestByteItems(); },
                    .Width = TEditorWidth::OfText,
                    .WidthText = "три три три"}},
        {.Caption = "single", .EditField = bound(4), .CommandField = bound(4),
         .Editor = {.Kind = TEditorKind::FloatSpin}},
        {.Caption = "text", .Width = 40, .EditField = bound(5), .CommandField = bound(5),
         .Editor = {.Kind = TEditorKind::Text}},
        {.Caption = "u32", .EditField = bound(6), .CommandField = bound(6), .Editor = {.Kind = TEditorKind::Spin},
         .SortByValue = true},
    };
    return spec;
}

void AnswerFillDialog(platform::ScriptedDialogService& dialogs, int64_t offered, int64_t first, int64_t count,
                      int64_t increment)
{
    // This only queues the answer. The checks run later, when the fill dialog is actually shown:
    // the offered count must be both the form's count and its maximum. Then first, count and
    // increment are set and the form is confirmed with OK.
    dialogs.PushForm([=](platform::FormModel& model) {
        auto& form = dynamic_cast<TfmAutoInc&>(model);
        EXPECT_EQ(form.Count(), offered);
        EXPECT_EQ(form.Maximum(aiCount), offered);
        form.SetValue(aiFirst, first);
        form.SetValue(aiCount, count);
        form.SetValue(aiInc, increment);
        return platform::MsgResult::OK;
    });
}

TGridKey GridKey(TGridKeyCode code, bool press, bool ctrl, bool alt, int digit)
{
    TGridKey key;
    key.Code = code;
    key.Press = press;
    key.Ctrl = ctrl;
    key.Alt = alt;
    key.Digit = digit;
    return key;
}

} // namespace testsupport
