// The on-screen viewer in a real X server (the test command runs under Xvfb); skipped without one.
#include <cstdlib>

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include "render/MemoryViewer.h"
#include "render/Renderer.h"
#include "render/SceneViewer.h"
#include "support/WaitFor.h"

using namespace ovalon;

namespace {

bool HaveDisplay = false;

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay) GTEST_SKIP() << "no X display";
        scene = std::make_unique<TGLScene>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera->SetTargetObject(target);
        camera->Position().SetPoint(0, 0, 5);
        target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
        plane = scene->Objects().AddNewChild<TGLPlane>();
        plane->Material().FrontProperties().Diffuse.SetColor(1, 0, 0, 1);
        viewer = std::make_unique<TGLSceneViewer>();
        viewer->resize(200, 160);
        viewer->Buffer().SetBackgroundColor(0xFF0000);   // blue
        viewer->SetCamera(camera);
    }

    void Show() {
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    }

    QRgb Centre() {
        QImage image = viewer->grabFramebuffer();
        return image.pixel(image.width() / 2, image.height() / 2);
    }

    std::unique_ptr<TGLScene> scene;
    TGLCamera* camera = nullptr;
    TGLPlane* plane = nullptr;
    std::unique_ptr<TGLSceneViewer> viewer;
};

}   // namespace

TEST_F(ViewerFixture, DrawsTheSceneAndCountsFrames) {
    Show();
    QImage image = viewer->grabFramebuffer();
    ASSERT_FALSE(image.isNull());
    QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
    EXPECT_GT(qRed(centre), 240);
    EXPECT_LT(qBlue(centre), 20);
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_GT(viewer->FramesDrawn(), 0u);
    EXPECT_GT(viewer->FramesPerSecond(), 0);
    viewer->ResetPerformanceMonitor();
    EXPECT_EQ(viewer->FramesDrawn(), 0u);
    EXPECT_EQ(viewer->FramesPerSecond(), 0);

    // A change of the scene or of the background asks for a redraw.
    QSignalSpy drawn(viewer.get(), &TGLSceneViewer::FrameDrawn);
    plane->Material().FrontProperties().Diffuse.SetColor(0, 1, 0, 1);
    ASSERT_TRUE(drawn.wait(ovalon::testing::WaitDeadlineMs));
    EXPECT_GT(qGreen(Centre()), 240);
    viewer->Buffer().SetBackgroundColor(0x0000FF);
    ASSERT_TRUE(drawn.wait(ovalon::testing::WaitDeadlineMs));
    EXPECT_EQ(viewer->grabFramebuffer().pixel(0, 0), qRgb(255, 0, 0));
}

// A show steps the scene every millisecond. Without vertical sync (off here, and never waited for
// under Xvfb) the viewer draws at most once a refresh of the screen, and the last change is drawn.
TEST_F(ViewerFixture, PacesSceneChangesToTheRefreshRate) {
    for (TVSyncMode mode : {vsmNoSync, vsmSync}) {
        SCOPED_TRACE(mode == vsmNoSync ? "no sync" : "sync");
        viewer = std::make_unique<TGLSceneViewer>();
        viewer->resize(200, 160);
        viewer->SetVSync(mode);
        viewer->SetCamera(camera);
        Show();
        const double rate = viewer->screen()->refreshRate() >= 1 ? viewer->screen()->refreshRate() : 60;

        QTimer stepper;
        stepper.setTimerType(Qt::PreciseTimer);
        int steps = 0;
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            ++steps;
            plane->Material().FrontProperties().Diffuse.SetColor(steps % 2 ? 1.0f : 0.9f, 0, 0, 1);
        });
        stepper.start(1);
        // Long enough for the viewer to find that its swaps do not wait (when the machine can draw
        // faster than the screen shows at all), then measured afresh.
        EXPECT_TRUE(ovalon::testing::WaitFor([&] { return steps >= 200; }));
        if (mode == vsmNoSync) {
            EXPECT_TRUE(viewer->PacesFrames());
        }
        viewer->ResetPerformanceMonitor();
        const int stepsBefore = steps;
        QElapsedTimer clock;
        clock.start();
        // A second at least, and five frames in it (a busy machine draws fewer, but it draws).
        EXPECT_TRUE(
            ovalon::testing::WaitFor([&] { return clock.elapsed() >= 1000 && viewer->FramesDrawn() >= 5; }));
        const double seconds = static_cast<double>(clock.elapsed()) / 1000;
        const auto frames = static_cast<double>(viewer->FramesDrawn());
        stepper.stop();
        // With sync asked for, frames a little faster than the screen are taken as waiting swaps.
        const double slack = mode == vsmNoSync ? 1.1 : 1.25;
        EXPECT_LE(frames, rate * seconds * slack + 2)
            << steps - stepsBefore << " steps in " << seconds << " s";
        EXPECT_GE(frames, 5);
        EXPECT_LE(viewer->FramesPerSecond(), rate * slack + 2);

        plane->Material().FrontProperties().Diffuse.SetColor(0, 1, 0, 1);   // the last change shows
        EXPECT_TRUE(ovalon::testing::WaitFor([&] { return qGreen(Centre()) > 240 && qRed(Centre()) < 20; }));
    }
}

