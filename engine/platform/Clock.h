#pragma once
// The engine's clock: a monotonic count of the process's time. It never runs backwards and does not follow
// the time of day or changes of the system time; elapsed times are differences of two readings. The picture
// and sleep items time themselves in its milliseconds, the player's timer in its nanoseconds: one source, so
// that a test that steps it steps them all.
#include <cstdint>
#include <functional>

namespace ovalon {

// Milliseconds since a fixed point in the past (the monotonic clock: since boot on Linux).
std::int64_t MillisecondClock();
// The same clock in nanoseconds.
std::int64_t NanosecondClock();

// Replaces the clock's source (tests drive time by hand); an empty function restores the steady clock.
using TNanosecondSource = std::function<std::int64_t()>;
void SetNanosecondSource(TNanosecondSource source);
// The same with a source that counts milliseconds.
using TMillisecondSource = std::function<std::int64_t()>;
void SetMillisecondSource(TMillisecondSource source);

}   // namespace ovalon
