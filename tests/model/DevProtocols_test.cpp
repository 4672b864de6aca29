/*
 * Checks the parameter blocks of device protocols against declared tables and rules. Rows() lists,
 * for each protocol index, the class name, the block size, each key with its byte position and
 * width, and the non-zero bytes its defaults leave. ExpectBlockMatches, ExpectProtocolSwitches and
 * ExpectKeysThroughDevice all read that one table. ExpectRules takes rows of protocol index,
 * optional role, settings and the keys expected in default-check questions. The remaining tests
 * build a ProtocolBlockFixture or a whole document and check DCON relay maps, single-byte text
 * fields and Granit limits directly.
 */
#include "model/uDevProtocols.h"
#include "model/uGrendal.h"
#include "model/uHask1.h"
#include "model/uZumo2.h"
#include "model/uZumo_Classes.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "tests/support/PromptAndLog.h"
#include "tests/support/ProtocolBlockFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace testsupport;

namespace {

// The МЭК words "0109".."0124" at 10..40.
std::vector<KeyAt> IecWords()
{
    std::vector<KeyAt> keys;
    // Keys run two bytes apart with no gap. n = 1 gives Number(109) at 10 and n = 16 gives
    // Number(124) at 40, whose word ends at byte 41, the last byte of the 42-byte IEC block.
    for (int n = 1; n <= 16; ++n) keys.push_back(Word(Number(108 + n), 8 + 2 * n));
    return keys;
}

// The DCON relay maps of outputs 1..16, three bytes each from 10 on.
std::vector<KeyAt> RelayMaps()
{
    std::vector<KeyAt> keys;
    for (int i = 0; i < 16; ++i) {
        char key[16];
        // %.2d pads to two digits, so the keys run from "ParamTU00" to "ParamTU15". i = 15 lands
        // at 55..57, which is the end of the 58-byte DCON block.
        std::snprintf(key, sizeof key, "ParamTU%.2d", i);
        keys.push_back(Record(key, 10 + 3 * i, 3));
    }
    return keys;
}

std::map<int, uint8_t> UnsetTsDescription()
{
    std::map<int, uint8_t> bytes;
    // Fifteen 0xFF bytes at 15..29 cover exactly the Granit "TSDB1" text, which sits at 15 with
    // length 15.
    for (int i = 15; i <= 29; ++i) bytes[i] = 0xFF;
    return bytes;
}

std::map<int, uint8_t> Merge(std::map<int, uint8_t> a, const std::map<int, uint8_t>& b)
{
    // std::map::insert skips keys already present, so on a duplicate the entry from a wins. The
    // Granit merge has none, since 31..38 all lie past 29.
    a.insert(b.begin(), b.end());
    return a;
}

const std::vector<BlockRow>& Rows()
{
    // Built once on the first call. Each default pair is a byte position and a value, and words
    // are stored low byte first: {2, 0xD0} and {3, 0x07} put 0x07D0 in the word at 2. Positions
    // are packed without alignment, so Kompas has a word at 21 and Granit one at 31.
    static const std::vector<BlockRow> rows = {
        {1, "TDevProtocolIEC", 42,
         Join({Byte("noname_9", 0), Bit("0102", 1, 0), Bit("0105", 1, 1), Bit("0103", 1, 2), Bit("0106", 1, 6),
               Word("0104", 2), Word("noname_10", 4), Word("0107", 6), Word("0108", 8)},
              IecWords()),
         {{1, 0x02}, {2, 0x1E}}},
        {2, "TDevProtocolModBus", 12,
         {Byte("0201", 0), Byte("noname_13", 1), Word("0203", 2), Word("noname_15", 4), Word("0206", 6),
          Byte("0207", 8), Byte("0208", 9), Byte("0209", 10), Byte("0210", 11)},
         {{2, 0xD0}, {3, 0x07}, {10, 2}, {11, 4}}},
        {3, "TDevProtocolTM800A", 1, {Byte("3001", 0)}, {}},
        {4, "TDevProtocolTM800B", 9, {Word("4001", 2), Word("4006", 6), Byte("4007", 8)}, {{2, 0xD0}, {3, 0x07}}},
        {5, "TDevProtocolKompas", 24,
         {Byte("5001", 0), Bit("5002", 1, 0), Bit("5003", 1, 1), Word("5004", 2), Word("0506", 6), Word("0507", 8),
          Word("0508", 10), Word("0509", 12), Byte("0512", 14), Byte("0513", 15), Byte("0514", 16), Byte("0515", 17),
          Byte("0516", 18), Byte("0517", 19), Byte("TrigEvenLinkDown_Cmd", 20),
          Word("TrigEvenLinkDown_Timeout", 21), Byte("TrigEvenLinkDown_RepeatCount", 23)},
         {{2, 0xF4}, {3, 0x01}, {21, 0x0A}, {23, 2}}},
        {6, "TDevProtocolKompasPU", 56, {}, {}},
        {7, "TDevProtocolMercury", 26,
         Join({LongWord("noname_18", 0), Word("noname_19", 4), Word("07006", 6), Byte("07007", 8),
               Byte("noname_20", 9), Text("07pass", 18, 8)},
              NumberedFlags(701, 32, 10)),
         {}},
        {8, "TDevProtocolDCON", 58,
         Join({Byte("0801", 0), Bit("0802", 1, 1), Word("0803", 2), Word("0806", 6), Byte("0807", 8)}, RelayMaps()),
         {{2, 0xD0}, {3, 0x07}}},
        {9, "TDevProtocolGranit", 44,
         {Byte("0901", 0), Word("0906", 6), Word("0907", 8), Word("0908", 10), Word("0909", 12), Byte("verTS1", 14),
          Text("TSDB1", 15, 15), Byte("TrigEvenLinkDown_Cmd", 30), Word("TrigEvenLinkDown_Timeout", 31),
          Byte("TrigEvenLinkDown_RepeatCount", 33), Byte("BindTUGranit_CmdTU", 34), Byte("AdrServiceCmdGranit", 35),
          Byte("AFBServTU", 36), Bit("ReqInvalidTS", 37, 0), Bit("ReqInvalidTIT", 37, 1),
          Word("PU_TU_ExecTimeout", 38), Byte("LinkDownCmdVAK", 40), Byte("ServicedPUTU", 41),
          Word("SMeandrPeriod", 42)},
         Merge(UnsetTsDescription(), {{31, 0x0A}, {33, 2}, {36, 1}, {38, 5}})},
    };
    return rows;
}

} // namespace

