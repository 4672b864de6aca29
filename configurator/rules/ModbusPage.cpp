/*
 * Shows the TU algorithm for ModbusOwenType, else request functions; none selected counts as
 * other.
 */
#include "configurator/rules/ModbusPage.h"

TModbusControls ModbusControlsOf(std::optional<int> deviceType)
{
    const bool owen = deviceType == ModbusOwenType;
    return {.RequestFunctionsShown = !owen, .TUAlgorithmShown = owen};
}
