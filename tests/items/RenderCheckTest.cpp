// Items seen in real frames: the default project's scene rendered off-screen and read back.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "ItemsTestSupport.h"
#include "items/PictureProjectItem.h"
#include "items/StaticTextProjectItem.h"
#include "project/Project.h"
#include "render/OffscreenContext.h"

namespace ovalon {
namespace {

// The frame size every render and projection here uses.
constexpr int W = 800, H = 600;

// A pixel counts as background when red, green and blue are all under 8, a tolerance around the
// black clear colour.
bool IsBackground(const TRgbaImage& image, int x, int y) {
    const std::uint8_t* p = image.Pixel(x, y);
    return p[0] < 8 && p[1] < 8 && p[2] < 8;   // black background
}

// The screen rectangle (image rows from the top) of a world box.
struct ScreenRect {
    // Starts at the opposite extremes so the first projected corner sets all four edges.
    int X0 = W, Y0 = H, X1 = 0, Y1 = 0;
};

// Bit 0 of the corner number picks hi or lo x, bit 1 y and bit 2 z, so corner 5 is (hi.x, lo.y,
// hi.z); screen y becomes an image row from the top as H − 1 − y, and the result is clamped to the
// frame.
ScreenRect ProjectBox(const TGLCamera& camera, const glm::vec3& lo, const glm::vec3& hi) {
    ScreenRect r;
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
        glm::vec3 s;
        // Fails the test when a corner cannot be projected.
        EXPECT_TRUE(camera.WorldToScreen(p, W, H, s));
        const int x = static_cast<int>(std::floor(s.x)), y = H - 1 - static_cast<int>(std::floor(s.y));
        r.X0 = std::min(r.X0, x);
        r.X1 = std::max(r.X1, x);
        r.Y0 = std::min(r.Y0, y);
        r.Y1 = std::max(r.Y1, y);
    }
    r.X0 = std::max(r.X0, 0);
    r.Y0 = std::max(r.Y0, 0);
    r.X1 = std::min(r.X1, W - 1);
    r.Y1 = std::min(r.Y1, H - 1);
    return r;
}

TEST(ItemsInFrames, StaticTextInTheMiddleIsDrawnWhereItsBoxSays) {
    TProject project;
    TStaticTextProjectItem item(&project, itStaticText, "HELLO");
    ASSERT_EQ(item.Step(true), srRunning);
    const TGLSpaceText& text = *item.Objects()->back();
    // One step of the start distance brings the text's centre to the origin.
    project.CurrentStep = text.Position().X();
    item.Step(false);
    ASSERT_NEAR(text.Position().X(), 0, 1e-4);

    const TRgbaImage image = RenderSceneToImage(*project.Camera, W, H, project.BackgroundColor());
    ASSERT_EQ(image.Width, W);
    // Half the text's width and height, with no depth, around its position.
    const glm::vec3 half(text.TextWidth() / 2, text.TextHeight() / 2, 0);
    const ScreenRect box = ProjectBox(*project.Camera, text.Position().AsAffineVector() - half,
                                      text.Position().AsAffineVector() + half);
    // The box must be wide enough on screen for the pixel counts to mean something.
    ASSERT_GT(box.X1 - box.X0, 50);
    int inside = 0, insideLit = 0, outsideLit = 0;
    // A 4-pixel band around the box counts neither inside nor outside, so lit pixels just past the
    // projected edges do not count against it.
    constexpr int margin = 4;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool lit = !IsBackground(image, x, y);
            if (x >= box.X0 && x <= box.X1 && y >= box.Y0 && y <= box.Y1) {
                ++inside;
                insideLit += lit;
            } else if (x < box.X0 - margin || x > box.X1 + margin || y < box.Y0 - margin ||
                       y > box.Y1 + margin) {
                outsideLit += lit;
            }
        }
    // More than a tenth of the box's pixels must be lit.
    EXPECT_GT(insideLit, inside / 10) << "the glyphs cover part of their box";
    EXPECT_EQ(outsideLit, 0) << "nothing is drawn away from the box";
}

