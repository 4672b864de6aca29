/*
 * Builds the Zumo 7 document and keeps its ports in step with the board named in its factory meta
 * record. Build lays out the meta block first, because BuildPorts in the header reads the meta
 * record's port counts. The board signature picks a board row. That row supplies the meta defaults
 * and, with the counts, chooses the port record for each of seven fixed header slots.
 * SetBoardSignature and AfterLoad both refresh the defaults from the board and lay the ports out
 * again. Records that a new layout replaces are moved to retired_ instead of being destroyed, and
 * ports_ lists the live ones in slot order for index lookups. Validate checks the meta record
 * against the board table before the base model's checks.
 */
#include "model/uZumo7.h"

#include <algorithm>
#include <cstring>

using platform::Format;

EMetaStruc::~EMetaStruc() = default;
EBoardSign::~EBoardSign() = default;

namespace {

// Validate compares exactly kMagicLength raw bytes of the field with this text, so the terminating
// zero is never part of the comparison.
constexpr char kMagic[] = "quorvandell";
// Must equal the number of characters in kMagic. It is both the string field's length and the span
// that Validate compares.
constexpr int32_t kMagicLength = 11;
// Each port record takes 8 bytes. Seven slots therefore span 56 bytes, and the four-modem layout
// places its extra modems at start + 8 and start + 48 from this value.
constexpr int32_t kPortSlot = 8;

// The meta record; the board-dependent fields get their defaults from the board's row.
const TLayoutRow kMetaRows[] = {
    {.Key = "magic_signature", .Offset = 0, .Type = ftString, .Length = kMagicLength, .Text = kMagic},
    {.Key = "meta_ver", .Offset = 11, .Type = ftByte, .Default = 2},
    {.Key = "meta_ether_count", .Offset = 12, .Type = ftByte},
    {.Key = "meta_RS232_count", .Offset = 13, .Type = ftByte},
    {.Key = "meta_RS485_count", .Offset = 14, .Type = ftByte},
    {.Key = "meta_InternalDI", .Offset = 15, .Type = ftByte},
    {.Key = "meta_InternalDO", .Offset = 16, .Type = ftByte},
    {.Key = "meta_board_signature", .Offset = 17, .Type = ftWord},
    {.Key = "meta_ModemInfo", .Offset = 19, .Type = ftByte},
};

// The meta fields a board's row gives, with the text a differing count raises.
struct TMetaFromBoard {
    const char* Key;
    // Reads the matching value from a board row. SetMetaDefaultsFromBoard uses it for the field's
    // default and Validate uses it for the comparison.
    int32_t (*Value)(const TZumo7BoardInfo& row);
    const char* Mismatch; // none: not compared
};

// SetMetaDefaultsFromBoard, FillMetaFromBoard and Validate all walk this table. The two entries
// with no Mismatch text still get board defaults but are skipped by Validate.
const TMetaFromBoard kMetaFromBoard[] = {
    {"meta_board_signature", [](const TZumo7BoardInfo& r) -> int32_t { return r.Signature; }, nullptr},
    {"meta_ether_count", [](const TZumo7BoardInfo& r) -> int32_t { return r.EtherCount; },
     "Возникла ошибка при проверке кол. ethernet портов"},
    {"meta_RS232_count", [](const TZumo7BoardInfo& r) -> int32_t { return r.RS232Count; },
     "Возникла ошибка при проверке кол. RS232 портов"},
    {"meta_RS485_count", [](const TZumo7BoardInfo& r) -> int32_t { return r.RS485Count; },
     "Возникла ошибка при проверке кол. RS485 портов"},
    {"meta_InternalDI", [](const TZumo7BoardInfo& r) -> int32_t { return r.InternalDI; },
     "Возникла ошибка при проверке кол. DI портов"},
    {"meta_InternalDO", [](const TZumo7BoardInfo& r) -> int32_t { return r.InternalDO; },
     "Возникла ошибка при проверке кол. DO портов"},
    {"meta_ModemInfo", [](const TZumo7BoardInfo& r) -> int32_t { return r.ModemInfo; }, nullptr},
};

// Makes the record at the layout's current offset without moving it. PutPort's layout.Add then
// places the record and moves the offset on.
template <class T>
std::unique_ptr<TUART> Port(TLayout& layout, const char* caption)
{
    return MakeList<T>(caption, layout.Block(), layout.Offset());
}

template <class T>
std::unique_ptr<TUART> Port(TLayout& layout, const char* caption, int32_t duplexDefault)
{
    return MakeList<T>(caption, layout.Block(), layout.Offset(), duplexDefault);
}

} // namespace

// ModelName and ExpectedSchemeId are set here, before any build step runs.
TZumo7Doc::TZumo7Doc()
{
    ModelName = "Zumo7";
    ExpectedSchemeId = "Scheme ID:10.0.0.0";
}

