// The application shell on a real event loop: a failure met in a handler reaches the error box only once
// the handler has returned, and a termination signal is seen at once and answered from the event loop.
#include <csignal>
#include <string>
#include <vector>

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/EventGuard.h"
#include "app/TerminationSignals.h"
#include "platform/EndRequest.h"
#include "support/WaitFor.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::testing::WaitFor;

namespace {

// Records each message shown, and whether the handler that failed had returned by then.
class EventGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetErrorBoxHandler([this](const std::exception& error) {
            Shown.emplace_back(error.what());
            ReturnedWhenShown.push_back(HandlerReturned);
        });
    }
    void TearDown() override { SetErrorBoxHandler({}); }

    std::vector<std::string> Shown;
    std::vector<bool> ReturnedWhenShown;
    bool HandlerReturned = false;
};

TEST_F(EventGuardTest, AFailureInAHandlerIsShownAfterTheHandlerHasReturned) {
    std::vector<bool> results;
    std::size_t shownInside = 99;
    QTimer::singleShot(0, [&] {
        results.push_back(Guarded([] { throw Exception("first"); }));
        results.push_back(Guarded([] {}));
        results.push_back(Guarded([] { throw Exception("second"); }));
        shownInside = Shown.size();
        HandlerReturned = true;
    });
    EXPECT_TRUE(WaitFor([&] { return Shown.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(shownInside, 0u);
    EXPECT_EQ(Shown, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ReturnedWhenShown, (std::vector<bool>{true, true}));
}

// A slot connected through GuardedSlot: the failure stops at the slot, the signal's emitter goes on, and
// the message comes once the event that emitted has returned.
TEST_F(EventGuardTest, AGuardedSlotKeepsItsFailureFromTheEmitter) {
    QTimer source;
    std::vector<int> got;
    QObject::connect(&source, &QTimer::objectNameChanged, GuardedSlot([&](const QString& name) {
        got.push_back(name.toInt());
        throw Exception("slot " + name.toStdString());
    }));
    bool emitterWentOn = false;
    QTimer::singleShot(0, [&] {
        source.setObjectName(QStringLiteral("7"));
        emitterWentOn = Shown.empty();
        HandlerReturned = true;
    });
    EXPECT_TRUE(WaitFor([&] { return !Shown.empty(); }));
    EXPECT_TRUE(emitterWentOn);
    EXPECT_EQ(got, std::vector<int>{7});
    EXPECT_EQ(Shown, std::vector<std::string>{"slot 7"});
    EXPECT_EQ(ReturnedWhenShown, std::vector<bool>{true});
}

// SIGTERM is noted at once, for a wait that keeps the event loop from running, and its reaction runs from
// the event loop; a new watch starts with no end asked for.
TEST(TerminationSignals, ASignalIsNotedAtOnceAndAnsweredFromTheEventLoop) {
    std::vector<int> reactions;
    {
        TTerminationSignals watch([&](int signal) { reactions.push_back(signal); });
        EXPECT_FALSE(EndRequested());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(EndRequested());
        EXPECT_TRUE(reactions.empty());
        EXPECT_TRUE(WaitFor([&] { return !reactions.empty(); }));
        EXPECT_EQ(reactions, std::vector<int>{SIGTERM});
    }
    TTerminationSignals again([](int) {});
    EXPECT_FALSE(EndRequested());
}

}   // namespace
