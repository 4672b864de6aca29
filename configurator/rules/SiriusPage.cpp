/*
 * Turns an optional device type into the Сириус-2 page's layout: whether the voltage boxes are
 * unticked and shown, and which captions the three signal check boxes take; the voltage control
 * names come from one fixed list.
 */
#include "configurator/rules/SiriusPage.h"

namespace {

constexpr const char* kSiriusVoltage[] = {"chUab", "chUbc", "chUca", "chFreq", "cbTS_OZZ"};

} // namespace

std::span<const char* const> SiriusVoltageControls() { return kSiriusVoltage; }

TSiriusLayout SiriusLayoutOf(std::optional<int> deviceType)
{
    TSiriusLayout layout;
    // With no type, the default layout stands: nothing unticked, voltage boxes hidden, no
    // captions.
    if (!deviceType) return layout;
    const int t = *deviceType;
    layout.UntickVoltage = t == 0 || t == 2 || t == 3 || t == 5;
    layout.VoltageShown = t == 1 || t == 4;
    if (t == 1 || t == 2)
        layout.Captions = {{"cbTS_LedGuard", "Led Сраб. защиты"},
                           {"cbTS_SIG_1MTZ", "Сраб. 1ст. МТЗ"},
                           {"cbTS_SIG_2MTZ", "Сраб. 2ст. МТЗ"}};
    else
        layout.Captions = {{"cbTS_LedGuard", "Control.LEd1_15"},
                           {"cbTS_SIG_1MTZ", "Control.LEd2_8"},
                           {"cbTS_SIG_2MTZ", "Control.LEd2_9"}};
    return layout;
}
