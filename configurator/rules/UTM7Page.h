#pragma once

#include <string>

// What the УТМ-7 page decides without widgets: the keys of its information messages.
// The page (configurator/pages/FKPUTM7) binds them.

// The information messages of a УТМ-7 device.
constexpr int UTM7Messages = 7;

// The keys of information message n (1 .. 7): its address or group (bits 0..2 of its
// byte) and its kind, "TC" 0 or "ТИТ" 1 (bit 7). They begin with the word the message
// lies in: "009" for messages 1 and 2, "010" for 3 and 4, "011" for 5 and 6, "012" for
// 7 ("009_utm7_01_a", "009_utm7_01_t" .. "012_utm7_07_a", "012_utm7_07_t"). Raises
// std::out_of_range for another n.
struct TUTM7MessageKeys {
    std::string Address;
    std::string Kind;
};
TUTM7MessageKeys UTM7MessageKeys(int message);