TZumo7Doc::~TZumo7Doc() = default;

// The meta block must come first: BuildZumo7Header calls BuildPorts, which reads the meta counts.
// Without the meta fields, MetaValue gives 0 and every optional slot is skipped.
void TZumo7Doc::Build()
{
    BuildMetaBlock();
    BuildZumo7Header();
    // Devices and logical channels share one running layout, so the first logical channel starts
    // where the twentieth device ends.
    TLayout table(*this, AddImageBlock(0x0200, 14800), 0);
    BuildDevices(table, 20);
    BuildLogicChannels(table, 20);
    BuildTitBlock(0x7000, 1925, 1200);
    // 704 bytes: 16 channels × 20 = 320, DIO channels 320 more, and 64 bytes left after offset
    // 640.
    BuildChannelBlock(704);
}

void TZumo7Doc::BuildMetaBlock()
{
    // The meta rows cover bytes 0..19 of this 64-byte block. Nothing is laid out over the
    // remaining bytes.
    TLayout meta(*this, AddImageBlock(0xB700, 64), 0);
    BuildMeta(meta);
}

void TZumo7Doc::BuildZumo7Header()
{
    TLayout header(*this, AddImageBlock(0x0000, 108), 0);
    BuildPorts(header);
    BuildCommon(header);
    AddSchemeId(header);
}

void TZumo7Doc::BuildChannelBlock(int32_t size)
{
    TLayout channels(*this, AddImageBlock(0x9000, size), 0);
    BuildInternalChannels(channels, 16);
    // Runs after the own channels on the same layout, so the first DIO channel starts at offset
    // 320 of the block.
    BuildDioChannels(channels, 16);
}

void TZumo7Doc::BuildMeta(TLayout& layout)
{
    // The fields must exist before FillMetaFromBoard can find them and write their defaults.
    layout.Rows(kMetaRows);
    FillMetaFromBoard();
}

void TZumo7Doc::BuildInternalChannels(TLayout& layout, int count)
{
    AddNumbered(layout, internalChannels_, BlockFactoryOf<TInternalChannel>(), count, "Внутренний_канал_%.2d");
}

void TZumo7Doc::BuildDioChannels(TLayout& layout, int count)
{
    AddNumbered(layout, dioChannels_, BlockFactoryOf<TDIO_Channel>(), count, "DIO_канал_%.2d");
}

// A missing field reads as 0. BuildPorts and Validate therefore treat an absent count as zero.
int32_t TZumo7Doc::MetaValue(const char* key) const
{
    const TField* field = MetaField(key);
    return field ? field->GetValue().ToInt32() : 0;
}

// Changes only DefaultValue, never the current values. A later ResetDefaults, or
// FillMetaFromBoard, writes them.
void TZumo7Doc::SetMetaDefaultsFromBoard()
{
    const TZumo7BoardInfo row = GetBoardInfo(boardSignature_);
    for (const TMetaFromBoard& meta : kMetaFromBoard)
        if (TField* field = MetaField(meta.Key)) field->DefaultValue = Variant(meta.Value(row));
}

// The defaults are set first so that each ResetDefaults writes the new board's value. "meta_ver"
// resets to 2 from its row. "magic_signature" is left as it is.
void TZumo7Doc::FillMetaFromBoard()
{
    SetMetaDefaultsFromBoard();
    if (TField* version = MetaField("meta_ver")) version->ResetDefaults();
    for (const TMetaFromBoard& meta : kMetaFromBoard)
        if (TField* field = MetaField(meta.Key)) field->ResetDefaults();
}

// Example: a record loaded with version 1 gets the modem info of the board in boardSignature_ and
// then "meta_ver" 2. Version 2 or above is left untouched.
void TZumo7Doc::UpgradeMeta(int version)
{
    if (version >= 2) return;
    if (TField* modem = MetaField("meta_ModemInfo"))
        modem->SetValue(int32_t{GetBoardInfo(boardSignature_).ModemInfo});
    if (TField* ver = MetaField("meta_ver")) ver->SetValue(int32_t{2});
}

TUART* TZumo7Doc::PortByIndex(int index) const
{
    return index >= 0 && index < PortCount() ? ports_[static_cast<size_t>(index)].second : nullptr;
}

std::vector<std::string> TZumo7Doc::GetPortNames() const
{
    std::vector<std::string> names;
    names.reserve(ports_.size());
    for (const auto& port : ports_) names.push_back(port.first);
    return names;
}

// TakeField detaches the node from the document's tree. Holding it in retired_ keeps the object
// alive over its bytes. A key with no field gives null and nothing is kept.
void TZumo7Doc::Retire(const std::string& key)
{
    std::unique_ptr<TObjNode> old = TakeField(key);
    if (old) retired_.push_back(std::move(old));
}

