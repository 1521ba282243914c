// The player in a real window under an X server: frames are drawn, the text moves, the display
// switches for full-screen play and comes back; and a failing step is shown once, after its event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QtWidgets/qtestsupport_widgets.h>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "XTestDisplay.h"
#include "app/Application.h"
#include "items/StaticTextProjectItem.h"
#include "player/Play.h"
#include "project/Project.h"
#include "support/WaitFor.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::testing::WaitFor;

namespace {

// Records what reaches the application's dispatch: an exception that left a handler (there must be none:
// Qt does not unwind through its event loop), and how deeply timer events of one watched object are being
// dispatched at any moment.
class DispatchRecordingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        const bool watched = receiver == WatchedTimer && event->type() == QEvent::Timer;
        TimerDepth += watched;
        try {
            const bool done = QApplication::notify(receiver, event);
            TimerDepth -= watched;
            return done;
        } catch (const std::exception& error) {
            TimerDepth -= watched;
            Escaped.push_back(error.what());
            return false;
        }
    }
    QObject* WatchedTimer = nullptr;
    int TimerDepth = 0;
    std::vector<std::string> Escaped;
};

DispatchRecordingApplication* App = nullptr;

int LitPixels(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 40) ++lit;
    return lit;
}

TEST(PlayWindow, StaticTextPlaysFullScreenAndTheDisplayComesBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    const QSize desktop = test::ShownOutputSize();
    ASSERT_TRUE(desktop.isValid()) << "the X server has no RandR output";
    const bool added = test::AddOutputMode(800, 600);

    {
        TProject project;
        auto* item = new TStaticTextProjectItem(&project, itStaticText, "Hello");
        item->Text = "Hello World";
        project.Items.Add(std::unique_ptr<TBaseProjectItem>(item));
        ASSERT_EQ(project.ScreenWidth, 800);
        ASSERT_EQ(project.ScreenHeight, 600);

        QWidget form;
        TPlay player(&project, &form);
        int stops = 0;
        player.OnStop = [&](TPlay*) { ++stops; };
        player.Play();
        form.show();
        EXPECT_TRUE(player.ScreenModeChanged());
        EXPECT_EQ(test::ShownOutputSize(), QSize(800, 600));
        EXPECT_EQ(form.size(), QSize(800, 600));

        TGLSceneViewer* viewer = project.SceneViewer();
        // At least 0.7 s of the show, and a frame drawn (a busy machine may take longer).
        QElapsedTimer clock;
        clock.start();
        WaitFor([&] { return clock.elapsed() >= 700 && viewer->FramesDrawn() > 0; });
        const QImage first = viewer->grabFramebuffer();
        const std::uint64_t framesBefore = viewer->FramesDrawn();
        // At least 1.3 s more, and more than ten frames in them.
        clock.restart();
        WaitFor([&] { return clock.elapsed() >= 1300 && viewer->FramesDrawn() - framesBefore > 10; });
        const QImage second = viewer->grabFramebuffer();
        const std::uint64_t frames = viewer->FramesDrawn() - framesBefore;

        EXPECT_EQ(player.GetState(), psPlaying);
        EXPECT_GT(frames, 10u) << "frames drawn in 1.3 s or more";
        EXPECT_GT(LitPixels(first), 200) << "the text is on screen";
        EXPECT_GT(LitPixels(second), 200);
        EXPECT_NE(first, second) << "the text moved";

        form.close();   // hiding the form stops the player and restores the display
        EXPECT_EQ(player.GetState(), psStopped);
        EXPECT_EQ(stops, 1);
        EXPECT_FALSE(player.ScreenModeChanged());
        EXPECT_EQ(test::ShownOutputSize(), desktop);
    }
    if (added) test::RemoveAddedMode();
}

TEST(PlayWindow, XRandRListsTheModeInUseFirstThenEveryModeOnce) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    const QSize desktop = test::ShownOutputSize();
    const bool added = test::AddOutputMode(800, 600);
    {
        QWidget form;
        const std::unique_ptr<TDisplayModes> modes = CreateDisplayModes(&form);
        const std::vector<TDisplayMode>& list = modes->Modes();
        ASSERT_GE(list.size(), 3u);
        const TDisplayMode inUse{desktop.width(), desktop.height(), 32};
        EXPECT_EQ(list[0], inUse);
        EXPECT_EQ(modes->Current(), inUse);
        EXPECT_EQ(std::count(list.begin() + 1, list.end(), inUse), 1);
        EXPECT_EQ(std::count(list.begin() + 1, list.end(), (TDisplayMode{800, 600, 32})), 1);

        modes->SwitchTo({800, 600, 32});
        EXPECT_EQ(modes->Current(), (TDisplayMode{800, 600, 32}));
        modes->Restore();
        EXPECT_EQ(test::ShownOutputSize(), desktop);
    }
    if (added) test::RemoveAddedMode();
}

