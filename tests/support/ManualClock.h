#pragma once
// The engine clock set by hand while this object lives: the items, the player's timer and everything else
// that reads platform/Clock.h see the time the test gives, so no test sleeps to let time pass.
#include <cstdint>

#include "platform/Clock.h"

namespace ovalon::testing {

class ManualClock {
public:
    explicit ManualClock(std::int64_t startMs = 100000) : Now(startMs) {
        SetMillisecondSource([this] { return Now; });
    }
    ~ManualClock() { SetMillisecondSource({}); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(std::int64_t ms) { Now += ms; }
    std::int64_t Now;   // milliseconds
};

}   // namespace ovalon::testing
