/*
 * Keeps the protocol pages' combo-box item tables and the lookups over them, together with the
 * service command address byte codec and the caption comparison. ComboItems is the one search: it
 * walks the static kComboLists table for the page and the control's object name. When no row
 * matches, it hands a meter page's unit combo the shared period units. The tables sit in an
 * anonymous namespace, so pages reach them only through PeriodUnitItems and ComboItems. The
 * address functions are pure, and decode and encode invert each other inside the ranges.
 */
#include "configurator/rules/ProtocolPageRules.h"

#include "configurator/rules/MeterPages.h"

#include <string>

// ---------------------------------------------------------------------------------
// Lists

namespace {

using P = TProtocolPage;

// Each item pairs the text a combo shows with the value stored for it. This one list serves the
// KPModbus, KPTM800B, KPOrion and KPSirius_2V pages and every meter page's unit combo.
const TPickList kPeriodUnits = {{"мс", 0}, {"сек", 1}, {"мин", 2}, {"час", 3}};

// МЭК
const TPickList kIecTSAsdu = {{"без времени", 1}, {"время 3 байта", 2}, {"время 7 байт", 30},
                              {"битовое поле без времени", 201}};
// The stored values are not in item order, so a page must map a stored value back through the list
// rather than use it as an item index.
const TPickList kIecTITAsdu = {{"16 бит без времени", 11}, {"16 бит, время 3 байта", 12},
                               {"16 бит, время 7 байт", 35}, {"float без времени", 13},
                               {"float, время 3 байта", 14}, {"float, время 7 байт", 36}};
const TPickList kIecTIIAsdu = {{"без времени", 15}, {"время 3 байта", 16}, {"время 7 байт", 37}};
const TPickList kIecDPTSAsdu = {{"без времени", 3}, {"Время 3 байта", 4}, {"Время 7 байт", 31}};
// Shared by several controls across the IEC pages: cb061 and cb063 on PUIEC and KPIEC, and cb061
// to cb063 on KPIEC_Grendal.
const TPickList kIecOneOrTwoBytes = {{"1 байт", 1}, {"2 байта", 2}};
// Stores the same values 0, 1 and 2 as kIecLinkAddressKP; the two lists differ only in the text of
// the 0 item.
const TPickList kIecLinkAddressPU = {{"0 байт", 0}, {"1 байт", 1}, {"2 байта", 2}};
const TPickList kIecLinkAddressKP = {{"0 байта", 0}, {"1 байт", 1}, {"2 байта", 2}};
const TPickList kIecObjectAddress = {{"1 байт", 1}, {"2 байта", 2}, {"3 байта", 3}};

// ModBus
const TPickList kModbusTypes = {{"ModBus", 0},        {"ЗНП 3020", 1},       {"Сириус/Орион-2", 2},
                                {"Сириус В 3.хх", 3}, {"Сириус С 3.хх", 4},  {"Сириус Л 3.хх", 5},
                                {"Сириус Т3 3.хх", 6}, {"SX2", 7},           {"PX3", 8},
                                {"ЭНИП", 9},          {"ОВЕН МУ110-16", 10}};
const TPickList kModbusTUAlgorithm = {{"С удержанием", 0}, {"Через 2 выхода", 1}};
const TPickList kModbusTSFunction = {{"01 hex", 1}, {"02 hex", 2}, {"03 hex", 3}, {"04 hex", 4}};
const TPickList kModbusTITFunction = {{"03 hex", 3}, {"04 hex", 4}};

// Компас 1.1: the type items are "TM" in Latin letters but for the Cyrillic "ТМ120".
const TPickList kKompasTypes = {{"КП TM1.1", 0}, {"ПУ TM1.1", 1}, {"ТМ120", 2}};
// Used by two controls of the KPKOMPAS page, cb0512 and cbDirect.
const TPickList kZeroToThree = {{"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}};
const TPickList kKompasLinkDown = {{"Нет", 0}, {"Вн. ТУ1", 1}};

// МКТ-2
const TPickList kMkt2Words = {{"11", 11}, {"21", 21}, {"31", 31}};

// ТМ 120
const TPickList kTM120ServiceCmd = {{"Нет", 0}, {"Сервис. ТУ1", 1}};

// МКТ-1
const TPickList kMkt1Words = {{"6", 6}, {"11", 11}};

// Орион-2 and Сириус-2; the "A" of the Сириус-2 types is Latin.
const TPickList kOrionTypes = {{"2Л", 0}, {"2В", 1}, {"2С", 2}};
const TPickList kSiriusTypes = {{"2-Л-5A", 0},   {"2-В-5A", 1},   {"2-С-5A", 2},
                                {"2-Л-БПТ", 3}, {"2-В-БПТ", 4}, {"2-С-БПТ", 5}};

// One row of the lookup table. The page and the control's object name together form the key, since
// the same object names recur on different pages.
struct TComboList {
    TProtocolPage Page;
    const char* Control;
    const TPickList* Items;
};

// No page and control pair appears twice, so the order of the rows does not change what a lookup
// returns. A page absent here gets nullptr from ComboItems unless it is a meter page.
const TComboList kComboLists[] = {
    {P::PUIEC, "cb065", &kIecTSAsdu},
    {P::PUIEC, "cb066", &kIecTITAsdu},
    {P::PUIEC, "cb067", &kIecTIIAsdu},
    {P::PUIEC, "cbTSDP_asdu", &kIecDPTSAsdu},
    {P::PUIEC, "cb061", &kIecOneOrTwoBytes},
    {P::PUIEC, "cb062", &kIecLinkAddressPU},
    {P::PUIEC, "cb063", &kIecOneOrTwoBytes},
    {P::PUIEC, "cb064", &kIecObjectAddress},
    {P::KPIEC, "cb061", &kIecOneOrTwoBytes},
    {P::KPIEC, "cb062", &kIecLinkAddressKP},
    {P::KPIEC, "cb063", &kIecOneOrTwoBytes},
    {P::KPIEC, "cb064", &kIecObjectAddress},
    {P::KPModbus, "cb0201", &kModbusTypes},
    {P::KPModbus, "cb0207", &kPeriodUnits},
    {P::KPModbus, "cb0208", &kModbusTUAlgorithm},
    {P::KPModbus, "cb0209", &kModbusTSFunction},
    {P::KPModbus, "cb0210", &kModbusTITFunction},
    {P::KPTM800B, "cb04007", &kPeriodUnits},
    {P::KPKOMPAS, "cb5001", &kKompasTypes},
    {P::KPKOMPAS, "cb0512", &kZeroToThree},
    {P::KPKOMPAS, "cbDirect", &kZeroToThree},
    {P::KPKOMPAS, "cbLinkDownEvent", &kKompasLinkDown},
    {P::KPMKT2, "cb011_mkt2_01", &kMkt2Words},
    {P::PUTM120, "cbServiceCmd", &kTM120ServiceCmd},
    {P::KPMKT1, "cb2601", &kMkt1Words},
    {P::KPOrion, "cbDevType", &kOrionTypes},
    {P::KPOrion, "cbPeriodUM", &kPeriodUnits},
    {P::KPSirius_2V, "cbDevType", &kSiriusTypes},
    {P::KPSirius_2V, "cbPeriodUM", &kPeriodUnits},
    {P::KPIEC_Grendal, "cb061", &kIecOneOrTwoBytes},
    {P::KPIEC_Grendal, "cb062", &kIecOneOrTwoBytes},
    {P::KPIEC_Grendal, "cb063", &kIecOneOrTwoBytes},
    {P::KPIEC_Grendal, "cb064", &kIecObjectAddress},
};

} // namespace

const TPickList& PeriodUnitItems() { return kPeriodUnits; }

// A function-local static, built on the first call; the returned reference stays valid for the
// rest of the program. Only the first two entries are given, and the other two are null pointers.
const std::array<const char*, 4>& TsTitItems()
{
    static const std::array<const char*, 4> items = {"TC", "ТИТ"};
    return items;
}

const TPickList* ComboItems(TProtocolPage page, std::string_view control)
{
    // The control name is compared by content through string_view, so the caller's string need not
    // be the same pointer as the table's literal.
    for (const TComboList& list : kComboLists)
        if (list.Page == page && control == list.Control) return list.Items;
    // Checked only after the table, so a table row for a meter page's control would take
    // precedence. The unit combo's object name is "cb" followed by the meter's UnitKey.
    if (const TMeterProtocol* meter = MeterProtocolOf(page); meter && control == "cb" + meter->UnitKey)
        return &kPeriodUnits;
    return nullptr;
}

// ---------------------------------------------------------------------------------
// Service command address byte

TServiceAddress DecodeServiceAddress(uint8_t address)
{
    // Example: 0x9D (157) has bit 7 set, giving block 2; (157 >> 3) & 0x0F is 3, giving group 4;
    // 157 & 7 is 5, giving object 6.
    return {(address & 0x80) ? 2 : 1, ((address >> 3) & 0x0F) + 1, (address & 0x07) + 1};
}

uint8_t EncodeServiceAddress(const TServiceAddress& address)
{
    // Example: block 2, group 4, object 6 gives 128 + 24 + 5 = 157, the byte decoded above. Block
    // 1, group 17, object 1 gives 128, which reads back as block 2, group 1, object 1.
    const int value = (address.Block - 1) * 128 + (address.Group - 1) * 8 + (address.Object - 1);
    // Going through unsigned keeps the low byte well defined for a negative sum: block 0 with
    // group and object 1 gives -128, stored as 0x80.
    return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu);
}

// ---------------------------------------------------------------------------------
// Captions that follow the page or a value

bool TControlCaption::operator==(const TControlCaption& other) const
{
    // Two non-null strings are equal by content; otherwise the pointers are compared, so two nulls
    // are equal and a null never equals a string.
    const auto same = [](const char* a, const char* b) { return a && b ? std::string_view(a) == b : a == b; };
    return same(Control, other.Control) && same(Caption, other.Caption);
}
