// The player in a real window under an X server: frames are drawn, the text moves, the display
// switches for full-screen play and comes back; and a failing step reaches the application once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "XTestDisplay.h"
#include "items/StaticTextProjectItem.h"
#include "player/Play.h"
#include "project/Project.h"
#include "support/WaitFor.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::testing::WaitFor;

namespace {

// The programs show a failure that leaves an event handler in their error box; this one keeps it.
class ErrorCatchingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Errors.push_back(error.what());
            return false;
        }
    }
    std::vector<std::string> Errors;
};

ErrorCatchingApplication* App = nullptr;

void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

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

TEST(PlayWindow, FailingStepLeavesTheTimerOnceWithBothMessages) {
    TProject project;
    project.Items.Add(std::make_unique<FailingItem>(&project, itSleep, "Bad"));
    QWidget form;
    QWidget* frame = new QWidget(&form);
    TPlay player(&project, frame);
    App->Errors.clear();
    player.Play();
    WaitFor([&] { return !App->Errors.empty(); });
    RunEventsFor(100);   // the timer is off: no second report
    ASSERT_EQ(App->Errors.size(), 1u);
    EXPECT_EQ(App->Errors[0], "Cannot be played. Error occured when Bad is played. boom");
    EXPECT_EQ(player.GetState(), psStopped);
}

}   // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ErrorCatchingApplication app(argc, argv);
    App = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