// The old record's list position must be found before Retire, because after TakeField the key no
// longer finds it. With no old record, or one that is not listed, position equals ports_.size()
// and the new port is appended. Example: the four-modem pass re-puts "UART1", finds the Xport1
// record at position 1 and overwrites that entry with Modem3. The caption is copied before the
// port is moved into the layout.
void TZumo7Doc::PutPort(TLayout& layout, const std::string& key, std::unique_ptr<TUART> port)
{
    const TObjNode* old = FindField(key);
    const auto listed =
        std::find_if(ports_.begin(), ports_.end(), [old](const auto& entry) { return old && entry.second == old; });
    const size_t position = static_cast<size_t>(listed - ports_.begin());
    Retire(key);
    std::string caption = port->Name;
    TUART* added = layout.Add(key, std::move(port));
    if (!added) return;
    if (position < ports_.size())
        ports_[position] = {std::move(caption), added};
    else
        ports_.emplace_back(std::move(caption), added);
}

// The offset still moves by a full slot, so later slots keep their fixed places. No list entry is
// made, though, so later ports get lower indices. Example: with n 1 and e 0, USB is index 2.
void TZumo7Doc::SkipPort(TLayout& layout, const std::string& key)
{
    layout.Skip(kPortSlot);
    Retire(key);
}

// n is the RS232 count plus the RS485 count. m2 also holds for four-modem boards. Example, a
// four-modem board with n 5 and e 2: COM1, Xport1, COM2, USB, Modem2, Modem1, Xport2; the second
// and seventh are then replaced by Modem3 and Modem4.
void TZumo7Doc::BuildPorts(TLayout& layout)
{
    const int32_t start = layout.Offset();
    const int32_t n = MetaValue("meta_RS232_count") + MetaValue("meta_RS485_count");
    const int32_t e = MetaValue("meta_ether_count");
    const bool m1 = IsModemBoardM1(boardSignature_);
    const bool m4 = IsModemBoardM4(boardSignature_);
    const bool m2 = m4 || IsModemBoardM2(boardSignature_);

    // With the list empty, each PutPort below finds nothing listed and appends, so ports_ ends in
    // slot order. The old records are still retired through their keys.
    ports_.clear();
    PutPort(layout, "UART0", Port<TPortCOM>(layout, "COM1", 0));
    PutPort(layout, "UART1", Port<TPortCOM_XPORT>(layout, "Xport1"));
    if (n >= 2)
        PutPort(layout, "UART2", Port<TPortCOM>(layout, "COM2", 0));
    else
        SkipPort(layout, "UART2");
    PutPort(layout, "USB", Port<TUART>(layout, "USB", 1));
    if (n >= 3)
        PutPort(layout, "UART4", m2 ? Port<TModemPort>(layout, "Modem2", 0) : Port<TPortCOM>(layout, "COM3", 0));
    else if (e >= 3)
        PutPort(layout, "UART4", Port<TPortCOM_XPORT>(layout, "Xport3"));
    else
        SkipPort(layout, "UART4");
    if (n >= 4)
        PutPort(layout, "UART5",
                m1 || m2 ? Port<TModemPort>(layout, "Modem1", 0) : Port<TPortCOM>(layout, "COM4", 0));
    else if (e >= 4)
        PutPort(layout, "UART5", Port<TPortCOM_XPORT>(layout, "Xport4"));
    else
        SkipPort(layout, "UART5");
    if (n >= 5)
        PutPort(layout, "UART6",
                m2 && e >= 2 ? Port<TPortCOM_XPORT>(layout, "Xport2") : Port<TPortCOM>(layout, "COM5", 0));
    else if (e >= 2)
        PutPort(layout, "UART6", Port<TPortCOM_XPORT>(layout, "Xport2"));
    else
        SkipPort(layout, "UART6");

    // Separate layouts over the same block write at fixed slots. The main layout's offset stays at
    // start + 56.
    if (m4) {
        // The modems of the four-modem boards take the slots of the second and the last
        // port without moving the running offset.
        TLayout second(*this, layout.Block(), start + kPortSlot);
        PutPort(second, "UART1", Port<TModemPort>(second, "Modem3", 0));
        TLayout last(*this, layout.Block(), start + 6 * kPortSlot);
        PutPort(last, "UART6", Port<TModemPort>(last, "Modem4", 0));
    }
}

// UART0 is put first in every layout, so the first listed port's block and offset mark the start
// of the slot run.
void TZumo7Doc::RebuildPorts()
{
    TUART* first = PortByIndex(0);
    if (!first) throw platform::Exception("Конфигурация повреждена\nОшибка получения конфигурации портов");
    TLayout layout(*this, first->Block, first->Offset);
    BuildPorts(layout);
}

