/*
 * Maps a device type and a stored station count to the keys the route controls bind, taken in
 * order from one fixed table.
 */
#include "configurator/rules/KompasPage.h"

#include <algorithm>

namespace {

constexpr const char* kRouteKeys[] = {"0512", "0513", "0514", "0515", "0516", "0517"};

} // namespace

TKompasRoute KompasRouteOf(int deviceType, int stations)
{
    TKompasRoute route;
    if (deviceType != KompasRoutedType) return route;
    route.Shown = true;
    // The clamp keeps the walk inside the table: with three stations the address gets the last
    // key, "0517".
    route.Stations = std::clamp(stations, 0, KompasMaxStations);
    // "0513" onwards: the stations, then the direction, then the address.
    const char* const* next = &kRouteKeys[1];
    // With two stations: "0513" and "0514" for the stations, "0515" for the direction and "0516"
    // for the address.
    for (int i = 0; i < route.Stations; ++i) route.StationKeys[static_cast<size_t>(i)] = *next++;
    route.DirectionKey = *next++;
    route.AddressKey = *next;
    return route;
}

std::span<const char* const> KompasRouteKeys() { return kRouteKeys; }
