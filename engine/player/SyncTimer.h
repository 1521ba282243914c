#pragma once
// The player's timer: on every tick it measures the real seconds elapsed since the previous tick (or
// since Reset) on the engine clock (platform/Clock.h), advances the scene by them and reports them to
// its owner.
#include <cstdint>
#include <functional>

#include <QTimer>

namespace ovalon {

class TGLScene;

class TSyncTimer : public QTimer {
    Q_OBJECT
public:
    // Sender, elapsed seconds, the new time in seconds.
    using TProgressEvent = std::function<void(TSyncTimer* sender, double deltaTime, double newTime)>;

    explicit TSyncTimer(QObject* owner = nullptr);

    // Reads the clock's frequency and takes the current time as LastTime.
    void Reset();
    // Seconds on the engine clock.
    double GetTime() const;
    // The tick: nothing without OnProgress; otherwise measure, advance Scene, report.
    void TimerTick();

    double LastTime = 0;
    std::int64_t Frequency = 0;   // counts per second of the clock
    TGLScene* Scene = nullptr;   // not owned
    TProgressEvent OnProgress;
};

}   // namespace ovalon
