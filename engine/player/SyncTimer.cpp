#include "player/SyncTimer.h"

#include "app/EventGuard.h"
#include "platform/Clock.h"
#include "scene/Scene.h"

namespace ovalon {

namespace {
constexpr std::int64_t ClockCountsPerSecond = 1'000'000'000;   // the engine clock's nanoseconds
}   // namespace

TSyncTimer::TSyncTimer(QObject* owner) : QTimer(owner) {
    setTimerType(Qt::PreciseTimer);
    // A failed tick (the player's "Cannot be played. %s") is shown once the timer's event has returned.
    connect(this, &QTimer::timeout, this, GuardedSlot([this] { TimerTick(); }));
    Reset();
}

void TSyncTimer::Reset() {
    Frequency = ClockCountsPerSecond;
    LastTime = GetTime();
}

double TSyncTimer::GetTime() const {
    return static_cast<double>(NanosecondClock()) / static_cast<double>(Frequency);
}

void TSyncTimer::TimerTick() {
    if (!OnProgress) return;
    const double now = GetTime();
    const double delta = now - LastTime;
    LastTime = now;
    if (Scene) Scene->Progress(delta, now);
    OnProgress(this, delta, now);
}

}   // namespace ovalon