class FailingItem : public TBaseProjectItem {
public:
    using TBaseProjectItem::TBaseProjectItem;
    TStepResult Step(bool) override { throw Exception("boom"); }
    void Start() override {}
    void Stop() override {}
};

// The viewer is the project's: players come and go on hosts that come and go, and each new one draws.
TEST(PlayWindow, TheViewerOutlivesEveryHostAndDrawsForEachNewPlayer) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    TProject project;
    project.SetDistance(1);   // the text starts in view
    auto item = std::make_unique<TStaticTextProjectItem>(&project, itStaticText, "Hello");
    item->Text = "Hello World";
    project.Items.Add(std::move(item));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto window = std::make_unique<QWidget>();
        window->resize(320, 240);
        QWidget* host = new QWidget(window.get());   // a frame inside a window, as the studio's preview
        host->resize(320, 240);
        auto player = std::make_unique<TPlay>(&project, host);
        window->show();
        player->Play();
        TGLSceneViewer* viewer = project.SceneViewer();
        ASSERT_NE(viewer, nullptr);
        EXPECT_EQ(viewer->parentWidget(), host);
        const std::uint64_t before = viewer->FramesDrawn();
        EXPECT_TRUE(WaitFor([&] { return viewer->FramesDrawn() > before + 2; }));
        EXPECT_TRUE(WaitFor([&] { return LitPixels(viewer->grabFramebuffer()) > 50; }))
            << "the text is drawn";
        player.reset();   // freed first: it takes the viewer out of its host
        EXPECT_EQ(viewer->parentWidget(), nullptr);
        EXPECT_FALSE(viewer->isVisible());
        window.reset();   // then the host goes; the viewer stays the project's
        EXPECT_EQ(project.SceneViewer(), viewer);
    }
}

struct MouseMoveCounter : QObject {
    int Moves = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) ++Moves;
        return false;
    }
};

// What the X server shows: the host's own button above the show's native GL window, in each host the
// viewer moves to; input on the GL window reaches the player's orbit and the context menu, and the
// host keeps the keyboard.
TEST(PlayWindow, TheHostsButtonStaysAboveTheShowAndTheViewTakesInputWithoutFocus) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    TProject project;
    project.ScreenWidth = project.ScreenHeight = project.ScreenDepth = 0;
    project.SceneViewer()->Buffer().SetBackgroundColor(0x0000FF);   // red
    auto* item = new TStaticTextProjectItem(&project, itStaticText, "Hello");
    item->Text = "Hello";
    project.Items.Add(std::unique_ptr<TBaseProjectItem>(item));
    QMenu menu;
    menu.addAction("Stop");

    struct Host {
        QWidget Window;
        QPushButton* Button = new QPushButton("X", &Window);
    } hosts[2];
    for (int i = 0; i < 2; ++i) {
        hosts[i].Window.setGeometry(40 + 400 * i, 40, 320, 240);
        hosts[i].Button->setAttribute(Qt::WA_NativeWindow);
        hosts[i].Button->setGeometry(270, 8, 40, 25);
    }
    const auto shown = [](QWidget* widget, QPoint at) {
        const QPoint p = widget->mapToGlobal(at);
        return widget->screen()->grabWindow(0, p.x(), p.y(), 1, 1).toImage().pixel(0, 0);
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Host& host = hosts[round % 2];
        auto player = std::make_unique<TPlay>(&project, &host.Window, &menu);
        host.Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.Window));
        player->Play();
        TGLSceneViewer* viewer = project.SceneViewer();
        EXPECT_TRUE(WaitFor([&] { return shown(viewer, {20, 200}) == qRgb(255, 0, 0); })) << "the show is on screen";
        EXPECT_TRUE(WaitFor([&] { return shown(host.Button, {8, 12}) != qRgb(255, 0, 0); }))
            << "the button is above it";

        // A drag with the left button held on the GL window orbits the camera, and the moves reach the
        // host as well (the screen saver ends its show on them).
        QWindow* view = viewer->ViewWindow();
        MouseMoveCounter hostMoves;
        host.Window.installEventFilter(&hostMoves);
        const glm::vec3 before = project.Camera->Position().AsAffineVector();
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QTest::mouseMove(view, QPoint(140, 110));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(140, 110));
        EXPECT_NE(project.Camera->Position().AsAffineVector(), before);
        EXPECT_GT(hostMoves.Moves, 0);
        host.Window.removeEventFilter(&hostMoves);
        EXPECT_NE(QGuiApplication::focusWindow(), view) << "the view takes no keyboard focus";

        QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        EXPECT_TRUE(WaitFor([&] { return menu.isVisible(); })) << "the right button asks for the menu";
        menu.close();
        QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        player.reset();
        host.Window.hide();
    }
}