// The base call runs even for the current board. The value is cut to 16 bits before the
// comparison, so an equal board returns early and keeps any edited meta values. FillMetaFromBoard
// must come before RebuildPorts because BuildPorts reads the refreshed counts.
void TZumo7Doc::SetBoardSignature(int32_t signature)
{
    TZumo2Doc::SetBoardSignature(signature);
    const auto board = static_cast<uint16_t>(signature);
    if (board == boardSignature_) return;
    boardSignature_ = board;
    FillMetaFromBoard();
    RebuildPorts();
}

// Only a thrown exception restores the saved values. A false return from the base import leaves
// the fields as the import left them.
bool TZumo7Doc::ImportImage(std::istream& stream)
{
    // The fields emptied here, with their values from before the import: a refused
    // file must not leave a document that saves a file it refuses itself.
    const std::pair<const char*, Variant> emptied[] = {
        {"magic_signature", Variant(std::string())},
        {"meta_ver", Variant(int32_t{0})},
        {"meta_board_signature", Variant(int32_t{0})},
    };
    // Holds only the fields that exist. A missing key is skipped both when emptying and when
    // restoring.
    std::vector<std::pair<TField*, Variant>> before;
    for (const auto& [key, empty] : emptied) {
        if (TField* field = MetaField(key)) {
            before.emplace_back(field, field->GetValue());
            field->SetValue(empty);
        }
    }
    try {
        return TZumo2Doc::ImportImage(stream);
    } catch (...) {
        for (const auto& [field, value] : before) field->SetValue(value);
        throw;
    }
}

// The defaults are refreshed only when the loaded board differs from the current one. The upgrade
// runs before RebuildPorts, and the base checks run last, after the ports match the loaded board.
void TZumo7Doc::AfterLoad()
{
    const auto board = static_cast<uint16_t>(MetaValue("meta_board_signature"));
    const bool rebuild = board != boardSignature_;
    if (rebuild) {
        boardSignature_ = board;
        // Later resets (New on this board, the Delete key on the root) must write this
        // board's values, not those of the board before the load.
        SetMetaDefaultsFromBoard();
    }
    const int32_t version = MetaValue("meta_ver");
    if (version < 2) UpgradeMeta(version);
    if (rebuild) RebuildPorts();
    TZumo2Doc::AfterLoad();
}

// The buffer starts zeroed, so a missing field fails the comparison. The checks run in order:
// magic, version, known board, then the table's counts for ethernet, RS232, RS485, DI and DO.
// EBoardSign derives from EMetaStruc, so a handler for EMetaStruc catches both.
void TZumo7Doc::Validate()
{
    const TField* magic = MetaField("magic_signature");
    char bytes[kMagicLength] = {};
    if (magic) magic->ReadBytes(magic->NodeOffset(), bytes, sizeof bytes);
    if (!magic || std::memcmp(bytes, kMagic, sizeof bytes) != 0)
        throw platform::Exception("Конфигурация не поддерживается(не найдена заводская запись)");
    const int32_t version = MetaValue("meta_ver");
    if (version != 1 && version != 2)
        throw platform::Exception("Конфигурация не поддерживается\rОбновите конфигуратор\rmetadata ver error");
    const int32_t signature = MetaValue("meta_board_signature");
    if (!IsKnownBoard(static_cast<uint16_t>(signature)))
        throw EBoardSign(Format("Возникла ошибка при проверке идентификатора контроллера (%d)", signature));
    const TZumo7BoardInfo row = GetBoardInfo(static_cast<uint16_t>(signature));
    for (const TMetaFromBoard& meta : kMetaFromBoard)
        if (meta.Mismatch && MetaValue(meta.Key) != meta.Value(row)) throw EMetaStruc(meta.Mismatch);
    TZumo2Doc::Validate();
}

// The board name comes from boardSignature_, which AfterLoad and SetBoardSignature keep, and not
// from the meta field.
std::string TZumo7Doc::GetCaption() const
{
    const int32_t version = MetaValue("meta_ver");
    if (version < 1) return "Контроллер Zumo7 модификация не определена(нет заводской записи)";
    if (version <= 2) return BoardName(boardSignature_);
    return Format("Контроллер Zumo7 модификация не поддерживается; meta_ver %d, board %d", version,
                  MetaValue("meta_board_signature"));
}

std::unique_ptr<TZumo2Doc> MakeZumo7Doc() { return MakeDocument<TZumo7Doc>(); }

// The dynamic_cast yields null both for a null document and for any document that is not a
// TZumo7Doc, so either gives false. It reads the meta field's current value, cut to 16 bits.
bool HasModemBoardM1(const TDocument* document)
{
    const auto* doc = dynamic_cast<const TZumo7Doc*>(document);
    const TField* board = doc ? doc->MetaField("meta_board_signature") : nullptr;
    return board && IsModemBoardM1(static_cast<uint16_t>(board->GetValue().ToInt32()));
}
