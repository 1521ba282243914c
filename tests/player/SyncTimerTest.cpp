/*
 * Checks the sync timer against a manual clock that the tests move by hand, in milliseconds. Each
 * tick measures the seconds since the last one, hands them to the scene's objects, and then
 * reports them to OnProgress. A tick with no handler does nothing at all. The last test runs the
 * timer from a real Qt event loop and checks that the reported deltas add up to the time the clock
 * moved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>

#include "player/SyncTimer.h"
#include "scene/Scene.h"
#include "support/ManualClock.h"
#include "support/WaitFor.h"

using namespace ovalon;
using ovalon::testing::ManualClock;

namespace {

// Records every progress the scene hands to its objects.
class ProgressProbe : public TGLBaseSceneObject {
public:
    explicit ProgressProbe(std::vector<std::string>* log) : Log(log) {}
    // Each call is written to the log shared with OnProgress, so the test can check which of the
    // two runs first in a tick.
    void DoProgress(double deltaTime, double newTime) override {
        Log->push_back("scene");
        Delta = deltaTime;
        Time = newTime;
    }
    std::vector<std::string>* Log;
    // -1 shows that the scene never progressed the probe.
    double Delta = -1, Time = -1;
};

TEST(SyncTimer, TickMeasuresElapsedTimeOnTheEngineClockAdvancesSceneThenReports) {
    // The clock starts at 5000 ms, which the new timer reads as a LastTime of 5.0 s.
    ManualClock clock(5000);
    std::vector<std::string> log;
    TGLScene scene;
    auto* probe = scene.Objects().AddNewChild<ProgressProbe>(&log);

    TSyncTimer timer;
    // One tick per nanosecond, so elapsed ticks divided by Frequency gives seconds.
    EXPECT_EQ(timer.Frequency, 1000000000);
    EXPECT_DOUBLE_EQ(timer.LastTime, 5.0);
    timer.Scene = &scene;
    std::vector<double> deltas, times;
    timer.OnProgress = [&](TSyncTimer* sender, double delta, double time) {
        EXPECT_EQ(sender, &timer);
        log.push_back("progress");
        deltas.push_back(delta);
        times.push_back(time);
    };

    clock.Advance(1000);
    timer.Reset();   // measures from now
    EXPECT_DOUBLE_EQ(timer.LastTime, 6.0);
    clock.Advance(20);
    timer.TimerTick();
    timer.TimerTick();   // no time has passed
    clock.Advance(1500);
    timer.TimerTick();

    EXPECT_EQ(deltas.size(), 3u);
    EXPECT_NEAR(deltas[0], 0.020, 1e-9);
    EXPECT_EQ(deltas[1], 0.0);
    EXPECT_NEAR(deltas[2], 1.5, 1e-9);
    // 6.0 from Reset, plus 0.020, plus 0.0, plus 1.5, gives 7.52.
    EXPECT_NEAR(times[2], 7.52, 1e-9);
    EXPECT_EQ(timer.LastTime, times[2]);
    EXPECT_EQ(probe->Delta, deltas[2]);
    EXPECT_EQ(probe->Time, times[2]);
    // In every tick the scene progresses first and the report comes after it.
    EXPECT_EQ(log, (std::vector<std::string>{"scene", "progress", "scene", "progress", "scene", "progress"}));
}

TEST(SyncTimer, TickWithoutHandlerKeepsLastTime) {
    ManualClock clock;
    std::vector<std::string> log;
    TGLScene scene;
    scene.Objects().AddNewChild<ProgressProbe>(&log);
    TSyncTimer timer;
    timer.Scene = &scene;
    const double last = timer.LastTime;
    clock.Advance(2);
    timer.TimerTick();
    // Without OnProgress the tick neither moves LastTime nor progresses the scene, so the log
    // stays empty.
    EXPECT_EQ(timer.LastTime, last);
    EXPECT_TRUE(log.empty());
}

TEST(SyncTimer, FiresFromTheEventLoop) {
    int argc = 1;
    char name[] = "sync_timer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ManualClock clock;
    TSyncTimer timer;
    timer.setInterval(1);
    double total = 0, timeAtLastTick = 0;
    int ticks = 0;
    timer.OnProgress = [&](TSyncTimer*, double delta, double time) {
        total += delta;
        timeAtLastTick = time;
        ++ticks;
        // The first tick after Reset finds the clock unmoved and reports 0. Each later tick
        // reports 0.003, which gives the 0.003 * (ticks - 1) checked below.
        clock.Advance(3);   // each tick finds 3 ms more on the clock than the one before
    };
    timer.Reset();
    const double start = timer.LastTime;
    timer.start();
    EXPECT_TRUE(ovalon::testing::WaitFor([&] { return ticks > 5; }));
    timer.stop();
    // The reported deltas add up to the clock's time from Reset to the last tick.
    EXPECT_NEAR(total, timeAtLastTick - start, 1e-9);
    EXPECT_NEAR(total, 0.003 * (ticks - 1), 1e-9);
}

}   // namespace
