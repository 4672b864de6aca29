#pragma once

#include "configurator/rules/PageRules.h"
#include "model/uDocument.h"

#include <array>
#include <cstdint>
#include <string_view>

// What the protocol pages share without widgets: their combo lists, the service
// command address byte (ТМ 120 and Гранит) and the captions a rule gives a control.
// Each protocol's own rules stand in a file of its own beside this one: IecPage,
// ModbusPage, KompasPage, MeterPages, TM512Page, UTM7Page, MKT1Page, OrionPage,
// SiriusPage, DconPage, SiemensSymapPage and GranitAfb. The pages (configurator/pages)
// only apply them.
//
// Conventions every protocol page shares:
//   - a combo box shows texts and stores the value its item carries (ComboItems);
//   - a poll period is a spin edit with the period units beside it, "мс" 0, "сек" 1,
//     "мин" 2, "час" 3 (PeriodUnitItems);
//   - a radio group of "TC" (Latin letters) and "ТИТ" stores the item index, 0 or 1
//     (TsTitItems);
//   - an access password is a text edit limited to its field's 8 characters.

// ---------------------------------------------------------------------------------
// Lists

// The period units.
const TPickList& PeriodUnitItems();
// The two items of a "TC"/"ТИТ" radio group, in item order.
const std::array<const char*, 4>& TsTitItems();

// The items of a protocol page's combo box by its object name; none for a control the
// lists do not know (a combo the page fills by rules of its own). A meter page's unit
// combo gets the period units.
const TPickList* ComboItems(TProtocolPage page, std::string_view control);

// ---------------------------------------------------------------------------------
// Service command address byte

// One byte A shown as three numbers: the TU1 block (1..2) is 2 when bit 7 is set, else
// 1; the group (1..16) is bits 3..6 + 1; the object (1..8) bits 0..2 + 1. Shown by the
// ТМ 120 and Гранит control point pages.
struct TServiceAddress {
    int Block = 1;
    int Group = 1;
    int Object = 1;
    bool operator==(const TServiceAddress&) const = default;
};
TServiceAddress DecodeServiceAddress(uint8_t address);
// (block - 1) x 128 + (group - 1) x 8 + (object - 1), cut to its low 8 bits: numbers
// outside their ranges still give a byte.
uint8_t EncodeServiceAddress(const TServiceAddress& address);

// ---------------------------------------------------------------------------------
// Captions that follow the page or a value

// A control of a page with the caption a rule gives it (a check box's text, a group's
// title).
struct TControlCaption {
    const char* Control;
    const char* Caption;
    bool operator==(const TControlCaption& other) const;
};