// Minimising the host form is no hide by the program: the player keeps playing (its items keep stepping)
// while the form is minimised and after it comes back. Without a window manager nothing iconifies the
// window, but Qt still tells the form of its new state (and hides its children) as it would with one.
TEST(PlayWindow, MinimisingTheHostFormKeepsThePlayerPlaying) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    TProject project;
    project.ScreenWidth = project.ScreenHeight = project.ScreenDepth = 0;   // no display change
    auto item = std::make_unique<TStaticTextProjectItem>(&project, itStaticText, "Hello");
    item->Text = "Hello World";
    project.Items.Add(std::move(item));
    QWidget form;
    form.resize(320, 240);
    TPlay player(&project, &form);
    int steps = 0, stops = 0;
    player.OnStep = [&](TPlay*) { ++steps; };
    player.OnStop = [&](TPlay*) { ++stops; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return steps > 0; }));

    form.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return form.isMinimized(); }));
    const int before = steps;
    EXPECT_TRUE(WaitFor([&] { return steps > before + 5; })) << "the items stopped stepping";
    EXPECT_EQ(player.GetState(), psPlaying);
    EXPECT_EQ(stops, 0);

    form.showNormal();
    ASSERT_TRUE(WaitFor([&] { return !form.isMinimized(); }));
    const int restored = steps;
    EXPECT_TRUE(WaitFor([&] { return steps > restored + 5; }));
    EXPECT_EQ(player.GetState(), psPlaying);
    EXPECT_EQ(stops, 0);

    form.hide();   // a hide by the program still stops it
    EXPECT_EQ(player.GetState(), psStopped);
    EXPECT_EQ(stops, 1);
}

// A failing step stops the player inside the timer's event; its message is shown once that event has
// returned (never from inside it), no exception leaves the timer's slot, and the event loop goes on.
TEST(PlayWindow, FailingStepIsShownOnceAfterTheTimerEventWithBothMessages) {
    TProject project;
    project.Items.Add(std::make_unique<FailingItem>(&project, itSleep, "Bad"));
    QWidget form;
    QWidget* frame = new QWidget(&form);
    TPlay player(&project, frame);
    App->WatchedTimer = player.SyncTimer();
    struct Shown {
        std::string Message;
        int TimerDepth;
        TPlayState State;
    };
    std::vector<Shown> shown;
    const TErrorBoxHandler previous = SetErrorBoxHandler([&](const std::exception& error) {
        shown.push_back({error.what(), App->TimerDepth, player.GetState()});
    });
    App->Escaped.clear();

    for (int round = 0; round < 2; ++round) {   // played again after the failure, it fails again
        SCOPED_TRACE(round);
        shown.clear();
        player.Play();
        ASSERT_TRUE(WaitFor([&] { return !shown.empty(); }));
        bool later = false;   // the loop goes on after the report
        QTimer::singleShot(0, [&] { later = true; });
        EXPECT_TRUE(WaitFor([&] { return later; }));
        ASSERT_EQ(shown.size(), 1u);   // the timer is off: no second report
        EXPECT_EQ(shown[0].Message, "Cannot be played. Error occured when Bad is played. boom");
        EXPECT_EQ(shown[0].TimerDepth, 0) << "shown from inside the timer's event";
        EXPECT_EQ(shown[0].State, psStopped);
        EXPECT_EQ(player.GetState(), psStopped);
    }
    EXPECT_TRUE(App->Escaped.empty()) << App->Escaped.front();
    SetErrorBoxHandler(previous);
    App->WatchedTimer = nullptr;
}

}   // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    DispatchRecordingApplication app(argc, argv);
    App = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
