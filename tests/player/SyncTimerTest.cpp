#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "player/SyncTimer.h"
#include "scene/Scene.h"
#include "support/WaitFor.h"

using namespace ovalon;

namespace {

// Records every progress the scene hands to its objects.
class ProgressProbe : public TGLBaseSceneObject {
public:
    explicit ProgressProbe(std::vector<std::string>* log) : Log(log) {}
    void DoProgress(double deltaTime, double newTime) override {
        Log->push_back("scene");
        Delta = deltaTime;
        Time = newTime;
    }
    std::vector<std::string>* Log;
    double Delta = -1, Time = -1;
};

TEST(SyncTimer, TickMeasuresElapsedTimeAdvancesSceneThenReports) {
    std::vector<std::string> log;
    TGLScene scene;
    auto* probe = scene.Objects().AddNewChild<ProgressProbe>(&log);

    TSyncTimer timer;
    EXPECT_EQ(timer.Frequency, 1000000000);
    timer.Scene = &scene;
    std::vector<double> deltas, times;
    timer.OnProgress = [&](TSyncTimer* sender, double delta, double time) {
        EXPECT_EQ(sender, &timer);
        log.push_back("progress");
        deltas.push_back(delta);
        times.push_back(time);
    };

    timer.Reset();
    const double start = timer.LastTime;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.TimerTick();
    timer.TimerTick();

    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_GE(deltas[0], 0.020);
    EXPECT_LT(deltas[0], 5.0);
    EXPECT_GE(deltas[1], 0.0);
    EXPECT_DOUBLE_EQ(times[0], start + deltas[0]);
    EXPECT_DOUBLE_EQ(times[1], times[0] + deltas[1]);
    EXPECT_EQ(timer.LastTime, times[1]);
    EXPECT_EQ(probe->Delta, deltas[1]);
    EXPECT_EQ(probe->Time, times[1]);
    EXPECT_EQ(log, (std::vector<std::string>{"scene", "progress", "scene", "progress"}));
}

TEST(SyncTimer, TickWithoutHandlerKeepsLastTime) {
    std::vector<std::string> log;
    TGLScene scene;
    scene.Objects().AddNewChild<ProgressProbe>(&log);
    TSyncTimer timer;
    timer.Scene = &scene;
    const double last = timer.LastTime;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    timer.TimerTick();
    EXPECT_EQ(timer.LastTime, last);
    EXPECT_TRUE(log.empty());
}

TEST(SyncTimer, FiresFromTheEventLoop) {
    int argc = 1;
    char name[] = "sync_timer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TSyncTimer timer;
    timer.setInterval(1);
    double total = 0, wallAtLastTick = 0;
    int ticks = 0;
    QElapsedTimer clock;
    timer.OnProgress = [&](TSyncTimer*, double delta, double) {
        total += delta;
        ++ticks;
        wallAtLastTick = clock.nsecsElapsed() / 1e9;
    };
    timer.Reset();
    clock.start();
    timer.start();
    // At least 0.1 s, and until the timer has ticked more than five times (a busy machine may take longer).
    while ((clock.elapsed() < 100 || ticks <= 5) && clock.elapsed() < ovalon::testing::WaitDeadlineMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    timer.stop();
    EXPECT_GT(ticks, 5);
    // The reported deltas add up to the wall time from Reset to the last tick.
    EXPECT_NEAR(total, wallAtLastTick, 0.002);
}

}   // namespace
