/*
 * Checks the Zumo2 parameter document end to end: the block layout and named elements of a fresh
 * document, the defaults ResetDefaults writes at fixed absolute addresses, the Intel HEX file
 * SaveToFile writes, and how LoadFromFile treats matching, foreign and truncated files. Helpers in
 * the anonymous namespace build reset documents, read bytes by absolute address and write files
 * with blocks trimmed at their ends. Most tests run the same way: fill a source document, save it
 * to a temporary directory, load it into another document with a scripted prompt and log recorder,
 * then compare the two through AddressMap.
 */
#include "model/Mirvak_const.h"
#include "model/uGrendal.h"
#include "model/uZumo2.h"
#include "model/uZumo7.h"
#include "tests/support/DocumentImage.h"
#include "tests/support/PromptAndLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using testsupport::AddressMap;
using testsupport::RunCommand;
using testsupport::ScopedLogRecorder;
using testsupport::ScriptedPrompt;

using testsupport::ErrorOf;

namespace {

// A base document that counts its validations.
class TCountingDoc : public TZumo2Doc {
public:
    // Incremented by each Validate call, so a test can show that a refused load stops before
    // validation.
    int validations = 0;
    void Validate() override { ++validations; }
};

// MakeZumo2Doc yields an image of zeros, as the first test asserts, so ResetDefaults is what
// writes the table defaults; tests that need the zeroed image call MakeZumo2Doc directly.
std::unique_ptr<TZumo2Doc> NewDocument()
{
    auto doc = MakeZumo2Doc();
    doc->ResetDefaults();
    return doc;
}

// The bytes of the document at an absolute address.
std::vector<uint8_t> At(const TZumo2Doc& doc, uint32_t address, size_t count)
{
    std::vector<uint8_t> out(count);
    // CopyRange is called through a non-const reference, hence the cast; the document is only
    // read.
    auto& image = const_cast<TMemory&>(doc.Image);
    // The image is addressed relative to BaseAddress, so absolute 0x08004040 becomes offset 0x40;
    // a failed copy is reported with the address in hex and the zero-filled vector is still
    // returned.
    EXPECT_TRUE(image.CopyRange(address - doc.BaseAddress, out, false)) << std::hex << address;
    return out;
}

// Writes the document's image as a parameter file, each block cut by `cut[i]` bytes at
// its end (a whole block when its cut is its size).
void SaveCut(const TZumo2Doc& doc, const std::filesystem::path& file, std::vector<int32_t> cut)
{
    TMemory m;
    for (int i = 0; i < doc.Image.BlockCount(); ++i) {
        const TMemoryBlock* b = doc.Image.BlockByIndex(i);
        // cut needs one entry per block; a cut equal to the block size, such as 84 for the header,
        // leaves nothing, and that block is then absent from the file.
        const int32_t size = b->Size - cut[static_cast<size_t>(i)];
        if (size <= 0) continue;
        // Blocks are written at their absolute addresses, so the trimmed file reads like a saved
        // one with bytes missing at each block end.
        std::memcpy(m.AddBlock(doc.BaseAddress + b->Address, size)->Data(), b->Data(), static_cast<size_t>(size));
    }
    m.SaveToHexFile(file, false, 0, 16);
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Pieces keep their trailing newline so a test can check the exact CRLF ending; a last piece
    // without a newline is still returned, and empty text gives no lines.
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

TEST(Zumo2Doc, MembersListsAndPortsOfTheBaseModel)
{
    auto doc = MakeZumo2Doc();
    // The expected values are compared as one struct, so a mismatch prints every member at once.
    EXPECT_EQ(testsupport::MembersOf(*doc), (testsupport::TDocMembers{"Zumo2", "Zumo2", 0x08004000,
                                                                      "Scheme ID:8.0.0.0", 0x00D59B7E, 0x0FEFEFBE, 255}));
    EXPECT_FALSE(doc->LinearHex);
    EXPECT_FALSE(doc->FirmwareWithParamsAllowed);

    ASSERT_EQ(doc->Image.BlockCount(), 3);
    // Addresses are relative to BaseAddress 0x08004000; the 84-byte header ends with the 20-byte
    // scheme text at offset 64, since 64 + 20 = 84.
    const std::pair<uint32_t, int32_t> blocks[] = {{0x0000, 84}, {0x0200, 14800}, {0x7000, 1925}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc->Image.BlockByIndex(i)->Address, blocks[i].first);
        EXPECT_EQ(doc->Image.BlockByIndex(i)->Size, blocks[i].second);
    }
    for (const auto& [address, byte] : AddressMap(*doc)) ASSERT_EQ(byte, 0) << "a new image holds zeros";

    struct Elements {
        int count, expectedCount;
        std::function<TFieldLst*(int)> byIndex;
        const char* nameFormat;
        uint32_t block;
        int32_t start, size;
        const char* className;
    };
    // Each row gives the list, its count, a name pattern with a 1-based two-digit number, its
    // block and a fixed stride: device i lies at 724*i in block 0x200, and logic channels follow
    // at 14480 = 20*724, so 20*16 = 320 bytes fill that block to 14800. Apertures start at 1200
    // and scales at 1400 = 1200 + 50*4 in block 0x7000.
    const Elements elements[] = {
        {doc->DeviceCount(), 20, [&](int i) { return doc->DeviceByIndex(i); }, "Устройство_%.2d", 0x200, 0, 724, "TDevice"},
        {doc->LogicChannelCount(), 20, [&](int i) { return doc->LogicChannelByIndex(i); }, "Логический_канал_%.2d", 0x200,
         14480, 16, "TLogic"},
        {doc->ApertureCount(), 50, [&](int i) { return doc->ApertureByIndex(i); }, "Апертура_%.2d", 0x7000, 1200, 4,
         "TAppertureTIT"},
        {doc->ScaleCount(), 50, [&](int i) { return doc->ScaleByIndex(i); }, "Преобразование_%.2d", 0x7000, 1400, 8,
         "TScaleTIT"},
    };
    for (const Elements& e : elements) {
        EXPECT_EQ(e.count, e.expectedCount) << e.nameFormat;
        for (int i = 0; i < e.count; ++i) {
            TFieldLst* element = e.byIndex(i);
            const std::string name = platform::Format(e.nameFormat, i + 1);
            ASSERT_NE(element, nullptr) << name;
            EXPECT_EQ(element->Name, name);
            EXPECT_EQ(doc->FindField(name), element) << name;
            EXPECT_EQ(element->Block->Address, e.block) << name;
            EXPECT_EQ(element->NodeOffset(), e.start + e.size * i) << name;
            EXPECT_EQ(element->Size, e.size) << name;
            EXPECT_STREQ(element->ClassName(), e.className) << name;
        }
        // One past the last index must give nullptr rather than throw.
        EXPECT_EQ(e.byIndex(e.count), nullptr);
    }
    EXPECT_EQ(doc->InverseTSCount(), 0);
    EXPECT_EQ(doc->InverseTSByIndex(0), nullptr);

    // Only three names are offered although four ports are found below: the USB port exists at
    // offset 24 but is not in the name list.
    EXPECT_EQ(doc->GetPortNames(), (std::vector<std::string>{"COM", "XPort", "485"}));
    struct Port {
        const char *key, *className, *name;
        int32_t offset, duplex;
    };
    for (const Port& p : {Port{"UART0", "TPortCOM", "COM", 0, 0}, Port{"UART1", "TUART", "XPort", 8, 1},
                          Port{"UART2", "TUART", "485", 16, 0}, Port{"USB", "TUART", "USB", 24, 1}}) {
        auto* port = doc->Find<TUART>(p.key);
        ASSERT_NE(port, nullptr) << p.key;
        EXPECT_STREQ(port->ClassName(), p.className);
        EXPECT_EQ(port->Name, p.name);
        EXPECT_EQ(port->Offset, p.offset);
        EXPECT_EQ(port->DuplexDefault(), p.duplex);
    }
    EXPECT_EQ(doc->SchemeIdField()->Offset, 64);
    EXPECT_EQ(doc->SchemeIdField()->Size, 20);
    // With the device's port field still zero, the device reports the first port name.
    EXPECT_EQ(doc->DeviceByIndex(0)->DevicePortName(), "COM") << "port 0 in a new image of zeros";

    // Only three entries of the model name table are checked here.
    EXPECT_STREQ(ModelNames[0], "Zumo2");
    EXPECT_STREQ(ModelNames[17], "Zumo2 Siemens");
    EXPECT_STREQ(ModelNames[9], "Pelvar-42 2хС1-ТЧ");

    // Both exception types must be reachable through the EDevChannelException and
    // platform::Exception bases, so handlers that catch by base see them.
    const EDevChannelINValidValueException invalid("x");
    const EDevChannelRangeCheckFailedException range("y");
    EXPECT_NE(dynamic_cast<const EDevChannelException*>(&invalid), nullptr);
    EXPECT_NE(dynamic_cast<const platform::Exception*>(&range), nullptr);
}

TEST(Zumo2Doc, ResetDocumentHoldsTheTablesDefaults)
{
    auto doc = NewDocument();
    // h is the absolute start of the header block; every spot below is an absolute address read
    // through At.
    const uint32_t h = 0x08004000;
    const std::string scheme = "Scheme ID:8.0.0.0";
    std::vector<uint8_t> schemeBytes(scheme.begin(), scheme.end());
    // The scheme area is a fixed 20 bytes, zero-padded after the 17 text characters.
    schemeBytes.resize(20, 0);
    EXPECT_EQ(At(*doc, h + 0x40, 20), schemeBytes);
    EXPECT_EQ(doc->SchemeIdField()->GetValue().ToString(), scheme);

    struct Spot {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    // Expected defaults: the four port records at 8-byte steps from the block start, common header
    // values after them, the first bytes of device 1 and byte 75 of devices 1 and 2 (stride 724),
    // logic channel 1 at 14480 into block 0x200, and the first and 50th scale (1400 + 49*8) plus
    // the first aperture in the block at absolute 0x0800B000.
    const Spot spots[] = {
        {h + 0, {0, 0}},   {h + 8, {8, 0}},        {h + 16, {0, 0}},       {h + 24, {8, 0}},   // ports
        {h + 34, {0, 0}},  {h + 36, {0xC8, 0}},    {h + 38, {0, 0}},       {h + 42, {0x1A, 0}}, // common
        {h + 44, {0, 0}},  {h + 46, {0xF4, 0x01}}, {h + 48, {0xF4, 0x01}}, {h + 50, {0, 0}},
        {h + 52, {0xA0, 0x05}}, {h + 54, {0, 0}},  {h + 56, {0xFF, 0xFF}}, {h + 58, {0, 0}},
        {0x08004200, {0x00, 0xC2, 0x01, 0x00}},             // device 1
        {0x08004200 + 75, {0xFF}},
        {0x08004200 + 724 + 75, {0xFF}},                    // device 2
        {0x08004200 + 14480 + 3, {0x01}},                   // logical channel 1
        {0x08004200 + 14480 + 6, {0xFF, 0xFF}},
        {0x0800B000 + 1400, {0, 0, 0x80, 0x3F, 0, 0, 0, 0}}, // TIT conversion 1
        {0x0800B000 + 1400 + 49 * 8, {0, 0, 0x80, 0x3F, 0, 0, 0, 0}},
        {0x0800B000 + 1200, {0, 0, 0, 0}},                  // TIT aperture 1
    };
    for (const Spot& s : spots) EXPECT_EQ(At(*doc, s.address, s.bytes.size()), s.bytes) << std::hex << s.address;
}

TEST(Zumo2Doc, SavedFileHasTheBlocksInRecordsOf16Bytes)
{
    testsupport::TempDir dir;
    auto doc = NewDocument();
    doc->SaveToFile(dir / "new.hex");
    const std::vector<std::string> lines = Lines(testsupport::ReadFile(dir / "new.hex"));
    ASSERT_FALSE(lines.empty());
    // The Intel HEX extended linear address record sets the upper 16 address bits to 0x0800; the
    // file ends with the end-of-file record.
    EXPECT_EQ(lines.front(), ":020000040800F2\r\n");
    EXPECT_EQ(lines.back(), ":00000001FF\r\n");

    // The data records, as (address, length), in order.
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    // Each block is cut into 16-byte records at the low 16 bits of its absolute address, with a
    // shorter last one: the header's 84 bytes give five full records and one of 4.
    for (const auto& [start, size] : {std::pair<uint32_t, uint32_t>{0x4000, 84}, {0x4200, 14800}, {0xB000, 1925}})
        for (uint32_t at = 0; at < size; at += 16) expected.push_back({start + at, std::min(16u, size - at)});
    std::vector<std::pair<uint32_t, uint32_t>> records;
    int extended = 0;
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        // Only the final CR may appear, so no line holds a stray carriage return.
        EXPECT_EQ(line.find('\r'), line.size() - 2);
        // In the Intel HEX layout characters 1-2 are the byte count, 3-6 the address and 7-8 the
        // record type.
        const std::string type = line.substr(7, 2);
        if (type == "04") ++extended;
        if (type == "00")
            records.push_back({std::stoul(line.substr(3, 4), nullptr, 16), std::stoul(line.substr(1, 2), nullptr, 16)});
    }
    // All three blocks lie within 0x0800xxxx, so a single extended address record covers them.
    EXPECT_EQ(extended, 1);
    EXPECT_EQ(records, expected);
    // 84, 14800 and 1925 bytes round up to 6, 925 and 121 records of 16 bytes.
    EXPECT_EQ(records.size(), 6u + 925u + 121u);
}

TEST(Zumo2Doc, PeersReadTheSavedFile)
{
    // The test needs the Python intelhex module and srec_cat on the path; without them it fails at
    // these asserts.
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c 'import intelhex' 2>/dev/null"), 0)
        << "the Debian package python3-intelhex is needed";
    ASSERT_EQ(RunCommand("command -v srec_cat >/dev/null"), 0) << "the Debian package srecord is needed";
    testsupport::TempDir dir;
    auto doc = NewDocument();
    doc->DeviceByIndex(3)->Find<TField>("000")->SetValue(int32_t{0x1234});
    doc->SaveToFile(dir / "saved.hex");

    // The Python reader's view of the file must list the same address and byte lines as the
    // document itself.
    EXPECT_EQ(testsupport::IntelHexLines(dir / "saved.hex"), testsupport::AddressLines(*doc));

    // srec_cat writes the same data in its own layout, so loading it checks the reader on a file
    // this code did not write.
    ASSERT_EQ(testsupport::SrecRewrite(dir / "saved.hex", dir / "other.hex"), 0);
    auto back = MakeZumo2Doc();
    ScriptedPrompt prompt; // any question fails the test
    back->Prompt = &prompt;
    // Questions and log lines are collected to show the load runs silently.
    ScopedLogRecorder log;
    back->LoadFromFile(dir / "other.hex");
    EXPECT_EQ(AddressMap(*back), AddressMap(*doc));
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Zumo2Doc, RoundTripKeepsBytesOfNoField)
{
    testsupport::TempDir dir;
    auto doc = NewDocument();
    // Block 2 is the TIT block at 0x7000; offsets 0..1199 lie before the first aperture and
    // 1800..1924 after the last scale (1400 + 50*8), so no field covers them.
    uint8_t* tit = doc->Image.BlockByIndex(2)->Data();
    // Values differ from byte to byte, so any shifted or dropped byte shows in the map comparison.
    for (int i = 0; i < 1200; ++i) tit[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int i = 1800; i < 1925; ++i) tit[i] = static_cast<uint8_t>(i * 13 + 5);
    doc->SaveToFile(dir / "pattern.hex");

    auto back = MakeZumo2Doc();
    back->LoadFromFile(dir / "pattern.hex");
    EXPECT_EQ(AddressMap(*back), AddressMap(*doc));
    // The checks at offsets 5 and 1924 show that bytes outside fields survive ResetDefaults.
    back->ResetDefaults();
    EXPECT_EQ(back->Image.BlockByIndex(2)->Data()[5], tit[5]) << "a reset leaves them alone";
    EXPECT_EQ(back->Image.BlockByIndex(2)->Data()[1924], tit[1924]);
}

TEST(Zumo2Doc, OtherSchemeIsRefusedAfterTheBytesAreIn)
{
    testsupport::TempDir dir;
    auto source = NewDocument();
    // The source differs in its scheme text and in one device field, so the target can be checked
    // for both after the refusal.
    source->SchemeIdField()->SetValue("Scheme ID:9.0.0.0");
    source->DeviceByIndex(0)->Find<TField>("000")->SetValue(int32_t{77});
    source->SaveToFile(dir / "v9.hex");

    // MakeDocument builds the counting subclass without a reset, so its scheme text starts empty.
    auto doc = MakeDocument<TCountingDoc>();
    ScriptedPrompt prompt;
    doc->Prompt = &prompt;
    // The load copies the file's bytes, then compares the scheme text with the expected one and
    // throws a two-line message before any validation or default question.
    EXPECT_EQ(ErrorOf([&] { doc->LoadFromFile(dir / "v9.hex"); }),
              "Файл параметров имеет версию \"Scheme ID:9.0.0.0\" вместо \"Scheme ID:8.0.0.0\"\r\n"
              "Прошивка не подходит для контроллера Zumo2");
    EXPECT_EQ(doc->validations, 0);
    EXPECT_TRUE(prompt.Questions().empty());
    // Every byte is the file's but the scheme text, which is the document's from before.
    EXPECT_EQ(doc->SchemeIdField()->GetValue().ToString(), "");
    // Emptying the source's scheme text makes its map comparable: every other byte, the device
    // value 77 included, came from the file.
    source->SchemeIdField()->SetValue(std::string());
    EXPECT_EQ(AddressMap(*doc), AddressMap(*source));
}

TEST(Zumo2Doc, MissingBytesNameTheBlockAndKeepWhatWasCopied)
{
    testsupport::TempDir dir;
    auto source = NewDocument();
    source->DeviceByIndex(0)->Find<TField>("000")->SetValue(int32_t{77});

    // A cut of 1 drops the last byte of the TIT block; the message gives the block as 0800B000 -
    // 0800B785, its start plus 1925 bytes.
    SaveCut(*source, dir / "short.hex", {0, 0, 1});
    auto doc = NewDocument();
    EXPECT_EQ(ErrorOf([&] { doc->LoadFromFile(dir / "short.hex"); }),
              "Файл параметров не имеет блока данных 0800B000 - 0800B785");
    const TMemoryBlock* tit = doc->Image.BlockByIndex(2);
    // The header and device blocks were complete and were taken from the file, the value 77
    // included.
    for (int i = 0; i < 2; ++i) {
        const TMemoryBlock* a = doc->Image.BlockByIndex(i);
        EXPECT_EQ(std::memcmp(a->Data(), source->Image.BlockByIndex(i)->Data(), static_cast<size_t>(a->Size)), 0);
    }
    // The copy stops at the gap, not before the block, so 1924 bytes are in place.
    EXPECT_EQ(std::memcmp(tit->Data(), source->Image.BlockByIndex(2)->Data(), 1924), 0) << "copied up to the gap";
    // The scheme text is the expected one again although the other bytes were copied.
    EXPECT_EQ(doc->SchemeIdField()->GetValue().ToString(), "Scheme ID:8.0.0.0");

    // The scheme text, emptied before the header block was missed, is the document's again.
    SaveCut(*source, dir / "headless.hex", {84, 0, 0});
    // A cut of 84 drops the 84-byte header entirely; the message gives 08004000 - 08004054, as
    // 0x54 = 84.
    auto other = NewDocument();
    EXPECT_EQ(ErrorOf([&] { other->LoadFromFile(dir / "headless.hex"); }),
              "Файл параметров не имеет блока данных 08004000 - 08004054");
    EXPECT_EQ(other->SchemeIdField()->GetValue().ToString(), "Scheme ID:8.0.0.0");

    // A broken HEX line passes its own error through.
    std::istringstream broken(":0100000001FF\r\n");
    // Only that some error reaches the caller is checked, not its text.
    EXPECT_NE(ErrorOf([&] { other->LoadFromStream(broken); }), "(no error)");
}

// A refused file leaves the document's scheme text (and a Zumo 7 document's factory
// record) as they were: what the document then saves, it opens again, asking nothing.
TEST(Zumo2Doc, RefusedFileLeavesADocumentThatSavesAnOpenableFile)
{
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<TZumo2Doc>()> make;
    };
    // Each of three document kinds, the Zumo 7 one given board 610 first, is tried with both
    // refused files.
    const Kind kinds[] = {
        {"Zumo2", MakeZumo2Doc},
        {"Zumo7", [] {
             auto doc = MakeZumo7Doc();
             doc->SetBoardSignature(610);
             return doc;
         }},
        {"Tramel-5141", MakeGrendalDoc},
    };
    // The two ways a file is refused: a missing block (here all of them) and another
    // scheme text.
    const char* const files[] = {"empty", "other scheme"};
    testsupport::TempDir dir;
    for (const Kind& kind : kinds) {
        for (const char* file : files) {
            SCOPED_TRACE(std::string(kind.name) + ", " + file);
            const std::filesystem::path refused = dir / "refused.hex";
            if (std::string(file) == "empty") {
                // A file holding only the end-of-file record has no blocks, so the first block
                // check refuses it.
                testsupport::WriteFile(refused, ":00000001FF\r\n");
            } else {
                auto source = kind.make();
                source->ResetDefaults();
                // Any scheme text other than the kind's ExpectedSchemeId is refused; the rest of
                // this file matches the kind.
                source->SchemeIdField()->SetValue("Scheme ID:9.9.9.9");
                source->SaveToFile(refused);
            }
            auto doc = kind.make();
            doc->ResetDefaults();
            // Snapshot after the reset: a refused load must leave the image, scheme text and
            // caption exactly as this.
            const std::map<uint32_t, uint8_t> before = AddressMap(*doc);
            const std::string caption = doc->GetCaption();
            EXPECT_NE(ErrorOf([&] { doc->LoadFromFile(refused); }), "(no error)");
            EXPECT_EQ(doc->SchemeIdField()->GetValue().ToString(), doc->ExpectedSchemeId);
            EXPECT_EQ(AddressMap(*doc), before) << "nothing else was copied";
            EXPECT_EQ(doc->GetCaption(), caption);

            // Saving after the refusal must give a file that loads with no error, no question and
            // the same bytes, so no half-imported state remains.
            doc->SaveToFile(dir / "saved.hex");
            auto again = kind.make();
            ScriptedPrompt prompt;
            again->Prompt = &prompt;
            EXPECT_EQ(ErrorOf([&] { again->LoadFromFile(dir / "saved.hex"); }), "(no error)");
            EXPECT_TRUE(prompt.Questions().empty());
            EXPECT_EQ(AddressMap(*again), AddressMap(*doc));
        }
    }
}

