#pragma once
// The engine's millisecond clock: a monotonic count of milliseconds of the process. It never runs
// backwards and does not follow the time of day or changes of the system time; elapsed times are
// differences of two readings. The picture and sleep items time themselves with it.
#include <cstdint>
#include <functional>

namespace ovalon {

// Milliseconds since a fixed point in the past (the monotonic clock: since boot on Linux).
std::int64_t MillisecondClock();

// Replaces the clock's source (tests drive time by hand); an empty function restores the steady clock.
using TMillisecondSource = std::function<std::int64_t()>;
void SetMillisecondSource(TMillisecondSource source);

}   // namespace ovalon
