#pragma once
// Waiting on a condition with a deadline, for the GoogleTest suites (Qt's QTRY_* macros report to Qt Test,
// not to GoogleTest). The event loop runs while waiting, so windows, timers and child processes go on.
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

}   // namespace ovalon::testing