TEST(DevProtocols, BlocksMatchTheirTables)
{
    // Every table row goes through ExpectBlockMatches, so indexes 1..9 are all covered by this one
    // loop.
    for (const BlockRow& row : Rows()) ExpectBlockMatches(row);
}

TEST(DevProtocols, TableHasTheBlocksOfTheFirstNineIndexes)
{
    // Index 0, negative indexes and ProtocolCount itself must yield nullptr. Only 1..9 are
    // required to give a block.
    EXPECT_EQ(DevProtocolFactory(0), nullptr);
    EXPECT_EQ(DevProtocolFactory(-1), nullptr);
    EXPECT_EQ(DevProtocolFactory(ProtocolCount), nullptr);
    for (int i = 1; i <= 9; ++i) EXPECT_NE(DevProtocolFactory(i), nullptr) << i;
}

TEST(DevProtocols, SelectingAProtocolLeavesOnlyItsDefaultsInTheArea) { ExpectProtocolSwitches(Rows()); }

TEST(DevProtocols, DeviceFindsTheKeysOfTheActiveBlockOnly) { ExpectKeysThroughDevice(Rows()); }

TEST(DevProtocols, BlocksWithoutARuleAskOnlyAboutFixedFields)
{
    // No row sets anything. Protocol 3 still expects its only field, "3001", to be asked about,
    // while the other protocols expect no question.
    ExpectRules({
        {1, std::nullopt, {}, {}},
        {3, std::nullopt, {}, {"3001"}},
        {4, std::nullopt, {}, {}},
        {6, std::nullopt, {}, {}},
        {7, std::nullopt, {}, {}},
        {9, std::nullopt, {}, {}},
    });
}

TEST(DevProtocols, ModBusDeviceTypeTenFixesTheRequestFunctions)
{
    // With "0201" at 10, both request-function bytes are asked about. Pinning "0210" to 4, which
    // is also its default byte in Rows, drops it from the questions. Types 0 and 11 instead ask
    // about "0208".
    ExpectRules({
        {2, std::nullopt, {{"0201", 10}}, {"0209", "0210"}},
        {2, std::nullopt, {{"0201", 10}, {"0210", 4}}, {"0209"}},
        {2, std::nullopt, {{"0201", 0}}, {"0208"}},
        {2, std::nullopt, {{"0201", 11}}, {"0208"}},
    });
}

TEST(DevProtocols, KompasRouteBeyondItsEndKeepsItsDefaults)
{
    // Every route field is away from its default; "0512" is the row's count.
    const KeySet beyond[] = {{"0515", "0516", "0517"}, {"0516", "0517"}, {"0517"}, {}, {}};
    std::vector<RuleRow> rows;
    // beyond[count] holds the route fields past the count and is empty from 3 on. Type 1 asks only
    // about those fields. Types 0 and 2 add "0513" and "0514", plus "0512" unless the count is 0.
    // For count 2 and type 0 the expected set is {"0512", "0513", "0514", "0517"}.
    for (int count = 0; count <= 4; ++count) {
        rows.push_back({5, std::nullopt, {{"5001", 1}, {"0512", count}}, beyond[count]});
        for (int type : {0, 2}) {
            KeySet asked = beyond[count];
            asked.insert({"0513", "0514"});
            if (count != 0) asked.insert("0512");
            rows.push_back({5, std::nullopt, {{"5001", type}, {"0512", count}}, asked});
        }
    }
    ExpectRules(rows);
}