TEST(ItemsInFrames, PictureCoversTheCentreAndFadesThroughHalf) {
    testing::TempDir dir;
    testing::WriteSolidBmp(dir.File("red.bmp"), 8, 8, 255, 0, 0);
    testing::ManualClock clock;
    TProject project;
    auto* picture = new TPictureProjectItem(&project, itPicture, "Red");
    project.Items.Add(std::unique_ptr<TBaseProjectItem>(picture));
    picture->Background = false;
    picture->TexturePictureFileName = dir.File("red.bmp");

    ASSERT_EQ(picture->Step(true), srRunning);
    clock.Advance(500);   // half of the fade-in
    picture->Step(false);
    ASSERT_NEAR(picture->PlaneAlpha(), 0.5f, 1e-6);
    TRgbaImage image = RenderSceneToImage(*project.Camera, W, H, project.BackgroundColor());
    const std::uint8_t* centre = image.Pixel(W / 2, H / 2);
    // Red at alpha 0.5 over black gives about 255 × 0.5 ≈ 128 in red and nothing in green or blue;
    // 12 allows for blending rounding.
    EXPECT_NEAR(centre[0], 128, 12);
    EXPECT_LT(centre[1], 8);
    EXPECT_LT(centre[2], 8);

    clock.Advance(5500);   // the fade-out begins at full alpha
    // 500 + 5500 = 6000 ms, the end of the show, so this step is ready and the fade-out starts at
    // alpha 1.
    ASSERT_EQ(picture->Step(false), srReadyForNext);
    ASSERT_FLOAT_EQ(picture->PlaneAlpha(), 1);
    image = RenderSceneToImage(*project.Camera, W, H, project.BackgroundColor());
    // The centre and two points 200 pixels off diagonally all show the picture's pure red.
    for (const auto& [x, y] :
         {std::pair{W / 2, H / 2}, {W / 2 - 200, H / 2 - 200}, {W / 2 + 200, H / 2 + 200}}) {
        const std::uint8_t* p = image.Pixel(x, y);
        EXPECT_GT(p[0], 245) << x << "," << y;
        EXPECT_LT(p[1], 8);
        EXPECT_LT(p[2], 8);
    }
    EXPECT_TRUE(IsBackground(image, 5, H / 2));   // the 10-unit plane ends short of the sides
}

// New pictures all stand at (0, 0, -1): an ordinary picture shown while a background picture stands there
// shows in front of it, whichever of the two comes first in the project.
TEST(ItemsInFrames, AnOrdinaryPictureShowsOverABackgroundAtTheSameDepth) {
    testing::TempDir dir;
    testing::WriteSolidBmp(dir.File("red.bmp"), 8, 8, 255, 0, 0);
    testing::WriteSolidBmp(dir.File("blue.bmp"), 8, 8, 0, 0, 255);
    for (bool backgroundFirst : {true, false}) {
        SCOPED_TRACE(backgroundFirst ? "background first" : "ordinary picture first");
        testing::ManualClock clock;
        TProject project;
        auto add = [&](const char* name, const std::string& file, bool background) {
            auto* picture = new TPictureProjectItem(&project, itPicture, name);
            project.Items.Add(std::unique_ptr<TBaseProjectItem>(picture));
            picture->Background = background;
            picture->TexturePictureFileName = file;
            return picture;
        };
        TPictureProjectItem *background = nullptr, *ordinary = nullptr;
        if (backgroundFirst) background = add("Sky", dir.File("blue.bmp"), true);
        ordinary = add("Logo", dir.File("red.bmp"), false);
        if (!backgroundFirst) background = add("Sky", dir.File("blue.bmp"), true);
        // Shrunk to 3 units so the background's 10-unit plane still shows beside it.
        ordinary->Plane()->Scale().SetPoint(3, 3, 3);
        // The two planes are checked to stand at one depth.
        ASSERT_EQ(background->Plane()->Position().Z(), ordinary->Plane()->Position().Z());
        background->Step(true);
        ordinary->Step(true);
        // Both fade-ins started at the same clock value, so 999 ms brings both to nearly full
        // alpha.
        clock.Advance(999);   // the end of both fade-ins
        background->Step(false);
        ordinary->Step(false);
        ASSERT_NEAR(ordinary->PlaneAlpha(), 1, 0.01);

        const TRgbaImage image = RenderSceneToImage(*project.Camera, W, H, project.BackgroundColor());
        const std::uint8_t* centre = image.Pixel(W / 2, H / 2);
        EXPECT_TRUE(centre[0] > 245 && centre[1] < 8 && centre[2] < 8)
            << "the ordinary picture: " << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        // 250 pixels right of the centre lies outside the ordinary plane but on the background's.
        const std::uint8_t* side = image.Pixel(W / 2 + 250, H / 2);
        EXPECT_TRUE(side[0] < 8 && side[1] < 8 && side[2] > 245)
            << "the background: " << int(side[0]) << "," << int(side[1]) << "," << int(side[2]);
    }
}

}   // namespace
}   // namespace ovalon
