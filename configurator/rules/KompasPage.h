#pragma once

#include <array>
#include <span>

// What the Компас 1.1 page decides without widgets: the route of the "ПУ TM1.1" device
// type, which controls bind which route fields. The page (configurator/pages/FKPKOMPAS)
// applies it.

// The device type "5001" whose page shows the route: "ПУ TM1.1".
constexpr int KompasRoutedType = 1;
// The stations a route passes at most.
constexpr int KompasMaxStations = 3;

// Where the route controls bind for a device type and a stored station count n
// ("0512"): only with the routed type is the group "Промежуточные ПУ НУ" shown; then
// "0513".."0517" hold the addresses of the n stations (edPUNU1..edPUNU3), the
// direction (cbDirect) and the controlled point's address (edAddrKP), in that order.
// An n above 3 (from a file) binds as 3. A station edit without a key is unbound and
// hidden with its label; hidden, the route binds none of them.
struct TKompasRoute {
    bool Shown = false;
    int Stations = 0; // as bound, 0..3
    std::array<const char*, KompasMaxStations> StationKeys{};
    const char* DirectionKey = nullptr;
    const char* AddressKey = nullptr;
};
TKompasRoute KompasRouteOf(int deviceType, int stations);
// The route's fields, "0512" .. "0517": reset to their defaults while the route is
// hidden.
std::span<const char* const> KompasRouteKeys();
