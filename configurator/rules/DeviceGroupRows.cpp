/*
 * Lists the document's devices that have an active protocol, turns them into grid rows and cell
 * texts, and builds a read-only grid spec over them. Each row keeps its device and its 1-based
 * slot; the grid columns get their texts back from DeviceCellText by recovering both from the grid
 * row. SortedRowOrder runs the grid's shared ordering over a freshly built spec and rows, so
 * sorting compares the same texts the grid shows.
 */
#include "configurator/rules/DeviceGroupRows.h"

#include "configurator/binding/GridController.h"
#include "model/uZumo2.h"

const char* const DeviceColumnCaptions[DeviceColumnCount] = {"№", "Протокол", "Порт", "Роль", "Адрес"};

std::vector<TDeviceRow> DeviceGroupRows(const TZumo2Doc& document)
{
    std::vector<TDeviceRow> rows;
    for (int i = 0; i < document.DeviceCount(); ++i) {
        TDevice* device = document.DeviceByIndex(i);
        // The slot is always i + 1, even after skipped entries, so slots can have gaps: active
        // devices at indexes 0 and 2 get slots 1 and 3. Null devices and protocol index 0 are left
        // out.
        if (device && device->ActiveProtocolIndex() != 0) rows.push_back({i + 1, device});
    }
    return rows;
}

std::vector<TGridRow> DeviceGridRows(const std::vector<TDeviceRow>& rows)
{
    std::vector<TGridRow> grid;
    grid.reserve(rows.size());
    // The slot becomes the row's Number, which the column texts read back as the "№" text.
    for (const TDeviceRow& row : rows) grid.push_back({row.Device, 0, row.Slot});
    return grid;
}

std::string DeviceCellText(const TDeviceRow& row, int column)
{
    if (!row.Device) return {};
    switch (column) {
    case dcNumber:
        return std::to_string(row.Slot);
    case dcProtocol:
        // ProtocolNames is indexed by the active protocol index, which is never 0 for rows built
        // by DeviceGroupRows.
        return ProtocolNames[row.Device->ActiveProtocolIndex()];
    case dcPort:
        return row.Device->DevicePortName();
    case dcRole:
        // Any non-zero role value shows "ПУ" and 0 shows "КП".
        return row.Device->RoleField()->GetValue().ToInt32() != 0 ? "ПУ" : "КП";
    case dcAddress:
        return row.Device->AddressField()->GetValue().ToString();
    default:
        return {};
    }
}

TGridSpec DeviceGroupGridSpec()
{
    struct TColumnLook {
        TCellAlign Align;
        int MinWidth;
    };
    static constexpr TColumnLook kLooks[DeviceColumnCount] = {
        {TCellAlign::Right, 30}, {TCellAlign::Left, 100}, {TCellAlign::Center, 50},
        {TCellAlign::Center, 0}, {TCellAlign::Center, 0},
    };
    TGridSpec spec;
    for (int c = 0; c < DeviceColumnCount; ++c) {
        TGridColumn column;
        column.Caption = DeviceColumnCaptions[c];
        column.Align = kLooks[c].Align;
        column.MinWidth = kLooks[c].MinWidth;
        column.Text = [c](const TGridRow& row) {
            // A record that is not a TDevice casts to null, and DeviceCellText then gives an empty
            // text.
            return DeviceCellText({row.Number, dynamic_cast<TDevice*>(row.Record)}, c);
        };
        spec.Columns.push_back(std::move(column));
    }
    TGridCommands& commands = spec.Commands;
    // Every editing and navigation command is switched off, so header sorting is the only action
    // left.
    commands.EnterEdits = commands.LeftRight = commands.UpDown = commands.AltCopy = false;
    commands.CtrlSteps = commands.Reset = false;
    commands.HeaderSort = true;
    commands.ClickEdits = TEditClick::None;
    spec.Help = TGridHelp::None;
    spec.Fit = TGridFit::HoldsRows;
    spec.FocusedCellStandsOut = false;
    return spec;
}

std::vector<int> SortedRowOrder(const std::vector<TDeviceRow>& rows, const TSortState& state)
{
    return GridRowOrder(DeviceGroupGridSpec(), DeviceGridRows(rows), state);
}