TEST(DevProtocols, DconControlPointUsesBothSettingsWhateverItsType)
{
    std::vector<RuleRow> rows;
    for (int type : {0, 1, 2, 3}) {
        // With role 1, no module type expects any question.
        rows.push_back({8, 1, {{"0801", type}}, {}});
        // A control point's slot (role 0) and a block made without the role field.
        const KeySet asked = type == 1 ? KeySet{"0803"} : type == 2 ? KeySet{"0802"} : KeySet{"0802", "0803"};
        // Type 1 leaves only "0803" asked, type 2 only "0802", and types 0 and 3 both. The same
        // holds for role 0 and for a block made without a role field.
        rows.push_back({8, 0, {{"0801", type}}, asked});
        rows.push_back({8, std::nullopt, {{"0801", type}}, asked});
    }
    ExpectRules(rows);
}

// The flag "Выдавать ТИТ без преобразования" is free for the module type whose page
// enables its check box: "I-7017" on a Tramel-5141 device, "I-7052/52D" elsewhere. Each
// document kind's first device, a КП DCON device with both flags away from their
// defaults, is checked whole: the questions name exactly the flags its type does not
// use.
TEST(DevProtocols, DconFlagsFreeForTheTypesTheirPageEnables)
{
    // rawTitType is the module type for which "0802" is free in that document kind. make is a
    // plain function pointer, which the captureless lambdas below convert to.
    struct Kind {
        const char* name;
        std::unique_ptr<TZumo2Doc> (*make)();
        int rawTitType;
    };
    const Kind kinds[] = {
        {"Zumo2", [] { return MakeZumo2Doc(); }, 1},
        {"Pelvar-44", [] { return MakeHask1Doc(6); }, 1},
        {"Tramel-5141", [] { return MakeGrendalDoc(); }, 3},
    };
    for (const Kind& kind : kinds) {
        auto doc = kind.make();
        doc->ResetDefaults();
        TDevice& device = *doc->DeviceByIndex(0);
        device.RoleField()->SetValue(int32_t{0});
        // ProtocolCodes[8] is the code that must select the DCON block, as the dynamic_cast below
        // requires.
        device.ProtocolField()->SetValue(int32_t{ProtocolCodes[8]});
        auto* dcon = dynamic_cast<TDevProtocolDCON*>(device.ActiveProtocol());
        ASSERT_NE(dcon, nullptr) << kind.name;
        // Only the kind whose raw type is 3 must report GrendalDevice.
        EXPECT_EQ(dcon->GrendalDevice(), kind.rawTitType == 3) << kind.name;
        for (int type : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(kind.name) + ", module type " + std::to_string(type));
            for (const auto& [key, value] : Settings{{"0801", type}, {"0802", 1}, {"0803", 1000}})
                FieldAt(device, key).SetValue(value);
            // Two answers cover the most questions expected, one per flag. mrNo keeps the values
            // set above.
            testsupport::ScriptedPrompt prompt{mrNo, mrNo};
            TDefaultCheckRun run{0, &prompt};
            device.CheckDefaults("Doc.Устройство_01", run);
            KeySet asked;
            // A question counts for a key when it holds "." followed by the key and a closing
            // quote, that is, when the quoted path ends in that key.
            for (const std::string& q : prompt.Questions())
                for (const char* key : {"0802", "0803"})
                    if (q.find(std::string(".") + key + "\"") != std::string::npos) asked.insert(key);
            // Since asked is a set, equal sizes mean that no question fell outside the two flags
            // and none named the same flag twice.
            EXPECT_EQ(prompt.Questions().size(), asked.size()) << "no other question";
            KeySet expected;
            // For a kind with raw type 1, module type 1 expects only "0803", unless 1 is also
            // DconHoldTimeModule.
            if (type != kind.rawTitType) expected.insert("0802");
            if (type != DconHoldTimeModule) expected.insert("0803");
            EXPECT_EQ(asked, expected);
        }
    }
}

