/*
 * Builds the field layouts of the device protocol blocks and maps each protocol index to the
 * factory and area size of its block. Each block class's Build places named fields at offsets from
 * the start of its protocol area, either by passing a static row table to LayOutTable or by
 * calling a TLayout's Rows, Skip, List and Finish in that order. Some classes then cache pointers
 * to fields found by key. Their MarkUnusedFields read those cached fields to set CheckDefault on
 * dependent fields, so Build must run first. The Protocols table, indexed by protocol index, backs
 * DevProtocolFactory and DevProtocolAreaSize.
 */
#include "model/uDevProtocols.h"

#include "platform/Format.h"

using platform::Format;

// ---------------------------------------------------------------------------------
// Blocks of protocol indexes 1 to 9

namespace {

// True only when the field exists and its value, read as a 32-bit integer, equals value; a null
// field gives false, so a missing selector field sends every caller down its "not held" branch.
bool Holds(const TField* field, int32_t value) { return field && field->GetValue().ToInt32() == value; }

// A null field is skipped, so a key that Find did not locate leaves nothing to set and raises no
// fault.
void SetCheckDefault(TField* field, bool flag)
{
    if (field) field->CheckDefault = flag;
}

} // namespace

// The tables give each field's offset from the start of the protocol area.

void TDevProtocolIEC::Build()
{
    // Rows 0102 to 0106 share byte 1, one bit each (bits 0, 1, 2 and 6), and only 0105 defaults to
    // 1; 0104 is a word defaulting to 30.
    static const TLayoutRow rows[] = {
        {"noname_9", 0, ftByte},
        {"0102", 1, ftByte, 0, false, {0, 1}},
        {"0105", 1, ftByte, 1, false, {1, 1}},
        {"0103", 1, ftByte, 0, false, {2, 1}},
        {"0106", 1, ftByte, 0, false, {6, 1}},
        {"0104", 2, ftWord, 30},
        {"noname_10", 4, ftWord},
        {"0107", 6, ftWord},
        {"0108", 8, ftWord},
        {.Key = "%.4d", .Offset = 10, .Type = ftWord, .First = 109, .Count = 16}, // "0109" .. "0124"
    };
    LayOutTable(*this, rows);
}

void TDevProtocolModBus::Build()
{
    static const TLayoutRow rows[] = {
        {"0201", 0, ftByte},
        {"noname_13", 1, ftByte},
        {"0203", 2, ftWord, 2000},
        {"noname_15", 4, ftWord},
        {"0206", 6, ftWord},
        {"0207", 8, ftByte},
        {"0208", 9, ftByte},
        {"0209", 10, ftByte, 2},
        {"0210", 11, ftByte, 4},
    };
    LayOutTable(*this, rows);
    // The four cached fields feed MarkUnusedFields; Find may leave any of them null, which Holds
    // and SetCheckDefault both tolerate.
    type_ = Find<TField>("0201");
    tuAlgorithm_ = Find<TField>("0208");
    tsFunction_ = Find<TField>("0209");
    titFunction_ = Find<TField>("0210");
}

void TDevProtocolModBus::MarkUnusedFields()
{
    // Example: type 10 makes tuAlgorithm_ take CheckDefault false and both function fields true;
    // any other type, or a missing type field, gives the reverse.
    const bool fixedFunctions = Holds(type_, 10);
    SetCheckDefault(tuAlgorithm_, !fixedFunctions);
    SetCheckDefault(tsFunction_, fixedFunctions);
    SetCheckDefault(titFunction_, fixedFunctions);
}

