/*
 * Typed access to a shared memory image, organised as a tree of nodes, with loading and checking
 * of a document built from it. Each node finds its bytes by adding its own Offset to those of all
 * its ancestors. Every read and write is range-checked against the block. TField and its string
 * and bit variants turn those bytes into Variants, and SetValue runs limit checks, OnValidate, the
 * store, then Modified and OnChange in that order. TFieldLst keeps children by key, and TLayout
 * builds them from row tables. TDocument::LoadFromStream imports the image and then AfterLoad
 * checks storage headers, validates, walks the default checks and reloads caches; any failure
 * reloads caches and rethrows.
 */
#include "model/uDocument.h"

#include "platform/AtomicFile.h"
#include "platform/CodePages.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>

using platform::Format;

namespace {

// Low `count` bits set.
uint64_t LowBits(unsigned count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// The switch defaults below end in this throw, so the typed switches never fall off their end.
[[noreturn]] void UnsupportedType(uint16_t fieldType)
{
    throw platform::Exception(Format("тип %d не поддерживается", fieldType));
}

} // namespace

// ---------------------------------------------------------------------------------
// TObjNode

TObjNode::~TObjNode() = default;

// Sums Offset over the node and every ancestor: a field at 6 in a block at 70 under a document at
// 0 ends at 76.
int64_t TObjNode::NodeOffset() const
{
    int64_t offset = Offset;
    for (const TObjNode* p = Parent; p; p = p->Parent) offset += p->Offset;
    return offset;
}

// A zero count at a non-negative offset returns null, so callers skip the copy. A block without
// data counts as size 0, so any non-empty access throws. Example: Size 100, offset 98, count 4
// gives 102 > 100 and throws ERangeError.
uint8_t* TObjNode::CheckedBytes(int64_t absoluteOffset, size_t count) const
{
    if (count == 0 && absoluteOffset >= 0) return nullptr;
    const int64_t blockSize = Block && Block->Data() ? Block->Size : 0;
    if (absoluteOffset < 0 || static_cast<uint64_t>(absoluteOffset) + count > static_cast<uint64_t>(blockSize))
        throw platform::ERangeError("Ошибка проверки диапазона");
    return Block->Data() + absoluteOffset;
}

// Both directions go through CheckedBytes, so an out-of-range span throws before a byte moves, and
// a zero count copies nothing.
void TObjNode::ReadBytes(int64_t absoluteOffset, void* out, size_t count) const
{
    if (const uint8_t* p = CheckedBytes(absoluteOffset, count)) std::memcpy(out, p, count);
}

void TObjNode::WriteBytes(int64_t absoluteOffset, const void* in, size_t count)
{
    if (uint8_t* p = CheckedBytes(absoluteOffset, count)) std::memcpy(p, in, count);
}

// Requires the same class name and the same Size, then copies the raw span. Both ranges are
// checked before the copy, and memmove allows overlapping spans in one block. No Modified flag or
// OnChange is touched.
void TObjNode::CopyTo(TObjNode& destination) const
{
    if (std::strcmp(ClassName(), destination.ClassName()) != 0)
        throw platform::Exception(Format("Попытка скопировать \"%s\" в \"%s\"", ClassName(), destination.ClassName()));
    if (Size != destination.Size)
        throw platform::Exception(Format("Размер источника %d байт получателя %d байт", Size, destination.Size));
    const size_t n = static_cast<size_t>(Size);
    const uint8_t* from = CheckedBytes(NodeOffset(), n);
    uint8_t* to = destination.CheckedBytes(destination.NodeOffset(), n);
    if (n) std::memmove(to, from, n);
}

// ---------------------------------------------------------------------------------
// TField

namespace {

// Little-endian reads and writes of the node's own bytes (the host is little-endian,
// as the image is).
template <class T>
T Load(const TObjNode& node)
{
    T v{};
    node.ReadBytes(node.NodeOffset(), &v, sizeof v);
    return v;
}

template <class T>
void Store(TObjNode& node, T v)
{
    node.WriteBytes(node.NodeOffset(), &v, sizeof v);
}

static_assert(std::endian::native == std::endian::little, "the image is little-endian");

} // namespace

// Size is set later by Build, and limits left at 0/0 are widened by AfterConstruction.
TField::TField(TMemoryBlock* block, int32_t offset, uint16_t fieldType, Variant defaultValue, bool checkDefault,
               int32_t minValue, int32_t maxValue)
    : TObjNode(block, offset), FieldType(fieldType), CheckDefault(checkDefault), MinValue(minValue),
      MaxValue(maxValue), DefaultValue(std::move(defaultValue))
{
}

namespace {

// Bytes per stored type. ftLongWord24 takes 3 bytes, and ftString throws here, so string fields
// set their Size themselves.
int32_t SizeOfType(uint16_t fieldType)
{
    switch (fieldType) {
    case ftShortInt:
    case ftByte: return 1;
    case ftSmallint:
    case ftWord: return 2;
    case ftInteger:
    case ftSingle:
    case ftLongWord: return 4;
    case ftLongWord24: return 3;
    default: UnsupportedType(fieldType);
    }
}

} // namespace

void TField::Build() { Size = SizeOfType(FieldType); }

// Runs only when no limits were given (both 0) and fills the type's natural range. ftLongWord
// stops at 0x7FFFFFFF because limits are int32. ftInteger and ftSingle stay 0/0, which CheckLimits
// reads as no limits.
void TField::AfterConstruction()
{
    if (MinValue != 0 || MaxValue != 0) return;
    switch (FieldType) {
    case ftSmallint: MinValue = -32768, MaxValue = 32767; break;
    case ftShortInt: MinValue = -128, MaxValue = 127; break;
    case ftByte: MaxValue = 255; break;
    case ftWord: MaxValue = 65535; break;
    case ftLongWord: MaxValue = 0x7FFFFFFF; break;
    case ftLongWord24: MaxValue = 0xFFFFFF; break;
    default: break;
    }
}

// Each type is read at its width. The 24-bit type is assembled low byte first: bytes 34 12 00 hex
// give 0x1234.
Variant TField::GetValue() const
{
    switch (FieldType) {
    case ftSmallint: return Load<int16_t>(*this);
    case ftInteger: return Load<int32_t>(*this);
    case ftSingle: return Load<float>(*this);
    case ftShortInt: return Load<int8_t>(*this);
    case ftByte: return Load<uint8_t>(*this);
    case ftWord: return Load<uint16_t>(*this);
    case ftLongWord: return Load<uint32_t>(*this);
    case ftLongWord24: {
        uint8_t b[3];
        ReadBytes(NodeOffset(), b, sizeof b);
        return static_cast<uint32_t>(b[0] | b[1] << 8 | b[2] << 16);
    }
    default: UnsupportedType(FieldType);
    }
}

// An equal value returns without checks or Changed. A NaN in a float field never counts as equal,
// so a NaN is always overwritten. CheckLimits throws before OnValidate is asked, and a refused
// value leaves the bytes and the flags untouched.
void TField::SetValue(const Variant& value)
{
    const Variant current = GetValue();
    const bool nan = current.Kind() == VariantKind::Double && std::isnan(current.ToDouble());
    if (!nan && current.Equals(value)) return;

    CheckLimits(value);
    if (!Accepts(value)) return;

    switch (FieldType) {
    case ftSmallint: Store(*this, static_cast<int16_t>(value.ToInt32())); break;
    case ftInteger: Store(*this, value.ToInt32()); break;
    case ftSingle: Store(*this, value.ToSingle()); break;
    case ftShortInt: Store(*this, static_cast<int8_t>(value.ToInt32())); break;
    case ftByte: Store(*this, static_cast<uint8_t>(value.ToInt32())); break;
    case ftWord: Store(*this, static_cast<uint16_t>(value.ToInt32())); break;
    case ftLongWord: Store(*this, static_cast<uint32_t>(value.ToInt64())); break;
    // Only the low three bytes are written: 0x01234567 would store 0x234567, though the default
    // maximum 0xFFFFFF keeps values in range.
    case ftLongWord24: {
        const auto v = static_cast<uint32_t>(value.ToInt64());
        const uint8_t b[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
        WriteBytes(NodeOffset(), b, sizeof b);
        break;
    }
    default: UnsupportedType(FieldType);
    }
    Changed();
}

// 0/0 means no limits. For an ftByte with the range 0..255, the value 300 throws "Больше
// максимума".
void TField::CheckLimits(const Variant& value) const
{
    if (MinValue == 0 && MaxValue == 0) return;
    if (value.CompareTo(Variant(MinValue)) < 0) throw platform::Exception("Меньше минимума");
    if (value.CompareTo(Variant(MaxValue)) > 0) throw platform::Exception("Больше максимума");
}

// Starts accepted, and an OnValidate handler may clear the flag; without a handler every value
// passes.
bool TField::Accepts(const Variant& value)
{
    bool accept = true;
    if (OnValidate) OnValidate(this, this, value, nullptr, accept);
    return accept;
}

void TField::Changed()
{
    SetModified(true);
    if (OnChange) OnChange(this);
}

// The run's Answer carries across all fields of one walk. After YesToAll, every later mismatch is
// reset without asking; after NoToAll, mismatches are only reported. With no Prompt, the first
// mismatch switches the run to NoToAll. Each mismatch is logged highlighted, with the reset note
// when SetValue was called.
void TField::CheckDefaults(const std::string& path, TDefaultCheckRun& run)
{
    if (!CheckDefault) return;
    const Variant current = GetValue();
    if (current.Equals(DefaultValue)) return;

    std::string text = Format("Параметр \"%s\" имеет значение %s отличное от значения по умолчанию %s.", path.c_str(),
                              current.ToString().c_str(), DefaultValue.ToString().c_str());
    static const char* const kReset = " Присвоено значение по умолчанию.";
    if (run.Answer == mrYesToAll) {
        SetValue(DefaultValue);
        text += kReset;
    } else if (run.Answer != mrNoToAll) {
        if (!run.Prompt) {
            run.Answer = mrNoToAll; // nobody to ask: change nothing, only report
        } else {
            run.Answer = run.Prompt->ask(text + "\rИспользовать значение по умолчанию?");
            if (run.Answer == mrYes || run.Answer == mrYesToAll) {
                SetValue(DefaultValue);
                text += kReset;
            }
        }
    }
    PostLogMessage(text, lkHighlight);
}

// ---------------------------------------------------------------------------------
// TStrField

TStrField::TStrField(TMemoryBlock* block, int32_t offset, int32_t length, std::string defaultText, bool checkDefault)
    : TField(block, offset, ftString, Variant(std::move(defaultText)), checkDefault, 0, 0), length_(length)
{
}

// The byte length from the constructor becomes Size; the string type has no natural range, so no
// limits are set.
void TStrField::AfterConstruction()
{
    TField::AfterConstruction();
    Size = length_;
}

// Reads the whole slot and cuts at the first zero byte; a slot with no zero yields all Size bytes.
// The result is converted to UTF-8.
Variant TStrField::GetValue() const
{
    std::string bytes(static_cast<size_t>(Size), '\0');
    ReadBytes(NodeOffset(), bytes.data(), bytes.size());
    bytes.resize(std::strlen(bytes.c_str()));
    return platform::AnsiToUtf8(bytes);
}

// Has no equality or limit check, so every accepted write calls Changed. Text longer than Size is
// cut; shorter text is padded with zeros.
void TStrField::SetValue(const Variant& value)
{
    if (!Accepts(value)) return;
    // One byte per character in Windows-1251: cutting bytes never splits one.
    const std::string encoded = platform::Utf8ToAnsi(value.ToString());
    std::string bytes(static_cast<size_t>(Size), '\0');
    std::memcpy(bytes.data(), encoded.data(), std::min(bytes.size(), encoded.size()));
    WriteBytes(NodeOffset(), bytes.data(), bytes.size());
    Changed();
}

// ---------------------------------------------------------------------------------
// TBitFleld

TBitFleld::TBitFleld(TMemoryBlock* block, int32_t offset, uint16_t containerType, uint8_t position,
                     uint8_t bitCount, int32_t defaultValue, bool checkDefault)
    : TField(block, offset, containerType, Variant(defaultValue), checkDefault, 0, 0), Position(position),
      BitCount(bitCount)
{
}

// The range follows the width: 3 bits give 0..7, and 31 or more bits stop at 0x7FFFFFFF.
void TBitFleld::AfterConstruction()
{
    TField::AfterConstruction();
    MinValue = 0;
    MaxValue = BitCount >= 31 ? 0x7FFFFFFF : static_cast<int32_t>((1u << BitCount) - 1);
}

// Reads the whole container: 1 or 2 bytes by Size, otherwise 4.
uint32_t TBitFleld::ReadContainer() const
{
    switch (Size) {
    case 1: return Load<uint8_t>(*this);
    case 2: return Load<uint16_t>(*this);
    default: return Load<uint32_t>(*this);
    }
}

// Example: container 0xB4, Position 4, BitCount 3 gives (0xB4 >> 4) & 7 = 3. Positions from 32 on
// read 0. Four-byte containers return unsigned values, the others int32.
Variant TBitFleld::GetValue() const
{
    const uint32_t bits =
        Position < 32 ? static_cast<uint32_t>((ReadContainer() >> Position) & LowBits(BitCount)) : 0;
    if (Size == 4) return bits;
    return static_cast<int32_t>(bits);
}

// A read-modify-write keeps the neighbouring bits, and value bits wider than BitCount are masked
// off. Example: 0xB4, Position 4, 3 bits, value 5: mask 0x70, 0xB4 & ~0x70 = 0x84, then | 0x50
// gives 0xD4. Unlike TField::SetValue, there is no equality or limit check here.
void TBitFleld::SetValue(const Variant& value)
{
    if (!Accepts(value)) return;
    const uint64_t v = static_cast<uint64_t>(value.ToInt64());
    const uint64_t mask = Position < 32 ? LowBits(BitCount) << Position : 0;
    const uint64_t stored = (ReadContainer() & ~mask) | ((v << (Position & 63)) & mask);
    switch (Size) {
    case 1: Store(*this, static_cast<uint8_t>(stored)); break;
    case 2: Store(*this, static_cast<uint16_t>(stored)); break;
    default: Store(*this, static_cast<uint32_t>(stored)); break;
    }
    Modified = true;
    if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------------
// String-table storages

namespace {

[[noreturn]] void RangeError() { throw platform::ERangeError("Range error"); }

} // namespace

// The storage reads as an empty string, and any write throws the unsupported-type error.
Variant TFlashBinStorage::GetValue() const { return std::string(); }

void TFlashBinStorage::SetValue(const Variant&) { UnsupportedType(ftString); }

// Zeroes every byte, header included, then rewrites the header, so Reload and ReadHeader accept
// the storage again.
void TFlashVerStorage::ResetDefaults()
{
    ClearStorage();
    WriteHeader();
}

// The header, followed by Count slots of SlotSize bytes each.
void TFlashFixedStringsStorage::Build() { Size = HeaderSize() + SlotSize() * Count; }

// The header is written over the image bytes, and the cache is filled from the slots.
void TFlashFixedStringsStorage::AfterConstruction()
{
    TFlashStringsStorage::AfterConstruction();
    WriteHeader();
    ReloadStrings();
}

int64_t TFlashFixedStringsStorage::StorageOffset() const
{
    // Positions count from the storage's own offset, which is absolute only under a
    // document.
    assert(Parent == nullptr || dynamic_cast<const TDocument*>(Parent) != nullptr);
    return Offset;
}

// Slot i starts HeaderSize + i * SlotSize bytes into the storage, so slot 2 lies two slots past
// the header.
int64_t TFlashFixedStringsStorage::SlotOffset(int index) const
{
    return StorageOffset() + HeaderSize() + int64_t{SlotSize()} * index;
}

void TFlashFixedStringsStorage::CheckIndex(int index) const
{
    if (index < 0 || index >= Count) RangeError();
}

// The header holds a version byte followed by a 4-byte count. A mismatch in either throws, so an
// image laid out for another storage is refused.
void TFlashFixedStringsStorage::ReadHeader() const
{
    uint8_t version = 0;
    int32_t count = 0;
    ReadBytes(StorageOffset(), &version, 1);
    ReadBytes(StorageOffset() + 1, &count, sizeof count);
    if (version != Version)
        throw platform::Exception(
            Format("Версия справочника строк не подерживается (%d != %d)", int{Version}, int{version}));
    if (count != Count)
        throw platform::Exception(Format("Ошибка определения размера справочника строк (%d != %d)", count, Count));
}

void TFlashFixedStringsStorage::WriteHeader()
{
    WriteBytes(StorageOffset(), &Version, 1);
    WriteBytes(StorageOffset() + 1, &Count, sizeof Count);
}

// Zeroes all Size bytes, header included; callers rewrite the header after it.
void TFlashFixedStringsStorage::ClearStorage()
{
    const std::vector<uint8_t> zeros(static_cast<size_t>(Size), 0);
    WriteBytes(StorageOffset(), zeros.data(), zeros.size());
}

// A length byte is followed by the text. The length is clipped to MaxStringLength, so a damaged
// length byte cannot read past the slot.
std::string TFlashFixedStringsStorage::GetString(int index) const
{
    CheckIndex(index);
    uint8_t length = 0;
    ReadBytes(SlotOffset(index), &length, 1);
    std::string bytes(std::min<size_t>(length, static_cast<size_t>(MaxStringLength())), '\0');
    ReadBytes(SlotOffset(index) + 1, bytes.data(), bytes.size());
    return platform::AnsiToUtf8(bytes);
}

// The length is clamped to 0..MaxStringLength; with a maximum of 31, a 50-byte text stores 31. The
// first SlotSize-1 bytes are zeroed before the length and text are written. Returns the count
// stored.
int32_t TFlashFixedStringsStorage::WriteString(int index, const char* buffer, int32_t length)
{
    CheckIndex(index);
    const int32_t n = std::clamp(length, 0, MaxStringLength());
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::max(SlotSize() - 1, 0)), 0);
    const auto stored = static_cast<uint8_t>(n);
    WriteBytes(SlotOffset(index), zeros.data(), zeros.size());
    WriteBytes(SlotOffset(index), &stored, 1);
    WriteBytes(SlotOffset(index) + 1, buffer, static_cast<size_t>(n));
    return n;
}

// Encoding happens before the cut in WriteString, so the limit counts single-byte Windows-1251
// characters.
void TFlashFixedStringsStorage::SetString(int index, const std::string& text)
{
    const std::string encoded = platform::Utf8ToAnsi(text);
    WriteString(index, encoded.data(), static_cast<int32_t>(encoded.size()));
    // The cache shows what the slot holds: the text as cut and encoded.
    const auto i = static_cast<size_t>(index);
    if (CachedStrings.size() <= i) ReloadStrings();
    else CachedStrings[i].first = GetString(index);
}

// Each text is paired with its slot index, which lookup lists use as the item's value.
void TFlashFixedStringsStorage::ReloadStrings()
{
    CachedStrings.clear();
    for (int i = 0; i < Count; ++i) CachedStrings.emplace_back(GetString(i), i);
}

// Every slot is emptied after the header is rewritten, and the cache is rebuilt from the result.
void TFlashFixedStringsStorage::ResetDefaults()
{
    // The header first: a reset repairs a header a kept load left broken.
    WriteHeader();
    for (int i = 0; i < Count; ++i) WriteString(i, "", 0);
    ReloadStrings();
}

// The cache is refreshed before the header check, so it follows the image even when ReadHeader
// throws.
void TFlashFixedStringsStorage::Reload()
{
    ReloadStrings();
    ReadHeader();
}

// ---------------------------------------------------------------------------------
// Proxy fields

namespace {

const TField* AsField(const TObjNode& node) { return dynamic_cast<const TField*>(&node); }

} // namespace

// Aliases the target's bytes at its absolute offset as computed now. It copies type and limits
// when the target is a TField; otherwise it uses type 0 and no limits. checkDefault is false, so
// default checks never report it.
TProxyField::TProxyField(TObjNode& target, Variant defaultValue)
    : TField(target.Block, static_cast<int32_t>(target.NodeOffset()), AsField(target) ? AsField(target)->FieldType : 0,
             std::move(defaultValue), false, AsField(target) ? AsField(target)->MinValue : 0,
             AsField(target) ? AsField(target)->MaxValue : 0),
      Target(&target)
{
}

// Plain proxies add no pick-list entries.
void TProxyField::FillLookupList(TPickList&, int) const {}

Variant TStringsStorageProxyField::GetValue() const { return Storage().GetString(StringIndex); }

// Writes through the string table and then marks the proxy changed.
void TStringsStorageProxyField::SetValue(const Variant& value)
{
    Storage().SetString(StringIndex, value.ToString());
    Changed();
}

void TStringsStorageProxyField::ResetDefaults() { SetValue(DefaultText); }

Variant TLookupProxyField::GetValue() const { return IndexField->GetValue(); }

void TLookupProxyField::SetValue(const Variant& value) { IndexField->SetValue(value); }

// With offset 0, each item's value is its stored index; otherwise it is position + offset, so
// offset 1 numbers the items 1..Count.
void TLookupProxyField::FillLookupList(TPickList& list, int offset) const
{
    const TPickList& texts = Storage().CachedStrings;
    for (size_t i = 0; i < texts.size(); ++i)
        list.emplace_back(texts[i].first, offset == 0 ? texts[i].second : static_cast<int>(i) + offset);
}

// Looks for the cached entry whose stored index equals the index field's value + offset. With
// value 3 and offset -1 it seeks entry 2, and no match throws a range error.
std::string TLookupProxyField::LookupText(int offset) const
{
    const int64_t wanted = IndexField->GetValue().ToInt64() + offset;
    for (const auto& [text, value] : Storage().CachedStrings)
        if (value == wanted) return text;
    RangeError();
}

// ---------------------------------------------------------------------------------
// TFieldLst

TFieldLst::~TFieldLst()
{
    while (!children_.empty()) children_.pop_back();
}

// byKey_ holds positions in children_ sorted by key, so a binary search still works when children
// stay in layout order.
std::vector<int>::const_iterator TFieldLst::KeyPosition(std::string_view key) const
{
    return std::lower_bound(byKey_.begin(), byKey_.end(), key, [this](int i, std::string_view k) {
        return CompareKeys(children_[static_cast<size_t>(i)].key, k) < 0;
    });
}

// In layout order the search goes through byKey_; otherwise children_ itself is sorted by key.
// Returns -1 when the key is absent.
int TFieldLst::IndexOf(std::string_view key) const
{
    if (LayoutOrder) {
        const auto it = KeyPosition(key);
        return it != byKey_.end() && CompareKeys(children_[static_cast<size_t>(*it)].key, key) == 0 ? *it : -1;
    }
    const auto it = std::lower_bound(children_.begin(), children_.end(), key,
                                     [](const Child& c, std::string_view k) { return CompareKeys(c.key, k) < 0; });
    if (it != children_.end() && CompareKeys(it->key, key) == 0) return static_cast<int>(it - children_.begin());
    return -1;
}

// In layout order, the node is always appended and its position is inserted into byKey_ at its
// key's place. Otherwise, a key greater than the last is appended, and a smaller one is inserted
// by binary search. A duplicate is refused: its key goes to refused_, and the node is freed on
// return. Parent is set only on an accepted node.
bool TFieldLst::Adopt(std::string key, std::unique_ptr<TObjNode> node)
{
    auto at = children_.end();
    bool taken = false;
    if (LayoutOrder) {
        const auto position = KeyPosition(key);
        taken = position != byKey_.end() && CompareKeys(children_[static_cast<size_t>(*position)].key, key) == 0;
        if (!taken) byKey_.insert(position, static_cast<int>(children_.size()));
    } else if (!children_.empty() && CompareKeys(children_.back().key, key) >= 0) {
        // Layouts mostly add keys in ascending order, which the test above appends.
        at = std::lower_bound(children_.begin(), children_.end(), key,
                              [](const Child& c, const std::string& k) { return CompareKeys(c.key, k) < 0; });
        taken = CompareKeys(at->key, key) == 0;
    }
    if (taken) {
        refused_.push_back(std::move(key));
        return false;
    }
    node->Parent = this;
    if (at == children_.end())
        children_.push_back({std::move(key), std::move(node)});
    else
        children_.insert(at, {std::move(key), std::move(node)});
    return true;
}

// The size is read before the move, so a layout advances by the node's size even when the key is
// refused.
int32_t TFieldLst::AddField(std::string key, std::unique_ptr<TObjNode> node)
{
    const int32_t size = node->Size;
    Adopt(std::move(key), std::move(node)); // a key already there keeps its node; this one is freed
    return size;
}

void TFieldLst::RemoveField(std::string_view key) { TakeField(key); }

// Erasing shifts the later children down, so byKey_ entries above i drop by one: removing position
// 2 of 5 turns entry 4 into 3.
std::unique_ptr<TObjNode> TFieldLst::TakeField(std::string_view key)
{
    const int i = IndexOf(key);
    if (i < 0) return nullptr;
    std::unique_ptr<TObjNode> node = std::move(children_[static_cast<size_t>(i)].node);
    children_.erase(children_.begin() + i);
    if (LayoutOrder) {
        std::erase(byKey_, i);
        for (int& position : byKey_)
            if (position > i) --position;
    }
    return node;
}

// The new node goes where Adopt puts it: at its key's sorted place, or at the end in layout order,
// not at the old position.
void TFieldLst::ReplaceField(std::string key, std::unique_ptr<TObjNode> node)
{
    RemoveField(key);
    AddField(std::move(key), std::move(node));
}

TObjNode* TFieldLst::FieldByIndex(int index) const
{
    if (index < 0 || index >= FieldCount()) return nullptr;
    return children_[static_cast<size_t>(index)].node.get();
}

// Unlike FieldByIndex, which returns null, a bad index throws EListError here.
const std::string& TFieldLst::FieldName(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw platform::EListError(Format("Индекс списка вне границ (%d)", index));
    return children_[static_cast<size_t>(index)].key;
}

TObjNode* TFieldLst::FindField(std::string_view key) const
{
    const int i = IndexOf(key);
    return i >= 0 ? children_[static_cast<size_t>(i)].node.get() : nullptr;
}

// True when any child, at any depth, reports a change.
bool TFieldLst::IsModified() const
{
    for (const Child& c : children_)
        if (c.node->IsModified()) return true;
    return false;
}

void TFieldLst::SetModified(bool flag)
{
    for (const Child& c : children_) c.node->SetModified(flag);
}

// Handlers run inside these walks (OnChange of a reset field), so they go by position.
void TFieldLst::CheckDefaults(const std::string& path, TDefaultCheckRun& run)
{
    // The block first sets its check flags from the current values, so the walk below tests only
    // the fields now in force. Child paths read like "Model.Dev.0201".
    MarkUnusedFields();
    // One buffer for all children, the path and its dot written once: documents have
    // very many fields.
    std::string childPath = path + '.';
    const size_t prefix = childPath.size();
    for (size_t i = 0; i < children_.size(); ++i) {
        childPath.resize(prefix);
        childPath.append(children_[i].key);
        children_[i].node->CheckDefaults(childPath, run);
    }
}

// Every child is reset first, then caches are reloaded from the reset bytes.
void TFieldLst::ResetDefaults()
{
    for (size_t i = 0; i < children_.size(); ++i) children_[i].node->ResetDefaults();
    ReloadAll();
}

void TFieldLst::ReloadAll()
{
    for (size_t i = 0; i < children_.size(); ++i) children_[i].node->ReloadFromParent();
}

// ---------------------------------------------------------------------------------
// TLayout

TField* TLayout::Field(std::string key, uint16_t type, Variant defaultValue, bool checkDefault, int32_t minValue,
                       int32_t maxValue)
{
    // The field is made at the layout's current offset.
    return Add(std::move(key),
               Make<TField>(block_, offset_, type, std::move(defaultValue), checkDefault, minValue, maxValue));
}

TStrField* TLayout::Text(std::string key, int32_t length, std::string defaultText, bool checkDefault)
{
    return Add(std::move(key), Make<TStrField>(block_, offset_, length, std::move(defaultText), checkDefault));
}

// Every bit field of the call shares one container at offset_, and the offset moves past it once:
// two ftWord bits both sit at offset_, and then offset_ grows by 2.
void TLayout::Bits(uint16_t containerType, std::initializer_list<Bit> bits)
{
    const int32_t size = SizeOfType(containerType);
    for (const Bit& b : bits)
        list_.AddField(b.key, Make<TBitFleld>(block_, offset_, containerType, b.position, b.count,
                                              b.defaultValue, b.checkDefault));
    offset_ += size;
}

// The offset only moves forward. Gaps are allowed, but a row placed before the current offset
// throws, with both offsets given relative to start_.
void TLayout::MoveTo(int32_t at, const std::string& key)
{
    if (at < offset_)
        throw std::logic_error(Format("layout row \"%s\" at %d overlaps what lies before %d", key.c_str(),
                                      at - start_, offset_ - start_));
    offset_ = at;
}

// A row with Count > 0 repeats: Count 16 with First 0 formats keys for 0..15. The total number of
// fields is counted first so that storage is reserved once.
void TLayout::Rows(std::span<const TLayoutRow> rows)
{
    size_t fields = 0;
    for (const TLayoutRow& row : rows) fields += static_cast<size_t>(row.Count > 0 ? row.Count : 1);
    Reserve(fields);
    for (const TLayoutRow& row : rows) {
        const int count = row.Count > 0 ? row.Count : 1;
        for (int i = 0; i < count; ++i) {
            std::string key = row.Count > 0 ? Format(row.Key, row.First + i) : std::string(row.Key);
            if (row.Bits.Count > 0) {
                const int32_t size = SizeOfType(row.Type);
                // Bits are numbered across the row's containers. For ftWord, Bits.Position 0, one
                // bit, i = 19: bit 19, container at Offset + 19/16*2 = Offset + 2, position 3 in
                // it. A field crossing its container's edge throws.
                const int bit = row.Bits.Position + i * row.Bits.Count;
                const int32_t at = start_ + row.Offset + bit / (8 * size) * size;
                if (bit % (8 * size) + row.Bits.Count > 8 * size)
                    throw std::logic_error(Format("layout row \"%s\" does not fit its container", key.c_str()));
                // A container stays open only while nothing was laid out behind it.
                const bool open = at == openContainer_ && row.Type == openType_ && offset_ == at + size;
                // A new container moves offset_ just past itself and becomes the open one, so the
                // following bits of the same type fall into it.
                if (!open) {
                    MoveTo(at, key);
                    offset_ = at + size;
                    openContainer_ = at;
                    openType_ = row.Type;
                }
                list_.AddField(std::move(key), Make<TBitFleld>(block_, at, row.Type, static_cast<uint8_t>(bit % (8 * size)),
                                                    row.Bits.Count, row.Default, row.CheckDefault));
                continue;
            }
            // Repetition i sits at Offset + i * size, where size is Length for strings. The
            // integer default of a float row is converted to double.
            const int32_t size = row.Type == ftString ? row.Length : SizeOfType(row.Type);
            MoveTo(start_ + row.Offset + i * size, key);
            if (row.Type == ftString)
                Text(std::move(key), row.Length, row.Text, row.CheckDefault);
            else if (row.Type == ftSingle)
                Field(std::move(key), row.Type, static_cast<double>(row.Default), row.CheckDefault, row.MinValue,
                      row.MaxValue);
            else
                Field(std::move(key), row.Type, row.Default, row.CheckDefault, row.MinValue, row.MaxValue);
        }
    }
}

// One layout over the list runs all rows and is then finished.
void LayOutTable(TFieldLst& list, std::span<const TLayoutRow> rows)
{
    TLayout layout(list);
    layout.Rows(rows);
    layout.Finish();
}

// ---------------------------------------------------------------------------------
// TDocument

void TDocument::AfterConstruction()
{
    // Records directly under a document compute absolute offsets from their own.
    assert(Offset == 0 && Parent == nullptr);
    TFieldLst::AfterConstruction();
}

// The base document accepts every change, imports nothing and ignores the signature. With
// ImportImage returning false, LoadFromStream skips AfterLoad.
void TDocument::ValidateFieldChange(const void*, TField*, const Variant&, TFieldLst*, bool&) {}

bool TDocument::ImportImage(std::istream&) { return false; }

void TDocument::SetBoardSignature(int32_t) {}

// Errors during this reload are dropped, so the exception that the caller rethrows is the original
// one.
void TDocument::ReloadAfterFailure() noexcept
{
    try {
        ReloadAll();
    } catch (...) {
    }
}

// Only an import that returns true leads to AfterLoad. An import that throws still reloads caches,
// since part of the bytes may have changed.
void TDocument::LoadFromStream(std::istream& stream)
{
    bool imported = false;
    try {
        imported = ImportImage(stream);
    } catch (...) {
        ReloadAfterFailure(); // part of the image may be new: caches must follow it
        throw;
    }
    if (imported) AfterLoad();
}

// The stream is rewound to the start before loading.
void TDocument::LoadFromFile(const std::filesystem::path& fileName)
{
    std::ifstream file;
    platform::OpenInputFile(fileName, file);
    file.seekg(0);
    LoadFromStream(file);
}

// Every child is reloaded even after one throws; the first exception is rethrown once all have
// run.
void TDocument::ReloadAll()
{
    std::exception_ptr first;
    for (int i = 0; i < FieldCount(); ++i) {
        try {
            FieldByIndex(i)->ReloadFromParent();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void TDocument::AfterLoad()
{
    try {
        // A storage header that does not match means the image is not this model's:
        // said before anything is asked about its values.
        for (int i = 0; i < FieldCount(); ++i)
            if (const auto* storage = dynamic_cast<const TFlashVerStorage*>(FieldByIndex(i))) storage->ReadHeader();
        Validate();
        // A fresh run starts with Answer 0 and the document's Prompt; the walk's paths begin with
        // ModelName.
        TDefaultCheckRun run{0, Prompt};
        CheckDefaults(ModelName, run);
    } catch (...) {
        ReloadAfterFailure();
        throw;
    }
    // Reached only on success, so caches match any values that the default check reset.
    ReloadAll();
}
