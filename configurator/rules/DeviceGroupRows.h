#pragma once

#include "configurator/binding/GridSpec.h"

#include <string>
#include <vector>

class TDevice;
class TZumo2Doc;

// The grid of the used devices without widgets: its rows, the texts of its cells and
// its grid spec. Its header sorts as every grid's (GridRowOrder).

// One used device slot: its number from 1 and the device.
struct TDeviceRow {
    int Slot = 0;
    TDevice* Device = nullptr;
};

// One row per device with a protocol, in slot order.
std::vector<TDeviceRow> DeviceGroupRows(const TZumo2Doc& document);
// The same rows as grid rows: the device as the record, the slot as the number.
std::vector<TGridRow> DeviceGridRows(const std::vector<TDeviceRow>& rows);

// The columns: "№", "Протокол", "Порт", "Роль", "Адрес".
enum TDeviceColumn { dcNumber, dcProtocol, dcPort, dcRole, dcAddress };
constexpr int DeviceColumnCount = 5;
extern const char* const DeviceColumnCaptions[DeviceColumnCount];

// The text of a cell; "" outside the columns.
std::string DeviceCellText(const TDeviceRow& row, int column);

// The grid: the columns above ("№" right-aligned and at least 30 pixels wide,
// "Протокол" left-aligned and at least 100, "Порт" at least 50, the others centred),
// each widening to its texts + 30. Nothing is edited and the grid takes no keys of its
// own; a header click sorts by the column's texts (ascending, descending, off). The
// grid is as tall as its rows, without a help label.
TGridSpec DeviceGroupGridSpec();

// The positions of the rows in the order the grid shows them (GridRowOrder over the
// grid spec): slot order when it is not sorted; rows with equal texts keep their slot
// order.
std::vector<int> SortedRowOrder(const std::vector<TDeviceRow>& rows, const TSortState& state);
