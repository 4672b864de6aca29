#pragma once

#include <optional>

// What the ModBus page decides without widgets: the controls it shows by the selected
// device type. The page (configurator/pages/FKPModbus) applies it; its combo lists are
// the protocol pages' (configurator/rules/ProtocolPageRules.h).

// The ModBus device type whose TU are switched by an algorithm of their own
// ("ОВЕН МУ110-16").
constexpr int ModbusOwenType = 10;

// What the ModBus page shows for the selected device type (none selected counts as
// any other type): for "ОВЕН МУ110-16" "Алгоритм ТУ" in the place of the TS and TIT
// request functions, for every other type the functions.
struct TModbusControls {
    bool RequestFunctionsShown = true; // cb0209, cb0210 with their labels
    bool TUAlgorithmShown = false;     // cb0208 with its label
    bool operator==(const TModbusControls&) const = default;
};
TModbusControls ModbusControlsOf(std::optional<int> deviceType);
