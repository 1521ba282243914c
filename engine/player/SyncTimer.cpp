#include "player/SyncTimer.h"

#include <chrono>

#include "scene/Scene.h"

namespace ovalon {

using TClock = std::chrono::steady_clock;

TSyncTimer::TSyncTimer(QObject* owner) : QTimer(owner) {
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &TSyncTimer::TimerTick);
    Reset();
}

void TSyncTimer::Reset() {
    Frequency = static_cast<std::int64_t>(TClock::period::den / TClock::period::num);
    LastTime = GetTime();
}

double TSyncTimer::GetTime() const {
    const auto counts = TClock::now().time_since_epoch().count();
    return static_cast<double>(counts) / static_cast<double>(Frequency);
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
