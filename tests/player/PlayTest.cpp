// The player driven tick by tick: the timer's progress handler gets chosen deltas, and the project's
// items are scripted ones that report a given sequence of step results.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "player/Play.h"
#include "project/Project.h"
#include "support/ManualClock.h"
#include "values/Exception.h"

using namespace ovalon;

namespace {

// What the items and the player's events did, in order: "A*" is a step of A with the start flag,
// "A" one without; "stop A" is A's Stop.
using Log = std::vector<std::string>;

class ScriptedItem : public TBaseProjectItem {
public:
    ScriptedItem(TProject* project, const std::string& name, std::deque<TStepResult> script, Log* log)
        : TBaseProjectItem(project, itSleep, name), Script(std::move(script)), Events(log) {}
    TStepResult Step(bool start) override {
        if (!Started) Start();
        Events->push_back(Name + (start ? "*" : ""));
        if (!FailWith.empty()) throw Exception(FailWith);
        if (Script.empty()) return srRunning;
        const TStepResult result = Script.front();
        Script.pop_front();
        return result;
    }
    void Start() override { Started = true; }
    void Stop() override {
        Started = false;
        Events->push_back("stop " + Name);
    }

    std::deque<TStepResult> Script;   // results to report, then srRunning
    std::string FailWith;   // when set, the step throws this message
    Log* Events;
};

const TDisplayMode Desktop{1280, 1024, 32};

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Project = std::make_unique<TProject>();
        Project->ScreenWidth = Project->ScreenHeight = Project->ScreenDepth = 0;
        Host = std::make_unique<QWidget>();
        Child = new QWidget(Host.get());
    }
    void TearDown() override {
        Player.reset();
        Project.reset();
    }

    ScriptedItem* AddItem(const std::string& name, std::deque<TStepResult> script = {}) {
        auto* item = new ScriptedItem(Project.get(), name, std::move(script), &Events);
        Project->Items.Add(std::unique_ptr<TBaseProjectItem>(item));
        Items[name] = item;
        return item;
    }

    // A player whose display offers 640x480, 800x600 and the desktop mode, all at 32 bits.
    TPlay& MakePlayer(QWidget* host) {
        auto modes = std::make_unique<TFakeDisplayModes>(
            std::vector<TDisplayMode>{Desktop, {640, 480, 32}, {800, 600, 32}, Desktop});
        Modes = modes.get();
        Player = std::make_unique<TPlay>(Project.get(), host, nullptr, std::move(modes));
        return *Player;
    }

    // One tick; returns the steps it made.
    Log Tick(double delta = 0.01) {
        Events.clear();
        Player->SyncTimerProgress(Player->SyncTimer(), delta, 0);
        return Events;
    }

    std::vector<std::string> ActiveNames() const {
        std::vector<std::string> names;
        for (TBaseProjectItem* item : Player->ActiveItems()) names.push_back(item->Name);
        return names;
    }

    std::unique_ptr<TProject> Project;
    std::unique_ptr<QWidget> Host;   // a top-level form
    QWidget* Child = nullptr;   // a control inside it
    std::unique_ptr<TPlay> Player;
    TFakeDisplayModes* Modes = nullptr;
    std::map<std::string, ScriptedItem*> Items;
    Log Events;
};

using L = Log;

