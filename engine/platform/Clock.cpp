#include "platform/Clock.h"

#include <chrono>

namespace ovalon {
namespace {

// CLOCK_MONOTONIC on Linux: milliseconds since boot, unaffected by changes of the system time.
std::int64_t SteadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TMillisecondSource& Source() {
    static TMillisecondSource source;
    return source;
}

}   // namespace

std::int64_t MillisecondClock() {
    const auto& source = Source();
    return source ? source() : SteadyMilliseconds();
}

void SetMillisecondSource(TMillisecondSource source) {
    Source() = std::move(source);
}

}   // namespace ovalon
