// The memory viewer inside a program whose Qt platform has no display (offscreen): it falls
// back to an EGL surfaceless context.
#include <gtest/gtest.h>

#include <QApplication>

#include "render/MemoryViewer.h"

using namespace ovalon;

TEST(MemoryViewerOffscreen, RendersWithEglBesideAnOffscreenQApplication) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    TOffscreenContext context;
    EXPECT_TRUE(context.IsEgl());

    TGLScene scene;
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    camera->SetTargetObject(target);
    camera->Position().SetPoint(0, 0, 5);
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    text->SetText("Offscreen");
    TGLMemoryViewer viewer;
    viewer.SetCamera(camera);
    viewer.Buffer().SetBackgroundColor(0x00FF00);
    viewer.Render();
    EXPECT_GT(text->TextWidth(), 3);
    EXPECT_EQ(viewer.Image().Pixel(0, 0)[1], 255);
}