TEST_F(ViewerFixture, SurvivesANewParentWindowAndTheSceneDying) {
    Show();
    QMainWindow host;
    host.resize(300, 200);
    viewer->setParent(&host);   // into another top-level window
    host.setCentralWidget(viewer.get());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_GT(qRed(Centre()), 240);

    scene.reset();   // the viewer lets go of the camera and shows its background
    EXPECT_EQ(viewer->Camera(), nullptr);
    EXPECT_EQ(Centre(), qRgb(0, 0, 255));
    host.takeCentralWidget();
    viewer->setParent(nullptr);
}

// The viewer's native window moves with it from window to window, keeping its one context and
// renderer: no move makes another.
TEST_F(ViewerFixture, KeepsDrawingAcrossNewContextsWithoutKeepingOldRenderers) {
    Show();
    ASSERT_TRUE(ovalon::testing::WaitFor([&] { return viewer->FramesDrawn() > 0; }));
    const int renderers = TGLRenderer::LiveRenderers();
    ASSERT_GE(renderers, 1);
    QWidget hosts[2];
    for (QWidget& host : hosts) {
        host.resize(240, 200);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    for (int i = 0; i < 20; ++i) {
        QWidget& host = hosts[i % 2];
        viewer->setParent(&host);
        viewer->move(0, 0);
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get())) << i;
        EXPECT_GT(qRed(Centre()), 240) << i;
        EXPECT_EQ(TGLRenderer::LiveRenderers(), renderers) << i;
    }
    viewer->setParent(nullptr);
}

TEST_F(ViewerFixture, MouseHooksAndContextMenu) {
    Show();
    struct Down {
        TMouseButton Button;
        TShiftState Shift;
        int X, Y;
    };
    std::vector<Down> downs;
    std::vector<Down> moves;
    viewer->OnMouseDown = [&](TMouseButton b, TShiftState s, int x, int y) { downs.push_back({b, s, x, y}); };
    viewer->OnMouseMove = [&](TShiftState s, int x, int y) { moves.push_back({mbLeft, s, x, y}); };

    QTest::mousePress(viewer.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].Button, mbLeft);
    EXPECT_EQ(downs[0].Shift, ssShift | ssLeft);
    EXPECT_EQ(downs[0].X, 10);
    EXPECT_EQ(downs[0].Y, 20);

    QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), viewer->mapToGlobal(QPointF(30, 40)), Qt::NoButton,
                     Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
    QApplication::sendEvent(viewer.get(), &move);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back().Shift, ssCtrl | ssLeft | ssRight);
    EXPECT_EQ(moves.back().X, 30);
    QTest::mouseRelease(viewer.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));

    viewer->OnMouseDown = {};   // a removed hook is not called
    QTest::mousePress(viewer.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(viewer.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(downs.size(), 1u);

    QContextMenuEvent ignored(QContextMenuEvent::Mouse, QPoint(5, 5), viewer->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(viewer.get(), &ignored);
    EXPECT_FALSE(ignored.isAccepted());
    {
        QMenu menu;
        menu.addAction("Play");
        viewer->SetPopupMenu(&menu);
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), viewer->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewer.get(), &request);
        EXPECT_TRUE(request.isAccepted());
        EXPECT_TRUE(menu.isVisible());
        menu.close();
    }
    EXPECT_EQ(viewer->PopupMenu(), nullptr);   // the menu died: the viewer does not keep it
}

TEST_F(ViewerFixture, MemoryViewerUsesAQtContextNextToTheViewer) {
    Show();
    TOffscreenContext context;
    EXPECT_FALSE(context.IsEgl());
    auto* text = scene->Objects().AddNewChild<TGLSpaceText>();
    text->SetText("Qt");
    TGLMemoryViewer memory;
    memory.SetCamera(camera);
    memory.Render();
    EXPECT_GT(text->TextWidth(), 0.5f);
    const std::uint8_t* centre = memory.Image().Pixel(128, 128);
    EXPECT_GT(centre[0], 200);   // the red plane behind the text's origin... or the text itself
    // The on-screen viewer still draws after the other context was current.
    viewer->update();
    EXPECT_GT(qRed(Centre()), 150);
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    HaveDisplay = display && *display;
    if (!HaveDisplay) return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