TEST(Zumo2Doc, DefaultCheckNamesTheDeviceField)
{
    testsupport::TempDir dir;
    auto source = NewDocument();
    // A non-default text in field 003 of device 1 gives the load's default check one question to
    // ask.
    source->DeviceByIndex(0)->Find<TField>("003")->SetValue("X");
    source->SaveToFile(dir / "x.hex");

    auto doc = MakeZumo2Doc();
    TField* text = doc->DeviceByIndex(0)->Find<TField>("003"); // taken before the load
    // Answering No keeps the file's value in the field.
    ScriptedPrompt prompt{mrNo};
    doc->Prompt = &prompt;
    ScopedLogRecorder log;
    doc->LoadFromFile(dir / "x.hex");
    ASSERT_EQ(prompt.Questions().size(), 1u);
    // The question names the field by its dotted path: model, list element, key.
    EXPECT_EQ(prompt.Questions()[0], "Параметр \"Zumo2.Устройство_01.003\" имеет значение X отличное от значения по "
                                     "умолчанию .\rИспользовать значение по умолчанию?");
    EXPECT_EQ(text->GetValue().ToString(), "X") << "fields stay bound to the same bytes";
}

TEST(Zumo2Doc, ForEachDeviceChannelListVisitsBlocksInOrder)
{
    auto doc = MakeZumo2Doc();
    std::vector<std::pair<TDevice*, TDevChannel*>> seen;
    // The callback gets each device with each of its channel blocks; the bool lets it stop the
    // walk.
    doc->ForEachDeviceChannelList([&seen](TDevice& device, TDevChannel& block, bool&) {
        seen.push_back({&device, &block});
    });
    // 20 devices times 20 channel blocks, device-major: entry i belongs to device i/20, block
    // i%20.
    ASSERT_EQ(seen.size(), 400u);
    for (size_t i = 0; i < seen.size(); ++i) {
        TDevice* device = doc->DeviceByIndex(static_cast<int>(i / 20));
        EXPECT_EQ(seen[i].first, device);
        EXPECT_EQ(seen[i].second, device->ChannelBlockByIndex(static_cast<int>(i % 20)));
    }

    seen.clear();
    doc->ForEachDeviceChannelList([&seen](TDevice& device, TDevChannel& block, bool& proceed) {
        seen.push_back({&device, &block});
        // Clearing proceed after the 23rd visit stops the walk at once, so entry 22 is device 1
        // (22/20), block 2 (22%20).
        proceed = seen.size() < 23;
    });
    ASSERT_EQ(seen.size(), 23u);
    EXPECT_EQ(seen.back().second, doc->DeviceByIndex(1)->ChannelBlockByIndex(2));
}
