#pragma once

#include "configurator/rules/ProtocolPageRules.h"

#include <optional>
#include <span>
#include <vector>

// What the Сириус-2 page decides without widgets: its voltage check boxes and the
// layout and captions by device type. The page (configurator/pages/FKPSirius_2V)
// applies them.

// The Сириус-2 check boxes of values that need voltage inputs: chUab, chUbc, chUca,
// chFreq and cbTS_OZZ.
std::span<const char* const> SiriusVoltageControls();

// What the Сириус-2 page does for the value T of the selected device type:
//   - T 0, 2, 3 or 5 (types without voltage inputs): the voltage boxes are unticked,
//     which stores 0 into their fields;
//   - they show exactly when T is 1 or 4;
//   - cbTS_LedGuard, cbTS_SIG_1MTZ and cbTS_SIG_2MTZ read "Control.LEd1_15",
//     "Control.LEd2_8", "Control.LEd2_9" for T 0, 3, 4 and 5, "Led Сраб. защиты",
//     "Сраб. 1ст. МТЗ", "Сраб. 2ст. МТЗ" for T 1 and 2.
// With none selected (a stored type above 5): nothing unticked, the voltage boxes
// hidden, no caption changed.
struct TSiriusLayout {
    bool UntickVoltage = false;
    bool VoltageShown = false;
    std::vector<TControlCaption> Captions;
    bool operator==(const TSiriusLayout&) const = default;
};
TSiriusLayout SiriusLayoutOf(std::optional<int> deviceType);
