#pragma once
// Waiting on a condition with a deadline, for the GoogleTest suites (Qt's QTRY_* macros report to Qt Test,
// not to GoogleTest). The event loop runs while waiting, so windows, timers and child processes go on.
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <QtCore/qtestsupport_core.h>

namespace ovalon::testing {

// The time a condition on the window system or another process gets; generous, as CI machines are busy.
inline constexpr int WaitDeadlineMs = 15000;

// Runs the event loop until condition() holds or deadlineMs have passed; returns whether it holds. Callers
// assert on the condition's values afterwards, so that a failure shows them.
template <class Condition>
bool WaitFor(Condition condition, int deadlineMs = WaitDeadlineMs) {
    return QTest::qWaitFor(condition, deadlineMs);
}

// Runs work on a thread of its own and waits up to deadlineMs for it to end; returns whether it ended. Work
// that never ends (a read of a pipe nobody writes) is left behind on its thread, so that the test fails
// instead of hanging; such work must own what it uses.
template <class Work>
bool EndsWithin(Work work, int deadlineMs = WaitDeadlineMs) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([ended, work = std::move(work)]() mutable {
        work();
        ended->set_value();
    }).detach();
    return done.wait_for(std::chrono::milliseconds(deadlineMs)) == std::future_status::ready;
}

}   // namespace ovalon::testing
