#pragma once

#include "configurator/rules/ProtocolPageRules.h"

#include <array>

// What the Орион-2 page decides without widgets: the captions of its signal check boxes
// by device type and the characters its VAK edits take. The page
// (configurator/pages/FKPOrion) applies them.

// The captions of the last four "ТС" check boxes (cbTS_SIG_1MTZ, cbTS_SIG_2MTZ,
// cbTS_OZZ_Disable, cbTS_OZZ_SIGN) for the stored device type "DevType": type 0 ("2Л")
// reads "Светодиод15", "Светодиод16", "Светодиод3", "Светодиод14"; any other "Сраб.
// 1ст. МТЗ", "Сраб. 2ст. МТЗ", "ОЗЗ на откл.", "ОЗЗ на сигн.".
std::array<TControlCaption, 4> OrionSignalCaptions(int deviceType);

// The characters the VAK edits of Орион-2 take (logical addresses of a word): the
// digits "0".."9" and Backspace (U+0008). Everything else is refused, the grave accent
// and "a".."i" included (they share their codes with the keypad's digit keys, whose
// characters are the digits).
bool VakCharacterAccepted(char32_t character);
