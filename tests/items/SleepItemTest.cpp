// The sleep item against a clock the test sets.
#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "items/SleepProjectItem.h"
#include "project/Project.h"

namespace ovalon {
namespace {

using testing::ManualClock;

// One step: the clock moves by AdvanceMs first, then Step(Start) must return Expected.
struct Tick {
    std::int64_t AdvanceMs;   // clock moved before the step
    bool Start;
    TStepResult Expected;
};

// The same clock and item run through all ticks, so the elapsed time is the sum of the advances
// since the start step; n only labels failures.
void Play(TSleepProjectItem& item, ManualClock& clock, std::initializer_list<Tick> ticks) {
    int n = 0;
    for (const Tick& t : ticks) {
        clock.Advance(t.AdvanceMs);
        EXPECT_EQ(item.Step(t.Start), t.Expected) << "tick " << n;
        ++n;
    }
}

// Ready comes once the time since the start step exceeds Delay: with 1000, 500 plus 500 is still
// running and one more ms is ready. After ready the next step is finished, further steps alternate
// ready and finished, and a start step after ready reports ready at once.
TEST(SleepItem, ReadyAfterTheDelayThenFinished) {
    const struct {
        const char* Name;
        std::int32_t Delay;
        std::initializer_list<Tick> Ticks;
    } cases[] = {
        {"1000 ms",
         1000,
         {{0, true, srRunning},
          {500, false, srRunning},
          {500, false, srRunning},
          {1, false, srReadyForNext},
          {0, false, srFinished}}},
        {"0 ms: one millisecond must pass",
         0,
         {{0, true, srRunning}, {0, false, srRunning}, {1, false, srReadyForNext}, {0, false, srFinished}}},
        {"negative: ready at the starting step", -5, {{0, true, srReadyForNext}, {0, false, srFinished}}},
        {"after a long pause: ready at the first step",
         1000,
         {{0, true, srRunning}, {60000, false, srReadyForNext}, {1, false, srFinished}}},
        {"stepped on after finished: alternates",
         -1,
         {{0, true, srReadyForNext},
          {0, false, srFinished},
          {0, false, srReadyForNext},
          {0, false, srFinished}}},
        {"started again before finished: ready again",
         10,
         {{0, true, srRunning},
          {11, false, srReadyForNext},
          {0, true, srReadyForNext},
          {0, true, srReadyForNext}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ManualClock clock;
        TSleepProjectItem item(nullptr, itSleep, "Pause");
        item.Delay = c.Delay;
        Play(item, clock, c.Ticks);
    }
}

// Stop clears Started; the next start step measures from its own time: with Delay 100, 100 ms
// later it is still running and 101 ms later ready.
TEST(SleepItem, StopThenStepStartsWithFreshCounters) {
    ManualClock clock;
    TSleepProjectItem item(nullptr, itSleep, "Pause");
    item.Delay = 100;
    Play(item, clock, {{0, true, srRunning}, {101, false, srReadyForNext}});
    item.Stop();
    EXPECT_FALSE(item.Started);
    Play(item, clock, {{0, true, srRunning}, {100, false, srRunning}, {1, false, srReadyForNext}});
    EXPECT_TRUE(item.Started);
}

// GetParameters writes just two rows. LoadParameters matches the row name and section regardless
// of case ("DELAY", "pause") and takes a negative delay, while a non-integer value throws.
TEST(SleepItem, RowsAreItemTypeAndDelayOnly) {
    TProject project;
    TSleepProjectItem item(&project, itSleep, "Pause");
    TItemParameters rows;
    item.GetParameters(rows);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows[0].Name, "ItemType");
    EXPECT_EQ(rows[0].Value, "4");
    EXPECT_EQ(rows[1].Name, "Delay");
    EXPECT_EQ(rows[1].Value, "1000");
    EXPECT_EQ(rows[1].Category, "Sleep");
    EXPECT_EQ(rows[1].Description, "Specify a delay to sleep the show");

    TItemParameters in;
    in.Add("DELAY", "-250", "", "", ptNumber, "pause");
    item.LoadParameters(in);
    EXPECT_EQ(item.Delay, -250);
    TItemParameters bad;
    bad.Add("Delay", "1.5", "", "", ptNumber, "Pause");
    EXPECT_THROW(item.LoadParameters(bad), std::exception);
}

}   // namespace
}   // namespace ovalon