TEST(DevProtocols, DconRelayMapsFollowTheOutputs)
{
    ProtocolBlockFixture f(8);
    auto& dcon = dynamic_cast<TDevProtocolDCON&>(f.Block());
    ASSERT_EQ(dcon.ParamTUCount(), 16);
    // The 16 maps are reachable only by index 0..15; -1 and 16 give nullptr.
    EXPECT_EQ(dcon.ParamTUByIndex(-1), nullptr);
    EXPECT_EQ(dcon.ParamTUByIndex(16), nullptr);
    for (int i = 0; i < 16; ++i) {
        char key[16], name[32];
        std::snprintf(key, sizeof key, "ParamTU%.2d", i);
        // Display names count from 1, so index 0 must be named "Канал 01".
        std::snprintf(name, sizeof name, "Канал %.2d", i + 1);
        const TParamTU* map = dcon.ParamTUByIndex(i);
        ASSERT_NE(map, nullptr) << i;
        EXPECT_EQ(map, dcon.FindField(key)) << i;
        EXPECT_EQ(map->Name, name);
        // NodeOffset includes the fixture's leading Guard bytes, so subtracting them leaves 10 + 3
        // * i.
        EXPECT_EQ(map->NodeOffset() - ProtocolBlockFixture::Guard, 10 + 3 * i);
    }

    // Output 16 lies at area bytes 55..57.
    f.Set("ParamTU15.type", 0x12);
    f.Set("ParamTU15.select_on", 3);
    f.Set("ParamTU15.select_off", 4);
    f.Set("ParamTU15.execute_on", 5);
    f.Set("ParamTU15.execute_off", 6);
    // type fills byte 55. select_on and select_off share byte 56, with on in the low nibble and
    // off in the high nibble (0x43). execute_on and execute_off share byte 57 the same way (0x65).
    EXPECT_EQ(f.NonZeroArea(), (std::map<int, uint8_t>{{55, 0x12}, {56, 0x43}, {57, 0x65}}));
    EXPECT_TRUE(f.GuardsIntact());
}

TEST(DevProtocols, TsDescriptionAndPasswordAreWindows1251Texts)
{
    ProtocolBlockFixture granit(9);
    // After the reset, the fifteen 0xFF default bytes must read back as fifteen "я".
    granit.Block().ResetDefaults();
    TField& ts = granit.Field("TSDB1");
    std::string fifteenYa;
    for (int i = 0; i < 15; ++i) fifteenYa += "я";
    EXPECT_EQ(ts.GetValue().ToString(), fifteenYa);

    // The grid stores raw bytes through the field's text.
    const std::string raw = "123" + std::string(12, '\xFF');
    // The raw bytes are turned into UTF-8 first, so the field's own conversion back yields exactly
    // "123" and twelve 0xFF. Bytes 14 and 30 staying 0 shows that the write kept to 15..29.
    ts.SetValue(platform::AnsiToUtf8(raw));
    const std::vector<uint8_t> area = granit.Area();
    EXPECT_EQ(std::string(area.begin() + 15, area.begin() + 30), raw);
    EXPECT_EQ(platform::Utf8ToAnsi(ts.GetValue().ToString()), raw);
    EXPECT_EQ(area[14], 0);
    EXPECT_EQ(area[30], 0);

    ProtocolBlockFixture mercury(7);
    // Eight characters become eight bytes at 18..25, one byte per letter in the single-byte code
    // page.
    mercury.Set("07pass", "Пароль12");
    const std::vector<uint8_t> m = mercury.Area();
    EXPECT_EQ(std::string(m.begin() + 18, m.begin() + 26), "\xCF\xE0\xF0\xEE\xEB\xFC" "12");
    EXPECT_EQ(mercury.Field("07pass").GetValue().ToString(), "Пароль12");
    // Longer than its 8 bytes: cut, nothing past the block.
    mercury.Set("07pass", "Пароль123456");
    // Only the first eight characters are kept, and GuardsIntact shows nothing was written past
    // the area.
    EXPECT_EQ(mercury.Field("07pass").GetValue().ToString(), "Пароль12");
    EXPECT_TRUE(mercury.GuardsIntact());
}

TEST(DevProtocols, GranitServicedTuBlockIsLimitedToOneToFifteen)
{
    ProtocolBlockFixture f(9);
    TField& afb = f.Field("AFBServTU");
    // The declared limits 1..15 make 16 and 0 throw platform::Exception, and byte 36 keeps the 15
    // stored before them.
    EXPECT_EQ(afb.MinValue, 1);
    EXPECT_EQ(afb.MaxValue, 15);
    f.Set("AFBServTU", 15);
    EXPECT_THROW(f.Set("AFBServTU", 16), platform::Exception);
    EXPECT_THROW(f.Set("AFBServTU", 0), platform::Exception);
    EXPECT_EQ(f.Area()[36], 15);

    // A TU time-out of 5 within the word's own range.
    TField& timeout = f.Field("PU_TU_ExecTimeout");
    // Unlike AFBServTU, the time-out keeps the full word range. Its default of 5 sits at byte 38
    // in Rows.
    EXPECT_EQ(timeout.MinValue, 0);
    EXPECT_EQ(timeout.MaxValue, 65535);
}