void TDevProtocolTM800A::Build()
{
    static const TLayoutRow rows[] = {
        {"3001", 0, ftByte, 0, true},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolTM800B::Build()
{
    static const TLayoutRow rows[] = {
        {"4001", 2, ftWord, 2000},
        {"4006", 6, ftWord},
        {"4007", 8, ftByte},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolKompas::Build()
{
    static const TLayoutRow rows[] = {
        {"5001", 0, ftByte},
        {"5002", 1, ftByte, 0, false, {0, 1}},
        {"5003", 1, ftByte, 0, false, {1, 1}},
        {"5004", 2, ftWord, 500},
        {"0506", 6, ftWord},
        {"0507", 8, ftWord},
        {"0508", 10, ftWord},
        {"0509", 12, ftWord},
        {.Key = "%.4d", .Offset = 14, .Type = ftByte, .First = 512, .Count = 6}, // the route, "0512" .. "0517"
        {"TrigEvenLinkDown_Cmd", 20, ftByte},
        {"TrigEvenLinkDown_Timeout", 21, ftWord, 10},
        {"TrigEvenLinkDown_RepeatCount", 23, ftByte, 2},
    };
    LayOutTable(*this, rows);
    type_ = Find<TField>("5001");
    // Route[i] gets key 512 + i formatted to four digits, so Route[0] is "0512" and Route[5] is
    // "0517", the six route bytes laid out from offset 14.
    for (size_t i = 0; i < Route.size(); ++i) Route[i] = Find<TField>(Format("%.4d", 512 + static_cast<int>(i)));
}

void TDevProtocolKompas::MarkUnusedFields()
{
    // Type 1 turns CheckDefault off for the first three route bytes; any other type turns it on.
    const bool routed = Holds(type_, 1);
    for (size_t i = 0; i < 3; ++i) SetCheckDefault(Route[i], !routed);

    // The route takes the intermediate points, the direction and the address: the
    // byte of "0513" + k lies past its end when k >= count + 2.
    const int32_t count = Route[0] ? Route[0]->GetValue().ToInt32() : 0;
    for (size_t i = 3; i < Route.size(); ++i) {
        const int32_t k = static_cast<int32_t>(i) - 1;
        // Example: count 1 gives Route[3] k = 2, not at least 3, so false; Route[4] and Route[5]
        // have k = 3 and 4, so true.
        SetCheckDefault(Route[i], k >= count + 2);
    }
}

void TDevProtocolKompasPU::Build()
{
    // No fields: the layout only reserves 56 bytes before Finish.
    TLayout l(*this);
    l.Skip(56);
    l.Finish();
}

// The 32 flags get keys "0701" to "0732", one bit each, filling bytes 10 to 13; the 8-byte
// password string starts at 18.
void TDevProtocolMercury::Build()
{
    // Each flag selects one value of the meter to read, in key order from bit 0 of
    // byte 10.
    static const TLayoutRow rows[] = {
        {"noname_18", 0, ftLongWord},
        {"noname_19", 4, ftWord},
        {"07006", 6, ftWord},
        {"07007", 8, ftByte},
        {"noname_20", 9, ftByte},
        {.Key = "%.4d", .Offset = 10, .Type = ftByte, .Bits = {0, 1}, .First = 701, .Count = 32},
        {.Key = "07pass", .Offset = 18, .Type = ftString, .Length = 8},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolDCON::Build()
{
    static const TLayoutRow rows[] = {
        {"0801", 0, ftByte},
        {"0802", 1, ftByte, 0, false, {1, 1}},
        {"0803", 2, ftWord, 2000},
        {"0806", 6, ftWord},
        {"0807", 8, ftByte},
    };
    // A TLayout is used here instead of LayOutTable because nested lists follow the rows: after
    // the five rows one byte is skipped, then OutputCount TParamTU lists are appended.
    TLayout l(*this);
    l.Rows(rows);
    type_ = Find<TField>("0801");
    rawTit_ = Find<TField>("0802");
    tuHold_ = Find<TField>("0803");
    l.Skip(1);
    // Cleared first so that running Build again does not append pointers to a second set of lists.
    paramTU_.clear();
    for (int i = 0; i < OutputCount; ++i)
        if (TParamTU* map = l.List<TParamTU>(Format("ParamTU%.2d", i), Format("Канал %.2d", i + 1)))
            paramTU_.push_back(map);
    l.Finish();
}

void TDevProtocolDCON::MarkUnusedFields()
{
    // A role field holding 1 turns CheckDefault off for both fields; otherwise each is marked
    // unless the type equals its own module value.
    const bool pu = Holds(roleField_, 1);
    // The module value compared with type_ depends on grendalDevice_, so the two DCON factories
    // can mark rawTit_ differently for the same type.
    SetCheckDefault(rawTit_, !pu && !Holds(type_, DconRawTitModule(grendalDevice_)));
    SetCheckDefault(tuHold_, !pu && !Holds(type_, DconHoldTimeModule));
}

TParamTU* TDevProtocolDCON::ParamTUByIndex(int index) const
{
    // Bounds come from ParamTUCount, so an index at or beyond it, or below zero, yields null
    // instead of reading past paramTU_.
    if (index < 0 || index >= ParamTUCount()) return nullptr;
    return paramTU_[static_cast<size_t>(index)];
}

void TParamTU::Build()
{
    // Bytes 1 and 2 are split into nibbles: bits 0 to 3 hold the "on" value and bits 4 to 7 the
    // "off" value.
    static const TLayoutRow rows[] = {
        {"type", 0, ftByte},
        {"select_on", 1, ftByte, 0, false, {0, 4}},
        {"select_off", 1, ftByte, 0, false, {4, 4}},
        {"execute_on", 2, ftByte, 0, false, {0, 4}},
        {"execute_off", 2, ftByte, 0, false, {4, 4}},
    };
    LayOutTable(*this, rows);
}

namespace {

// The DCON block keeps the device's role field.
std::unique_ptr<TDevProtocol> MakeDCON(TMemoryBlock* block, int32_t offset, std::string name, TField* roleField)
{
    // Has the factory signature and passes the role field on to the block, which MarkUnusedFields
    // then reads.
    return MakeList<TDevProtocolDCON>(std::move(name), block, offset, roleField);
}

} // namespace

std::unique_ptr<TDevProtocol> MakeGrendalDconBlock(TMemoryBlock* block, int32_t offset, std::string name,
                                                   TField* roleField)
{
    // Differs from MakeDCON only in the extra true argument given to the block's constructor.
    return MakeList<TDevProtocolDCON>(std::move(name), block, offset, roleField, true);
}

void TDevProtocolGranit::Build()
{
    // AFBServTU defaults to 1 and is bounded to 1 through 15; ReqInvalidTS and ReqInvalidTIT are
    // bits 0 and 1 of byte 37.
    static const TLayoutRow rows[] = {
        {"0901", 0, ftByte},
        {"0906", 6, ftWord},
        {"0907", 8, ftWord},
        {"0908", 10, ftWord},
        {"0909", 12, ftWord},
        {"verTS1", 14, ftByte},
        // Unset when all its bytes are 0xFF, which Windows-1251 reads as "я".
        {.Key = "TSDB1", .Offset = 15, .Type = ftString, .Length = 15, .Text = "яяяяяяяяяяяяяяя"},
        {"TrigEvenLinkDown_Cmd", 30, ftByte},
        {"TrigEvenLinkDown_Timeout", 31, ftWord, 10},
        {"TrigEvenLinkDown_RepeatCount", 33, ftByte, 2},
        {"BindTUGranit_CmdTU", 34, ftByte},
        {"AdrServiceCmdGranit", 35, ftByte},
        {.Key = "AFBServTU", .Offset = 36, .Type = ftByte, .Default = 1, .MinValue = 1, .MaxValue = 15},
        {"ReqInvalidTS", 37, ftByte, 0, false, {0, 1}},
        {"ReqInvalidTIT", 37, ftByte, 0, false, {1, 1}},
        {"PU_TU_ExecTimeout", 38, ftWord, 5},
        {"LinkDownCmdVAK", 40, ftByte},
        {"ServicedPUTU", 41, ftByte},
        {"SMeandrPeriod", 42, ftWord},
    };
    LayOutTable(*this, rows);
}

// ---------------------------------------------------------------------------------
// Blocks of protocol indexes 10 to 27

namespace {

// A metering block: the 10-byte head that the metering protocols share, then the
// block's own rows. The head holds reserved space, the poll period and its unit; its
// keys begin with the protocol code, and the reserved fields are named after the code
// and their offset.
void LayOutMeteringBlock(TFieldLst& block, int code, std::span<const TLayoutRow> rows)
{
    // The code is formatted to two digits, so code 16 gives keys "noname_16_0", "noname_16_4",
    // "16006", "16007" and "noname_16_9".
    const std::string cc = Format("%.2d", code);
    TLayout layout(block);
    // The five head fields are added in order with no explicit offsets, taking 4 + 2 + 2 + 1 + 1 =
    // 10 bytes, so the block's own rows can start at offset 10.
    layout.Field("noname_" + cc + "_0", ftLongWord, 0, false);
    layout.Field("noname_" + cc + "_4", ftWord, 0, false);
    layout.Field(cc + "006", ftWord, 0, false);
    layout.Field(cc + "007", ftByte, 0, false);
    layout.Field("noname_" + cc + "_9", ftByte, 0, false);
    layout.Rows(rows);
    layout.Finish();
}

// The head of the relay protection blocks and the flags both of them begin with; the
// flags are set by default (the value is read).
const TLayoutRow RelayProtectionHead[] = {
    {"DevType", 0, ftByte},
    {"PeriodM", 6, ftWord},
    {"PeriodUM", 8, ftByte},
    {"ParamIa", 9, ftByte, 1, false, {0, 1}},
    {"ParamIb", 9, ftByte, 1, false, {1, 1}},
    {"ParamIc", 9, ftByte, 1, false, {2, 1}},
    {"ParamUab", 9, ftByte, 1, false, {3, 1}},
    {"ParamUbc", 9, ftByte, 1, false, {4, 1}},
    {"ParamUca", 9, ftByte, 1, false, {5, 1}},
    {"ParamFreq", 9, ftByte, 1, false, {6, 1}},
};

} // namespace

void TDevProtocolMKT2::Build()
{
    // Word 6 holds 16 one-bit flags keyed 009_mkt2_01 to 009_mkt2_16, and word 8 holds 14 more
    // keyed 010_mkt2_17 to 010_mkt2_30; 011_mkt2_01 defaults to 31.
    static const TLayoutRow rows[] = {
        {"noname_80", 0, ftByte},
        {"noname_81", 1, ftByte},
        {"noname_82", 2, ftWord},
        {"noname_83", 4, ftWord},
        {.Key = "009_mkt2_%.2d", .Offset = 6, .Type = ftWord, .Bits = {0, 1}, .First = 1, .Count = 16},
        {.Key = "010_mkt2_%.2d", .Offset = 8, .Type = ftWord, .Bits = {0, 1}, .First = 17, .Count = 14},
        {"011_mkt2_01", 10, ftByte, 31},
        {"011_mkt2_02", 11, ftByte},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolMKT3::Build()
{
    // Bit 1 of byte 1 gets no field; the flags use bits 0, 2 and 3.
    static const TLayoutRow rows[] = {
        {"1201", 0, ftByte, 0, true},
        {"1202", 1, ftByte, 0, false, {0, 1}},
        {"1204", 1, ftByte, 0, false, {2, 1}},
        {"1205", 1, ftByte, 0, false, {3, 1}},
        {"noname_86", 2, ftWord},
        {"noname_87", 4, ftWord},
        {"011_mkt3_01", 6, ftByte},
        {"011_mkt3_02", 7, ftByte},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolTM120::Build()
{
    static const TLayoutRow rows[] = {
        {"BindTUTM120_CmdTU", 0, ftByte},
        {"AdrServiceCmdTM120", 1, ftByte},
        {"ReqInvalidTIT", 2, ftByte, 0, false, {0, 1}},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolCE304::Build()
{
    // Thirty-three one-bit flags keyed "1601" to "1633" start at byte 10 behind the metering head,
    // and the password string starts at 18.
    static const TLayoutRow rows[] = {
        {.Key = "%.4d", .Offset = 10, .Type = ftByte, .Bits = {0, 1}, .First = 1601, .Count = 33},
        {.Key = "16pass", .Offset = 18, .Type = ftString, .Length = 8},
    };
    LayOutMeteringBlock(*this, 16, rows);
}

void TDevProtocolProton::Build()
{
    // An empty row span: the block holds only the shared 10-byte head.
    LayOutMeteringBlock(*this, 17, {});
}

void TDevProtocolTM512::Build()
{
    static const TLayoutRow rows[] = {
        {"1801", 0, ftByte, 0, true},
        {"1802", 1, ftByte, 0, false, {0, 1}},
        {"1803", 1, ftByte, 0, false, {1, 1}},
        {"1804", 1, ftByte, 0, false, {2, 1}},
        {"1805", 1, ftByte, 0, false, {3, 1}},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolRPT80::Build()
{
    static const TLayoutRow rows[] = {
        {"1901", 0, ftByte, 0, true},
        {"1902", 1, ftByte, 0, false, {0, 1}},
        {"1910", 6, ftWord},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolANSI::Build()
{
    // The first row gives 26 flags keyed "2101" to "2126" from byte 10; the second gives 10 flags
    // in word 14 keyed "2133" to "2142".
    static const TLayoutRow rows[] = {
        {.Key = "%.4d", .Offset = 10, .Type = ftByte, .Bits = {0, 1}, .First = 2101, .Count = 26},
        {.Key = "%.4d", .Offset = 14, .Type = ftWord, .Bits = {0, 1}, .First = 2133, .Count = 10},
    };
    LayOutMeteringBlock(*this, 21, rows);
}

void TDevProtocolUTM7::Build()
{
    // Message n lies in byte 5 + n: bits 0..2 the address or group, bit 7 the kind
    // (0 TS, 1 ТИТ).
    static const TLayoutRow rows[] = {
        {"noname_99", 0, ftByte},
        {"2302", 1, ftByte, 0, false, {0, 1}},
        {"noname_100", 2, ftWord},
        {"noname_101", 4, ftWord},
        {"009_utm7_01_a", 6, ftByte, 0, false, {0, 3}},
        {"009_utm7_01_t", 6, ftByte, 0, false, {7, 1}},
        {"009_utm7_02_a", 7, ftByte, 0, false, {0, 3}},
        {"009_utm7_02_t", 7, ftByte, 0, false, {7, 1}},
        {"010_utm7_03_a", 8, ftByte, 0, false, {0, 3}},
        {"010_utm7_03_t", 8, ftByte, 0, false, {7, 1}},
        {"010_utm7_04_a", 9, ftByte, 0, false, {0, 3}},
        {"010_utm7_04_t", 9, ftByte, 0, false, {7, 1}},
        {"011_utm7_05_a", 10, ftByte, 0, false, {0, 3}},
        {"011_utm7_05_t", 10, ftByte, 0, false, {7, 1}},
        {"011_utm7_06_a", 11, ftByte, 0, false, {0, 3}},
        {"011_utm7_06_t", 11, ftByte, 0, false, {7, 1}},
        {"012_utm7_07_a", 12, ftByte, 0, false, {0, 3}},
        {"012_utm7_07_t", 12, ftByte, 0, false, {7, 1}},
        {"012_utm7_08", 13, ftByte},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolSET::Build()
{
    static const TLayoutRow rows[] = {
        {.Key = "%.4d", .Offset = 10, .Type = ftByte, .Bits = {0, 1}, .First = 2401, .Count = 32},
        {.Key = "24pass", .Offset = 18, .Type = ftString, .Length = 8},
    };
    LayOutMeteringBlock(*this, 24, rows);
}

void TDevProtocolUTS8::Build()
{
    // No fields are laid out; Finish runs on an empty layout.
    TLayout(*this).Finish();
}

void TDevProtocolMKT1::Build()
{
    // Word 6 holds ten one-bit flags keyed 26_01 to 26_10; 2601 defaults to 11.
    static const TLayoutRow rows[] = {
        {"noname_75", 0, ftLongWord},
        {"noname_76", 4, ftWord},
        {.Key = "26_%.2d", .Offset = 6, .Type = ftWord, .Bits = {0, 1}, .First = 1, .Count = 10},
        {"noname_77", 8, ftWord},
        {"2601", 10, ftByte, 11},
        {"2602", 11, ftByte},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolMKT1::MarkUnusedFields()
{
    // When 2601 holds 11, flags 26_06 to 26_10 take CheckDefault false; any other value, or a
    // missing 2601, makes them true.
    const bool elevenWords = Holds(Find<TField>("2601"), 11);
    for (int n = 6; n <= 10; ++n) SetCheckDefault(Find<TField>(Format("26_%.2d", n)), !elevenWords);
}

void TDevProtocolTK113Shield::Build()
{
    TLayout(*this).Finish();
}

void TDevProtocolOrion::Build()
{
    // The shared head uses bits 0 to 6 of byte 9, so ParamP takes the free bit 7, and the
    // remaining flags continue through bytes 10 and 11.
    static const TLayoutRow rows[] = {
        {"ParamP", 9, ftByte, 1, false, {7, 1}},
        {"ParamQ", 10, ftByte, 1, false, {0, 1}},
        {"ParamS", 10, ftByte, 1, false, {1, 1}},
        {"ParamCosf", 10, ftByte, 1, false, {2, 1}},
        {"ParamTS_RPO", 10, ftByte, 1, false, {3, 1}},
        {"ParamTS_RPV", 10, ftByte, 1, false, {4, 1}},
        {"ParamTS_SIGN_Disable", 10, ftByte, 1, false, {5, 1}},
        {"ParamTS_SIGN_Enable", 10, ftByte, 1, false, {6, 1}},
        {"ParamTS_SIG_1MTZ", 10, ftByte, 1, false, {7, 1}},
        {"ParamTS_SIG_2MTZ", 11, ftByte, 1, false, {0, 1}},
        {"ParamTS_OZZ_Disable", 11, ftByte, 1, false, {1, 1}},
        {"ParamTS_OZZ_SIGN", 11, ftByte, 1, false, {2, 1}},
        {"VAK_StateTU1_On", 12, ftWord},
        {"VAK_StateTU1_Off", 14, ftWord},
    };
    TLayout l(*this);
    // The shared head must be added before this block's own rows.
    l.Rows(RelayProtectionHead);
    l.Rows(rows);
    l.Finish();
}

void TDevProtocolSirius::Build()
{
    // As with Orion, bit 7 of byte 9 is the first bit left free by the shared head.
    static const TLayoutRow rows[] = {
        {"ParamTS_LedGuard", 9, ftByte, 1, false, {7, 1}},
        {"ParamTS_RPV", 10, ftByte, 1, false, {0, 1}},
        {"ParamTS_RPO", 10, ftByte, 1, false, {1, 1}},
        {"ParamTS_SIG_1MTZ", 10, ftByte, 1, false, {2, 1}},
        {"ParamTS_SIG_2MTZ", 10, ftByte, 1, false, {3, 1}},
        {"ParamTS_OZZ", 10, ftByte, 1, false, {4, 1}},
        {"ParamTS_SwitchState", 10, ftByte, 1, false, {5, 1}},
    };
    TLayout l(*this);
    l.Rows(RelayProtectionHead);
    l.Rows(rows);
    l.Finish();
}

// ---------------------------------------------------------------------------------
// Siemens Symap

void TSiemensRegister::Build()
{
    // The mask words: the bits of word w under its stem and the bit number.
    static const TLayoutRow rows[] = {
        {"DevType", 0, ftByte, 6},
        {"Rez1", 1, ftByte},
        {.Key = "SRegAddr%.2d", .Offset = 2, .Type = ftWord, .First = 0, .Count = 16},
        {.Key = "SymapInput%.2d", .Offset = 34, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "SymapOutput%.2d", .Offset = 36, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD5_DI_ExtBoard_WORD1_%.2d", .Offset = 38, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD5_DI_ExtBoard_WORD2_%.2d", .Offset = 40, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD5_DI_ExtBoard_WORD3_%.2d", .Offset = 42, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD5_DQ_ExtBoard_WORD1_%.2d", .Offset = 44, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD5_DQ_ExtBoard_WORD2_%.2d", .Offset = 46, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD25_Alarm1_Status_%.2d", .Offset = 48, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD25_Alarm2_Status_%.2d", .Offset = 50, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD25_Alarm3_Status_%.2d", .Offset = 52, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD25_Alarm4_Status_%.2d", .Offset = 54, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "DP_MD25_Alarm5_Status_%.2d", .Offset = 56, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "PLC_Event_W1_%.2d", .Offset = 58, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "PLC_Alarm_W1_%.2d", .Offset = 60, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "PLC_Alarm_W2_%.2d", .Offset = 62, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
        {.Key = "PLC_Alarm_W3_%.2d", .Offset = 64, .Type = ftWord, .Default = 1, .Bits = {0, 1}, .Count = 16},
    };
    LayOutTable(*this, rows);
}

void TDevProtocolSiemensSymap::Build()
{
    static const TLayoutRow rows[] = {
        {"DevType_rez", 0, ftByte, 6},
        {"PeriodM", 6, ftWord},  // poll period
        {"PeriodUM", 8, ftByte}, // its unit
        {.Key = "SRegisterEnabled%.2d", .Offset = 9, .Type = ftWord, .Bits = {0, 1}, .Count = Registers},
    };
    TLayout l(*this);
    l.Rows(rows);
    // Pads from wherever the rows ended up to offset 70, so the register lists always start at 70
    // whatever Registers is.
    l.Skip(70 - l.Offset()); // reserved
    for (int n = 0; n < Registers; ++n)
        if (auto* descriptor = l.List<TSiemensRegister>(Format("SiemensRegister%.2d", n),
                                                        Format("Siemens register %.2d", n + 1)))
            registers_.push_back(descriptor);
    l.Finish();
}

TSiemensRegister* TDevProtocolSiemensSymap::RegisterByIndex(int index) const
{
    // An index outside 0 to RegisterCount - 1 yields null.
    return index >= 0 && index < RegisterCount() ? registers_[static_cast<size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------------
// The table

namespace {

template <class T>
std::unique_ptr<TDevProtocol> MakeBlock(TMemoryBlock* block, int32_t offset, std::string name, TField*)
{
    return MakeList<T>(std::move(name), block, offset);
}

// By protocol index: the block class's factory and the area its block needs.
struct TProtocolEntry {
    TDevProtocolFactory Make;
    int32_t AreaSize;
};

// The area size used for indexes 1 to 27; the Symap block also lays its registers from this same
// offset.
constexpr int32_t Plain = 70;

// Indexed directly by protocol index, so entry 0 has no factory and the order of the entries must
// match the indexes in the trailing notes.
const TProtocolEntry Protocols[ProtocolCount] = {
    {nullptr, 0}, // 0: Нет
    {MakeBlock<TDevProtocolIEC>, Plain}, // 1
    {MakeBlock<TDevProtocolModBus>, Plain}, // 2
    {MakeBlock<TDevProtocolTM800A>, Plain}, // 3
    {MakeBlock<TDevProtocolTM800B>, Plain}, // 4
    {MakeBlock<TDevProtocolKompas>, Plain}, // 5
    {MakeBlock<TDevProtocolKompasPU>, Plain}, // 6
    {MakeBlock<TDevProtocolMercury>, Plain}, // 7
    {MakeDCON, Plain}, // 8
    {MakeBlock<TDevProtocolGranit>, Plain}, // 9
    {MakeBlock<TDevProtocolMKT2>, Plain}, // 10: МКТ-2
    {MakeBlock<TDevProtocolMKT3>, Plain}, // 11: МКТ-3
    {MakeBlock<TDevProtocolTM120>, Plain}, // 12: ТМ 120
    {MakeBlock<TDevProtocolCE304>, Plain}, // 13: IEC 1107
    {MakeBlock<TDevProtocolProton>, Plain}, // 14: Протон-К
    {MakeBlock<TDevProtocolTM512>, Plain}, // 15: ТМ 512
    {MakeBlock<TDevProtocolRPT80>, Plain}, // 16: РПТ-80
    {MakeBlock<TDevProtocolANSI>, Plain}, // 17: ANSI C1218-21
    {MakeBlock<TDevProtocolUTM7>, Plain}, // 18: УТМ-7
    {MakeBlock<TDevProtocolSET>, Plain}, // 19: СЭТ-4ТМ
    {MakeBlock<TDevProtocolUTS8>, Plain}, // 20: УТС-8
    {MakeBlock<TDevProtocolMKT1>, Plain}, // 21: МКТ-1
    {MakeBlock<TDevProtocolTM500>, Plain}, // 22: ТМ 500
    {MakeBlock<TDevProtocolTM51>, Plain}, // 23: МК 51
    {MakeBlock<TDevProtocolTM55>, Plain}, // 24: МК 55
    {MakeBlock<TDevProtocolTK113Shield>, Plain}, // 25: ТК113 Щит
    {MakeBlock<TDevProtocolOrion>, Plain}, // 26: Орион-2
    {MakeBlock<TDevProtocolSirius>, Plain}, // 27: Сириус-2
    {MakeBlock<TDevProtocolSiemensSymap>, TDevProtocolSiemensSymap::AreaSize}, // 28: Siemens Symap
};

} // namespace

TDevProtocolFactory DevProtocolFactory(int index)
{
    // Index 0, a negative index or one at or beyond ProtocolCount yields null; index 8, for
    // example, yields MakeDCON.
    return index >= 1 && index < ProtocolCount ? Protocols[index].Make : nullptr;
}

int32_t DevProtocolAreaSize(int index)
{
    // Uses the same bounds as DevProtocolFactory and returns 0 outside them; index 28 gives
    // TDevProtocolSiemensSymap::AreaSize.
    return index >= 1 && index < ProtocolCount ? Protocols[index].AreaSize : 0;
}