TEST_F(PlayTest, CreationChecksProjectFirstThenHost) {
    QWidget host;
    const auto message = [](auto&& create) {
        try {
            create();
        } catch (const Exception& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message([&] { TPlay(nullptr, nullptr); }), "Cannot play because the project is not created");
    EXPECT_EQ(message([&] { TPlay(nullptr, &host); }), "Cannot play because the project is not created");
    EXPECT_EQ(message([&] { TPlay(Project.get(), nullptr); }),
              "Cannot play because the parent control is not created");
}

TEST_F(PlayTest, NewPlayerIsStoppedAndHoldsTheViewer) {
    QMenu menu;
    auto modes = std::make_unique<TFakeDisplayModes>(std::vector<TDisplayMode>{Desktop, Desktop});
    Player = std::make_unique<TPlay>(Project.get(), Child, &menu, std::move(modes));
    EXPECT_EQ(Player->GetState(), psStopped);
    EXPECT_FALSE(Player->SyncTimer()->isActive());
    EXPECT_EQ(Player->SyncTimer()->interval(), 1);
    EXPECT_EQ(Player->SyncTimer()->Scene, Project->Scene());
    EXPECT_TRUE(Player->ActiveItems().IsEmpty());
    EXPECT_EQ(Player->NextItem(), nullptr);
    EXPECT_TRUE(Player->MouseControl());
    EXPECT_EQ(Player->SavedScreenWidth(), 1280);
    EXPECT_EQ(Player->SavedScreenHeight(), 1024);
    EXPECT_EQ(Player->SavedScreenDepth(), 32);
    EXPECT_EQ(Project->SceneViewer()->parentWidget(), Child);
    EXPECT_EQ(Project->SceneViewer()->PopupMenu(), &menu);

    // The player created last holds the viewer, in its own host and with its own menu (or none).
    TPlay second(Project.get(), Host.get(), nullptr,
                 std::make_unique<TFakeDisplayModes>(std::vector{Desktop, Desktop}));
    EXPECT_EQ(Project->SceneViewer()->parentWidget(), Host.get());
    EXPECT_EQ(Project->SceneViewer()->PopupMenu(), nullptr);
}

TEST_F(PlayTest, CurrentStepIsItemStepTimesDeltaTimesTen) {
    AddItem("A");
    MakePlayer(Child);
    Project->ItemStep = 0.3;
    Tick(0.05);
    EXPECT_DOUBLE_EQ(Project->CurrentStep, 0.15);
    Tick(0.2);
    EXPECT_DOUBLE_EQ(Project->CurrentStep, 0.6);
}

TEST_F(PlayTest, SingleItemRestartsInPlaceAndIsNeverListedTwice) {
    AddItem("A", {srRunning, srReadyForNext, srRunning, srReadyForNext});
    MakePlayer(Child);
    EXPECT_EQ(Tick(), L{"A*"});
    EXPECT_EQ(Tick(), L{"A"});   // ready: A is its own successor, still active
    EXPECT_EQ(ActiveNames(), L{"A"});
    EXPECT_EQ(Player->NextItem(), Items["A"]);
    EXPECT_TRUE(Player->StartNext());
    EXPECT_EQ(Tick(), L{"A*"});   // restarted in place
    EXPECT_EQ(Tick(), L{"A"});
    EXPECT_EQ(Tick(), L{"A*"});
    EXPECT_EQ(ActiveNames(), L{"A"});
}

TEST_F(PlayTest, WrapRestartsStillActiveFirstItemInPlace) {
    AddItem("A", {srReadyForNext});
    AddItem("B", {srReadyForNext, srFinished});
    AddItem("C", {srReadyForNext});
    MakePlayer(Child);
    EXPECT_EQ(Tick(), L{"A*"});
    EXPECT_EQ(ActiveNames(), (L{"A", "B"}));
    EXPECT_EQ(Tick(), (L{"A", "B*"}));
    EXPECT_EQ(ActiveNames(), (L{"A", "B", "C"}));
    EXPECT_EQ(Tick(), (L{"A", "B", "C*"}));   // B finishes while A is on screen; C ready wraps to A
    EXPECT_EQ(ActiveNames(), (L{"A", "C"}));
    EXPECT_EQ(Player->NextItem(), Items["A"]);
    EXPECT_EQ(Tick(), (L{"A*", "C"}));   // A restarts at its own position, one step per tick
    EXPECT_EQ(ActiveNames(), (L{"A", "C"}));
}

TEST_F(PlayTest, SuccessorLaterInTheListStartsInTheSameTick) {
    AddItem("A", {srReadyForNext, srRunning, srReadyForNext});
    AddItem("B", {srReadyForNext});
    MakePlayer(Child);
    EXPECT_EQ(Tick(), L{"A*"});
    EXPECT_EQ(Tick(), (L{"A", "B*"}));   // B ready: A (still active) is next
    EXPECT_EQ(Tick(), (L{"A*", "B*"}));   // A ready at once: B, after it in the list, starts in this tick
    EXPECT_EQ(ActiveNames(), (L{"A", "B"}));
}

TEST_F(PlayTest, TwoItemsFinishingInOneTickBothLeave) {
    AddItem("A", {srReadyForNext, srRunning, srFinished});
    AddItem("B", {srReadyForNext, srFinished});
    AddItem("C");
    MakePlayer(Child);
    Tick();
    Tick();
    EXPECT_EQ(ActiveNames(), (L{"A", "B", "C"}));
    EXPECT_EQ(Tick(), (L{"A", "B", "C*"}));
    EXPECT_EQ(ActiveNames(), L{"C"});
}

TEST_F(PlayTest, FinishWithoutReadyStartsNoSuccessorAndEmptyListBeginsAgain) {
    AddItem("A", {srReadyForNext, srRunning, srRunning, srFinished});
    AddItem("B", {srRunning, srFinished});
    AddItem("C");
    MakePlayer(Child);
    Tick();
    EXPECT_EQ(Tick(), (L{"A", "B*"}));
    EXPECT_EQ(Tick(), (L{"A", "B"}));   // B finishes, never ready: C does not start
    EXPECT_EQ(ActiveNames(), L{"A"});
    EXPECT_FALSE(Player->StartNext());
    EXPECT_EQ(Tick(), L{"A"});   // A finishes too: the list runs empty
    EXPECT_TRUE(Player->ActiveItems().IsEmpty());
    EXPECT_EQ(Tick(), L{"A*"});   // the sequence begins again with the first item
}

TEST_F(PlayTest, EventsFollowEachStep) {
    AddItem("A", {srReadyForNext});
    AddItem("B", {srFinished});
    MakePlayer(Child);
    Player->OnItemStatus = [&](TBaseProjectItem* item, TStepResult result) {
        Events.push_back("status " + item->Name + " " + std::to_string(result));
    };
    Player->OnStep = [&](TPlay* sender) {
        EXPECT_EQ(sender, Player.get());
        Events.push_back("step");
    };
    Tick();
    EXPECT_EQ(Tick(), (L{"A", "status A 0", "step", "B*", "status B 2", "step"}));
}

TEST_F(PlayTest, PlayPauseStopAndResumeKeepTheActiveList) {
    AddItem("A", {srReadyForNext});
    AddItem("B");
    MakePlayer(Child);
    Player->OnPlay = [&](TPlay* p) { Events.push_back("play " + std::to_string(p->GetState())); };
    Player->OnPause = [&](TPlay* p) { Events.push_back("pause " + std::to_string(p->GetState())); };
    Player->OnStop = [&](TPlay* p) { Events.push_back("stop " + std::to_string(p->GetState())); };

    Events.clear();
    Player->Play();   // OnPlay comes before the state changes
    EXPECT_EQ(Events, L{"play 0"});
    EXPECT_EQ(Player->GetState(), psPlaying);
    EXPECT_TRUE(Player->SyncTimer()->isActive());
    Tick();
    Tick();
    EXPECT_EQ(ActiveNames(), (L{"A", "B"}));

    Events.clear();
    Player->Pause();
    EXPECT_EQ(Events, L{"pause 2"});
    EXPECT_FALSE(Player->SyncTimer()->isActive());

    // Resuming measures the next step from the resume, not from the last tick before the pause.
    {
        ovalon::testing::ManualClock clock;
        clock.Advance(5000);   // the pause
        Player->Play();
        clock.Advance(10);
        Player->SyncTimer()->TimerTick();   // the next tick of the timer
        EXPECT_NEAR(Project->CurrentStep, Project->ItemStep * 0.010 * 10.0, 1e-9);
    }

    Events.clear();
    Player->Stop();
    Player->Stop();   // stopping a stopped player still reports
    EXPECT_EQ(Events, (L{"stop 0", "stop 0"}));
    EXPECT_FALSE(Player->SyncTimer()->isActive());

    Player->Play();
    EXPECT_EQ(Tick(), (L{"A", "B"}));   // the same list goes on; nothing restarts
    EXPECT_EQ(ActiveNames(), (L{"A", "B"}));
}

TEST_F(PlayTest, StepErrorStopsFirstThenRaisesBothMessages) {
    AddItem("A", {srReadyForNext});
    ScriptedItem* b = AddItem("Second item");
    Project->ScreenWidth = 800;
    Project->ScreenHeight = 600;
    MakePlayer(Host.get());
    Player->Play();
    ASSERT_TRUE(Player->ScreenModeChanged());
    Player->OnStop = [&](TPlay* p) {
        EXPECT_EQ(p->GetState(), psStopped);
        EXPECT_EQ(Modes->RestoreCount, 1);
        Events.push_back("stopped");
    };
    Tick();
    b->FailWith = "The text property is not specified";
    try {
        Tick();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Cannot be played. Error occured when Second item is played. The text property is not specified");
    }
    EXPECT_EQ(Events, (L{"A", "Second item*", "stopped"}));
    EXPECT_EQ(Player->GetState(), psStopped);
    EXPECT_FALSE(Player->SyncTimer()->isActive());
    EXPECT_FALSE(Player->ScreenModeChanged());
    EXPECT_EQ(ActiveNames(), (L{"A", "Second item"}));   // left as the error found it
}

TEST_F(PlayTest, EventHandlerErrorsAreWrapped) {
    AddItem("A");
    MakePlayer(Child);
    Player->OnItemStatus = [](TBaseProjectItem*, TStepResult) { throw Exception("status failed"); };
    try {
        Tick();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot be played. Error occured when A is played. status failed");
    }
    Player->OnItemStatus = {};
    Player->OnStep = [](TPlay*) { throw Exception("step failed"); };
    try {
        Tick();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot be played. step failed");
    }
}

TEST_F(PlayTest, ProjectWithoutItemsFailsOnTheFirstTick) {
    MakePlayer(Child);
    Player->Play();
    try {
        Tick();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot be played. List index out of bounds (0)");
    }
    EXPECT_EQ(Player->GetState(), psStopped);
}

struct ScreenCase {
    const char* name;
    int width, height, depth;   // the project's settings
    bool switches;
    TDisplayMode mode;   // the mode switched to
    int formWidth, formHeight;   // the host form's size afterwards
};

class PlayScreenTest : public PlayTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(PlayScreenTest, SwitchesOnlyWhenAValueIsSetAndDiffers) {
    const ScreenCase& c = GetParam();
    AddItem("A");
    Project->ScreenWidth = c.width;
    Project->ScreenHeight = c.height;
    Project->ScreenDepth = c.depth;
    Host->setGeometry(50, 60, 300, 200);
    MakePlayer(Host.get());
    Player->Play();
    EXPECT_EQ(Player->ScreenModeChanged(), c.switches);
    if (c.switches) {
        ASSERT_EQ(Modes->Switches.size(), 1u);
        EXPECT_EQ(Modes->Switches[0], c.mode);
        EXPECT_EQ(Host->size(), QSize(c.formWidth, c.formHeight));
        EXPECT_EQ(Host->pos(), QPoint(0, 0));
    } else {
        EXPECT_TRUE(Modes->Switches.empty());
        EXPECT_EQ(Host->geometry(), QRect(50, 60, 300, 200));
    }
    Player->Pause();   // a changed mode stays while paused
    EXPECT_EQ(Modes->RestoreCount, 0);
    Player->Stop();
    EXPECT_EQ(Modes->RestoreCount, c.switches ? 1 : 0);
    EXPECT_FALSE(Player->ScreenModeChanged());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayScreenTest,
    ::testing::Values(ScreenCase{"AllZero", 0, 0, 0, false, {}, 0, 0},
                    ScreenCase{"AllEqual", 1280, 1024, 32, false, {}, 0, 0},
                    ScreenCase{"ZerosAndEqual", 0, 1024, 0, false, {}, 0, 0},
                    ScreenCase{"Different", 800, 600, 32, true, {800, 600, 32}, 800, 600},
                    ScreenCase{"DepthOnly", 0, 0, 16, true, Desktop, 1280, 1024},
                    // A zero beside other values keeps that part of the mode in use.
                    ScreenCase{"ZeroHeightKeepsDesktopHeight", 800, 0, 0, true, Desktop, 800, 1024},
                    ScreenCase{"NoExactMode", 700, 500, 24, true, {800, 600, 32}, 700, 500}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

TEST_F(PlayTest, HostThatIsNotAFormNeverSwitchesNorHooksHide) {
    AddItem("A");
    Project->ScreenWidth = 800;
    Project->ScreenHeight = 600;
    MakePlayer(Child);
    Player->Play();
    EXPECT_FALSE(Player->ScreenModeChanged());
    EXPECT_TRUE(Modes->Switches.empty());
    Host->show();
    Child->hide();
    EXPECT_EQ(Player->GetState(), psPlaying);
}

TEST_F(PlayTest, UnsupportedModeFailsAfterPlayStarted) {
    AddItem("A");
    Project->ScreenWidth = 1600;
    Project->ScreenHeight = 1200;
    Host->setGeometry(50, 60, 300, 200);
    MakePlayer(Host.get());
    try {
        Player->Play();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported video mode");
    }
    EXPECT_EQ(Player->GetState(), psPlaying);
    EXPECT_TRUE(Player->SyncTimer()->isActive());
    EXPECT_FALSE(Player->ScreenModeChanged());
    EXPECT_TRUE(Modes->Switches.empty());
    EXPECT_EQ(Host->geometry(), QRect(50, 60, 300, 200));
    Player->Stop();
    EXPECT_EQ(Modes->RestoreCount, 0);
}

TEST_F(PlayTest, HidingTheFormStopsRestoresAndReports) {
    AddItem("A");
    Project->ScreenWidth = 800;
    Project->ScreenHeight = 600;
    MakePlayer(Host.get());
    int stops = 0;
    Player->OnStop = [&](TPlay*) { ++stops; };
    Host->show();
    Player->Play();
    Host->close();
    EXPECT_EQ(Player->GetState(), psStopped);
    EXPECT_EQ(Modes->RestoreCount, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(PlayTest, HooksOfAFreedPlayerReachNothing) {
    AddItem("A");
    TGLSceneViewer* viewer = Project->SceneViewer();
    MakePlayer(Host.get());
    int firstStops = 0;
    Player->OnStop = [&](TPlay*) { ++firstStops; };
    // A second player on the same form and viewer takes the hooks over.
    auto second = std::make_unique<TPlay>(Project.get(), Host.get(), nullptr,
                                          std::make_unique<TFakeDisplayModes>(std::vector{Desktop, Desktop}));
    int secondStops = 0;
    second->OnStop = [&](TPlay*) { ++secondStops; };
    Host->show();
    Host->hide();
    EXPECT_EQ(firstStops, 0);
    EXPECT_EQ(secondStops, 1);

    // Freeing the first player leaves the second one's hooks in place...
    Player.reset();
    ASSERT_TRUE(viewer->OnMouseDown && viewer->OnMouseMove);
    viewer->OnMouseDown(mbLeft, ssLeft, 10, 10);
    EXPECT_EQ(second->MouseX(), 10);
    // ...and freeing the second clears them; a hide reaches no one.
    second.reset();
    EXPECT_FALSE(viewer->OnMouseDown);
    EXPECT_FALSE(viewer->OnMouseMove);
    Host->show();
    Host->hide();
}

TEST_F(PlayTest, FreeingStopsEveryItemWithoutStopEventOrRestore) {
    AddItem("A", {srReadyForNext});
    AddItem("B");
    AddItem("Never played");
    Project->ScreenWidth = 800;
    MakePlayer(Host.get());
    Player->Play();
    Tick();
    int stops = 0;
    Player->OnStop = [&](TPlay*) { ++stops; };
    TFakeDisplayModes* modes = Modes;
    Events.clear();
    // The fake list dies with the player: look at it before.
    const int restoresBefore = modes->RestoreCount;
    Player.reset();
    EXPECT_EQ(Events, (L{"stop A", "stop B", "stop Never played"}));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(restoresBefore, 0);
    for (auto& [name, item] : Items) EXPECT_FALSE(item->Started) << name;
}

TEST_F(PlayTest, DraggingOrbitsTheCameraWithAnyButtonOrModifierHeld) {
    MakePlayer(Child);
    TGLSceneViewer* viewer = Project->SceneViewer();
    TGLCamera& camera = *Project->Camera;
    const TCoordinates start = camera.Position().AsVector();

    // The same orbit on a reference camera with the same target.
    TProject reference;
    reference.Camera->MoveAroundTarget(100 - 95, 100 - 110);
    const TCoordinates expected = reference.Camera->Position().AsVector();

    viewer->OnMouseDown(mbLeft, 0, 100, 100);
    viewer->OnMouseMove(0, 140, 130);   // nothing held: no orbit, the anchor stays
    EXPECT_EQ(camera.Position().AsVector(), start);
    EXPECT_EQ(Player->MouseX(), 100);
    viewer->OnMouseMove(ssCtrl, 110, 95);   // Ctrl alone is enough
    const TCoordinates moved = camera.Position().AsVector();
    EXPECT_NEAR(moved.X, expected.X, 1e-5);
    EXPECT_NEAR(moved.Y, expected.Y, 1e-5);
    EXPECT_NEAR(moved.Z, expected.Z, 1e-5);
    EXPECT_EQ(Player->MouseX(), 110);
    EXPECT_EQ(Player->MouseY(), 95);

    Project->MoveByMouse = false;
    viewer->OnMouseDown(mbRight, ssRight, 0, 0);
    viewer->OnMouseMove(ssRight, 50, 50);
    EXPECT_EQ(camera.Position().AsVector(), moved);
    EXPECT_EQ(Player->MouseX(), 110);

    Player->SetMouseControl(false);
    EXPECT_FALSE(viewer->OnMouseDown);
    EXPECT_FALSE(viewer->OnMouseMove);
}

}   // namespace
