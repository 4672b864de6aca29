/*
 * Gives the four Орион-2 signal captions, Светодиод ones for device type 0 and МТЗ/ОЗЗ ones
 * otherwise, and admits only digits and Backspace in VAK edits.
 */
#include "configurator/rules/OrionPage.h"

std::array<TControlCaption, 4> OrionSignalCaptions(int deviceType)
{
    if (deviceType == 0)
        return {{{"cbTS_SIG_1MTZ", "Светодиод15"},
                 {"cbTS_SIG_2MTZ", "Светодиод16"},
                 {"cbTS_OZZ_Disable", "Светодиод3"},
                 {"cbTS_OZZ_SIGN", "Светодиод14"}}};
    return {{{"cbTS_SIG_1MTZ", "Сраб. 1ст. МТЗ"},
             {"cbTS_SIG_2MTZ", "Сраб. 2ст. МТЗ"},
             {"cbTS_OZZ_Disable", "ОЗЗ на откл."},
             {"cbTS_OZZ_SIGN", "ОЗЗ на сигн."}}};
}

bool VakCharacterAccepted(char32_t character)
{
    return (character >= U'0' && character <= U'9') || character == U'\b';
}
