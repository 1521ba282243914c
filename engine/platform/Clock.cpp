/*
 * Reads the monotonic clock through one replaceable source, so milliseconds and nanoseconds always
 * come from the same place; an empty source means the steady clock.
 */
#include "platform/Clock.h"

#include <chrono>

namespace ovalon {
namespace {

constexpr std::int64_t NanosecondsPerMillisecond = 1'000'000;

// CLOCK_MONOTONIC on Linux: time since boot, unaffected by changes of the system time.
std::int64_t SteadyNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

TNanosecondSource& Source() {
    static TNanosecondSource source;
    return source;
}

}   // namespace

std::int64_t NanosecondClock() {
    const auto& source = Source();
    return source ? source() : SteadyNanoseconds();
}

std::int64_t MillisecondClock() {
    // Integer division truncates: 2'999'999 ns reads as 2 ms.
    return NanosecondClock() / NanosecondsPerMillisecond;
}

void SetNanosecondSource(TNanosecondSource source) {
    Source() = std::move(source);
}

void SetMillisecondSource(TMillisecondSource source) {
    if (!source) {
        Source() = {};
        return;
    }
    // Stored as a nanosecond source, so a reading of 5 ms becomes 5'000'000 ns and
    // MillisecondClock gives 5 again.
    Source() = [source = std::move(source)] { return source() * NanosecondsPerMillisecond; };
}

}   // namespace ovalon
