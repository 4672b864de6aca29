/*
 * Builds the address and kind keys of a УТМ-7 information message from its word and number.
 */
#include "configurator/rules/UTM7Page.h"

#include "platform/Format.h"

#include <stdexcept>
#include <string>

TUTM7MessageKeys UTM7MessageKeys(int message)
{
    if (message < 1 || message > UTM7Messages)
        throw std::out_of_range("no УТМ-7 information message " + std::to_string(message));
    // Two messages to a word from "009" on.
    const int word = 9 + (message - 1) / 2;
    // For message 7: word 9 + 3 = 12, stem "012_utm7_07".
    const std::string stem = platform::Format("%.3d_utm7_%.2d", word, message);
    return {stem + "_a", stem + "_t"};
}
