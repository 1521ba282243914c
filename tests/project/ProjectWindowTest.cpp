// The project's viewer in a real window (X server, e.g. Xvfb): the frames-per-second label over it.
#include <chrono>
#include <cstdlib>
#include <regex>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "project/Project.h"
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

    // White text on the black background: the label's box holds both colours.
    const QImage shot = viewer->grab(project.FPSLabel()->geometry()).toImage();
    bool white = false, black = false;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            white |= qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
            black |= qRed(p) < 15 && qGreen(p) < 15 && qBlue(p) < 15;
        }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);

    project.SetShowFPS(false);
    EXPECT_FALSE(project.FPSLabel()->isVisible());
}

}   // namespace
