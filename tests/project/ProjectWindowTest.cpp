// The project's viewer in a real window (X server, e.g. Xvfb): the frames-per-second label over it.
#include <chrono>
#include <cstdlib>
#include <regex>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

#include "project/Project.h"
#include "render/Renderer.h"
#include "support/WaitFor.h"

using namespace ovalon;
using ovalon::testing::WaitFor;

namespace {

bool HasDisplay() {
    return std::getenv("DISPLAY") && QGuiApplication::platformName() == "xcb";
}

TEST(ProjectWindow, LabelShowsTheRateOverTheViewer) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    TProject project;
    TGLSceneViewer* viewer = project.SceneViewer();
    viewer->resize(320, 240);
    viewer->show();
    project.SetShowFPS(true);

    // Keep the viewer drawing until the 1000 ms timer has written the label at least once.
    WaitFor([&] {
        viewer->update();
        return project.FPSLabel()->text().contains("FPS");
    });
    const std::string text = project.FPSLabel()->text().toStdString();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex(R"((\d+)\.\d FPS)"))) << text;
    EXPECT_GT(std::stoi(match[1]), 0);
    EXPECT_TRUE(project.FPSLabel()->isVisible());
    EXPECT_EQ(project.FPSLabel()->pos(), QPoint(10, 10));

    // White text on the black background, as the X server shows it over the view's GL window: the
    // label's box holds both colours.
    bool white = false, black = false;
    WaitFor([&] {
        const QRect box = project.FPSLabel()->geometry();
        const QPoint at = viewer->mapToGlobal(box.topLeft());
        const QImage shot = viewer->screen()->grabWindow(0, at.x(), at.y(), box.width(), box.height()).toImage();
        white = black = false;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb p = shot.pixel(x, y);
                white |= qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
                black |= qRed(p) < 15 && qGreen(p) < 15 && qBlue(p) < 15;
            }
        return white && black;
    });
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);

    project.SetShowFPS(false);
    EXPECT_FALSE(project.FPSLabel()->isVisible());
}

// New texts are laid out by the memory viewer in the on-screen viewer's context: no second context
// and renderer, and the picture is the memory viewer's own (its size, its background).
TEST(ProjectWindow, MemoryViewerDrawsInTheViewersContext) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    TProject project;
    TGLSceneViewer* viewer = project.SceneViewer();
    viewer->resize(320, 240);
    viewer->show();
    ASSERT_TRUE(WaitFor([&] { return viewer->FramesDrawn() > 0; }));
    const int renderers = TGLRenderer::LiveRenderers();

    auto* text = project.ItemsCube->AddNewChild<TGLSpaceText>();
    text->SetText("Hello");
    project.MemoryViewer()->Buffer().SetBackgroundColor(0x00FF00);   // green
    project.MemoryViewer()->Render();
    EXPECT_GT(text->TextWidth(), 1.0f);
    const TRgbaImage& image = project.MemoryViewer()->Image();
    ASSERT_EQ(image.Width, 256);
    ASSERT_EQ(image.Height, 256);
    const std::uint8_t* corner = image.Pixel(0, 0);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(TGLRenderer::LiveRenderers(), renderers);

    const std::uint64_t frames = viewer->FramesDrawn();   // the view goes on drawing
    viewer->update();
    EXPECT_TRUE(WaitFor([&] { return viewer->FramesDrawn() > frames; }));
}

}   // namespace
