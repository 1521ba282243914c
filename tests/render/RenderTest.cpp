// Rendering read back as pixels, in an EGL surfaceless context (no display needed).
#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "render/MemoryViewer.h"
#include "render/OffscreenContext.h"
#include "render/TextOutlines.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

constexpr int W = 200, H = 160;
constexpr TColor Blue = 0xFF0000;   // Windows colour values are 0x00BBGGRR

// The project's arrangement: camera at (0,0,5) looking at a target at the origin that carries
// the light at (0,0,4).
class SceneFixture : public testing::Test {
protected:
    SceneFixture() {
        camera = scene.Cameras().AddNewChild<TGLCamera>();
        target = scene.Objects().AddNewChild<TGLDummyCube>();
        target->SetCubeSize(0.1f);
        camera->SetTargetObject(target);
        camera->Position().SetPoint(0, 0, 5);
        auto* light = target->AddNewChild<TGLLightSource>();
        light->Position().SetPoint(0, 0, 4);
    }

    TGLPlane* AddPlane(TGLBaseSceneObject& parent, glm::vec4 colour, TBlendingMode mode = bmOpaque) {
        auto* plane = parent.AddNewChild<TGLPlane>();
        plane->Material().FrontProperties().Diffuse.SetColor(colour);
        plane->Material().SetBlendingMode(mode);
        return plane;
    }

    TRgbaImage Render(TColor background = Blue) { return RenderSceneToImage(*camera, W, H, background); }

    static bool Is(const std::uint8_t* p, int r, int g, int b, int tolerance = 3) {
        return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
               std::abs(p[2] - b) <= tolerance;
    }

    TGLScene scene;
    TGLCamera* camera;
    TGLDummyCube* target;
};

std::string Rgb(const std::uint8_t* p) {
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

}   // namespace

TEST_F(SceneFixture, RedPlaneAtTheCentreBackgroundAtTheCorners) {
    AddPlane(scene.Objects(), {1, 0, 0, 1});
    TRgbaImage image = Render();
    ASSERT_EQ(image.Width, W);
    // Lit head-on: 0.2 * 0.2 global ambient plus the full diffuse term, clamped.
    const std::uint8_t* centre = image.Pixel(W / 2, H / 2);
    EXPECT_TRUE(Is(centre, 255, 10, 10, 4)) << Rgb(centre);
    for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
        EXPECT_TRUE(Is(image.Pixel(x, y), 0, 0, 255, 0)) << x << "," << y << ": " << Rgb(image.Pixel(x, y));
    // A plane of 1 at distance 5 is about 378 / 5 = 76 pixels across.
    int red = 0;
    for (int x = 0; x < W; ++x) red += image.Pixel(x, H / 2)[0] > 128;
    EXPECT_NEAR(red, 76, 3);

    // Seen from behind, the plane is culled.
    camera->Position().SetPoint(0, 0, -5);
    EXPECT_TRUE(Is(Render().Pixel(W / 2, H / 2), 0, 0, 255, 0));
}

TEST_F(SceneFixture, HalfAlphaBlendsHalfwayAndBlendedObjectsDrawFarthestFirst) {
    auto* white = AddPlane(scene.Objects(), {1, 1, 1, 0.5f}, bmTransparency);
    TRgbaImage image = Render(0x000000);
    EXPECT_TRUE(Is(image.Pixel(W / 2, H / 2), 128, 128, 128, 2)) << Rgb(image.Pixel(W / 2, H / 2));
    // The frame stays opaque under a blended object: it is composed as premultiplied colour.
    EXPECT_EQ(image.Pixel(W / 2, H / 2)[3], 255);
    white->Material().FrontProperties().Diffuse.SetAlpha(0);   // alpha 0 draws nothing
    EXPECT_TRUE(Is(Render(0x000000).Pixel(W / 2, H / 2), 0, 0, 0, 0));
    white->FreeFromParent();

    // The nearer plane is first in the tree; sorting must still draw the far one first, or the
    // near one's depth would hide it.
    auto* nearPlane = AddPlane(scene.Objects(), {0, 1, 0, 0.5f}, bmTransparency);
    nearPlane->Position().SetZ(1);
    AddPlane(scene.Objects(), {1, 0, 0, 0.5f}, bmTransparency);
    // Each lit colour carries the 0.04 of the ambient terms: red (1, .04, .04), green (.04, 1, .04).
    // Far red over black gives (.5, .02, .02); the green half over that (.27, .51, .03).
    const TRgbaImage both = Render(0x000000);
    const std::uint8_t* p = both.Pixel(W / 2, H / 2);
    EXPECT_TRUE(Is(p, 69, 130, 8, 2)) << Rgb(p);
}

// A backdrop and another object at one depth: the other object shows, in front of the backdrop, whichever
// of the two comes first in the tree, seen head-on and at an angle; what stands behind the backdrop stays
// hidden, and a second backdrop at the same place shows over the first.
TEST_F(SceneFixture, ABackdropLosesEveryTieOfDepthAndStillHidesWhatIsBehindIt) {
    struct Case {
        const char* Name;
        bool BackdropFirst;
        TBlendingMode Front;   // of the object at the backdrop's depth
        glm::vec3 Camera;
    };
    const Case cases[] = {
        {"backdrop first, blended", true, bmTransparency, {0, 0, 5}},
        {"backdrop last, blended", false, bmTransparency, {0, 0, 5}},
        {"backdrop first, opaque", true, bmOpaque, {0, 0, 5}},
        {"backdrop last, opaque", false, bmOpaque, {0, 0, 5}},
        {"backdrop first, at an angle", true, bmTransparency, {1.5f, 1.2f, 4.5f}},
        {"backdrop last, at an angle", false, bmTransparency, {1.5f, 1.2f, 4.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGLScene local;
        auto* cam = local.Cameras().AddNewChild<TGLCamera>();
        auto* origin = local.Objects().AddNewChild<TGLDummyCube>();
        cam->SetTargetObject(origin);
        cam->Position().SetPoint(c.Camera.x, c.Camera.y, c.Camera.z);
        origin->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
        auto* items = local.Objects().AddNewChild<TGLDummyCube>();
        // Behind the backdrop, a little: a green plane (drawn before it) and an opaque red one.
        for (TBlendingMode mode : {bmTransparency, bmOpaque}) {
            auto* behind = AddPlane(*items, {mode == bmOpaque, mode != bmOpaque, 0, 1}, mode);
            behind->Position().SetPoint(mode == bmOpaque ? -0.8f : 0.6f, mode == bmOpaque ? -0.5f : 0.6f,
                                        -1.05f);
            behind->Scale().SetPoint(0.5f, 0.5f, 0.5f);
        }
        auto addBackdrop = [&] {
            TGLPlane* plane = AddPlane(*items, {0, 0, 1, 1}, bmTransparency);
            plane->Position().SetZ(-1);
            plane->Scale().SetPoint(10, 10, 10);
            plane->SetBackdrop(true);
            return plane;
        };
        auto addFront = [&] {
            TGLPlane* plane = AddPlane(*items, {1, 1, 1, 1}, c.Front);
            plane->Position().SetZ(-1);
            plane->Scale().SetPoint(0.6f, 0.6f, 0.6f);
        };
        if (c.BackdropFirst) {
            addBackdrop();
            addFront();
        } else {
            addFront();
            addBackdrop();
        }
        // Drawn after the backdrop (its centre is nearer) and tilted through it: its upper half stands
        // behind the backdrop, its lower half in front. Local y = h is at world (1.1, 0.8 h, -0.9 - 0.6 h).
        auto* tilted = AddPlane(*items, {1, 0, 1, 1}, bmTransparency);
        tilted->Position().SetPoint(1.1f, 0, -0.9f);
        tilted->Direction().SetPoint(0, 0.6f, 0.8f);

        const TRgbaImage image = RenderSceneToImage(*cam, W, H, 0x000000);
        auto at = [&](glm::vec3 p) {
            glm::vec3 s;
            EXPECT_TRUE(cam->WorldToScreen(p, W, H, s));
            const int x = std::clamp(static_cast<int>(s.x), 0, W - 1),
                      y = std::clamp(H - 1 - static_cast<int>(s.y), 0, H - 1);
            EXPECT_EQ(x, static_cast<int>(s.x)) << "on screen";
            return image.Pixel(x, y);
        };
        const std::uint8_t* front = at({0, 0, -1});
        EXPECT_TRUE(front[0] > 200 && front[1] > 200 && front[2] > 200) << "in front: " << Rgb(front);
        for (glm::vec3 p : {glm::vec3(0.6f, 0.6f, -1.05f), glm::vec3(-0.8f, -0.5f, -1.05f),
                            glm::vec3(1.1f, 0.32f, -1.14f)}) {
            const std::uint8_t* q = at(p);
            EXPECT_TRUE(q[0] < 40 && q[1] < 40 && q[2] > 200)
                << "behind at " << p.x << "," << p.y << ": " << Rgb(q);
        }
        const std::uint8_t* through = at({1.1f, -0.24f, -0.72f});
        EXPECT_TRUE(through[0] > 200 && through[1] < 40 && through[2] > 200) << "in front: " << Rgb(through);

        // A second backdrop at the first one's place, half transparent, blends over it.
        TGLPlane* second = addBackdrop();
        second->Material().FrontProperties().Diffuse.SetColor(1, 1, 0, 0.5f);
        const TRgbaImage both = RenderSceneToImage(*cam, W, H, 0x000000);
        glm::vec3 s;
        ASSERT_TRUE(cam->WorldToScreen({-0.6f, 0.6f, -1}, W, H, s));
        const std::uint8_t* q = both.Pixel(static_cast<int>(s.x), H - 1 - static_cast<int>(s.y));
        EXPECT_TRUE(q[0] > 100 && q[0] < 160 && q[2] > 100 && q[2] < 160) << "two backdrops: " << Rgb(q);
    }
}

TEST_F(SceneFixture, HiddenParentHidesItsChildrenButAnInvisibleCubeOutlineDoesNot) {
    auto* group = scene.Objects().AddNewChild<TGLDummyCube>();
    AddPlane(*group, {1, 0, 0, 1});
    group->SetVisible(false);
    EXPECT_TRUE(Is(Render().Pixel(W / 2, H / 2), 0, 0, 255, 0));
    group->SetVisible(true);
    group->SetVisibleAtRunTime(false);   // only the outline is off: the children draw
    EXPECT_TRUE(Is(Render().Pixel(W / 2, H / 2), 255, 10, 10, 4));
}

TEST_F(SceneFixture, AxesAndWireCubeDrawWhenAsked) {
    auto* cube = scene.Objects().AddNewChild<TGLDummyCube>();
    cube->SetCubeSize(2);
    auto count = [](const TRgbaImage& img, auto pred) {
        int n = 0;
        for (int y = 0; y < img.Height; ++y)
            for (int x = 0; x < img.Width; ++x) n += pred(img.Pixel(x, y));
        return n;
    };
    auto notBackground = [](const std::uint8_t* p) { return !(p[0] == 0 && p[1] == 0 && p[2] == 0); };
    EXPECT_EQ(count(Render(0), notBackground), 0);

    cube->SetShowAxes(true);
    TRgbaImage axes = Render(0);
    // +X red and +Y green at full intensity, -X at half; unlit.
    EXPECT_TRUE(Is(axes.Pixel(W / 2 + 40, H / 2), 255, 0, 0, 0)) << Rgb(axes.Pixel(W / 2 + 40, H / 2));
    EXPECT_TRUE(Is(axes.Pixel(W / 2 - 40, H / 2), 128, 0, 0, 1)) << Rgb(axes.Pixel(W / 2 - 40, H / 2));
    // The vertical axis lies on a pixel boundary: it may land in either column beside it.
    auto column = [&](int y, int r, int g, int b, int tolerance) {
        return Is(axes.Pixel(W / 2, y), r, g, b, tolerance) ||
               Is(axes.Pixel(W / 2 - 1, y), r, g, b, tolerance);
    };
    EXPECT_TRUE(column(H / 2 - 40, 0, 255, 0, 0));
    EXPECT_TRUE(column(H / 2 + 40, 0, 128, 0, 1));

    cube->SetShowAxes(false);
    cube->SetVisibleAtRunTime(true);
    TRgbaImage wire = Render(0);
    int white = count(wire, [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
    // The front square (z = 1, distance 4) is about 190 pixels round; stippling leaves about half.
    EXPECT_GT(white, 150);
    EXPECT_LT(white, 700);
    EXPECT_TRUE(Is(wire.Pixel(W / 2, H / 2), 0, 0, 0, 0));   // an outline only
}

TEST_F(SceneFixture, TextDrawsInsideItsProjectedBoxAndGetsItsMetrics) {
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    text->SetText("Hello");
    text->SetExtrusion(0.3f);
    text->SetHorzAdjust(haCenter);
    text->SetVertAdjust(vaCenter);
    text->Material().FrontProperties().Diffuse.SetColor(1, 1, 0, 1);
    EXPECT_EQ(text->TextWidth(), 0);
    TRgbaImage image = Render(0);
    TGLTextMetrics expected = TGlyphCache::Instance().Measure("Hello", text->Font());
    EXPECT_FLOAT_EQ(text->TextWidth(), expected.Width);
    EXPECT_FLOAT_EQ(text->TextHeight(), expected.Height);

    // The glyphs' box on screen, y from the top.
    glm::vec3 lo, hi;
    const float w = expected.Width, top = (expected.Height + expected.Descent) / 2;
    ASSERT_TRUE(camera->WorldToScreen({-w / 2, -top, 0}, W, H, lo));
    ASSERT_TRUE(camera->WorldToScreen({w / 2, top, 0}, W, H, hi));
    int inside = 0, outside = 0;
    const int margin = 4;   // the extruded sides show a little around the front face
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const std::uint8_t* p = image.Pixel(x, y);
            bool lit = p[0] > 20 || p[1] > 20;
            float gy = static_cast<float>(H - 1 - y);
            bool in = x >= lo.x - margin && x <= hi.x + margin && gy >= lo.y - margin && gy <= hi.y + margin;
            if (lit && in) ++inside;
            if (lit && !in) ++outside;
        }
    }
    EXPECT_GT(inside, 400);
    EXPECT_EQ(outside, 0);

    text->SetFont(text->Font());
    EXPECT_EQ(text->TextWidth(), 0);   // dropped with the font, back at the next draw
}

TEST_F(SceneFixture, DecalTextureReplacesTheLitColourAndKeepsTheMaterialAlpha) {
    auto* plane = AddPlane(scene.Objects(), {1, 1, 1, 1});
    // 8 x 1: the left half green, the right half magenta (linear filtering blends only at the middle).
    TGLBitmap bitmap{8, 1, {}};
    for (int i = 0; i < 8; ++i) {
        if (i < 4)
            bitmap.Rgba.insert(bitmap.Rgba.end(), {0, 255, 0, 255});
        else
            bitmap.Rgba.insert(bitmap.Rgba.end(), {255, 0, 255, 255});
    }
    plane->Material().Texture().Image().SetImage(bitmap);
    EXPECT_TRUE(Is(Render(0).Pixel(W / 2 - 20, H / 2), 255, 255, 255, 3));   // disabled: lit white
    plane->Material().Texture().SetDisabled(false);
    TRgbaImage image = Render(0);
    EXPECT_TRUE(Is(image.Pixel(W / 2 - 30, H / 2), 0, 255, 0, 3)) << Rgb(image.Pixel(W / 2 - 30, H / 2));
    EXPECT_TRUE(Is(image.Pixel(W / 2 + 30, H / 2), 255, 0, 255, 3)) << Rgb(image.Pixel(W / 2 + 30, H / 2));
    plane->Material().SetBlendingMode(bmTransparency);
    plane->Material().FrontProperties().Diffuse.SetAlpha(0.5f);
    EXPECT_TRUE(Is(Render(0).Pixel(W / 2 - 30, H / 2), 0, 128, 0, 3));

    // Where the picture is transparent, the lit colour shows through it.
    for (int i = 0; i < 4; ++i) bitmap.Rgba[static_cast<std::size_t>(i) * 4 + 3] = 0;
    plane->Material().Texture().Image().SetImage(bitmap);
    plane->Material().SetBlendingMode(bmOpaque);
    plane->Material().FrontProperties().Diffuse.SetAlpha(1);
    const TRgbaImage clear = Render(0);
    EXPECT_TRUE(Is(clear.Pixel(W / 2 - 30, H / 2), 255, 255, 255, 3)) << Rgb(clear.Pixel(W / 2 - 30, H / 2));
    EXPECT_TRUE(Is(clear.Pixel(W / 2 + 30, H / 2), 255, 0, 255, 3)) << Rgb(clear.Pixel(W / 2 + 30, H / 2));
}

TEST_F(SceneFixture, ALargePictureShowsUprightWithEveryBandOfRowsInPlace) {
    auto* plane = AddPlane(scene.Objects(), {1, 1, 1, 1});
    // 1024 x 600 (taller than the rows the upload turns at a time): the top third red, the middle green,
    // the bottom blue; the thirds' borders fall inside the bands, not on them.
    TGLBitmap bitmap{1024, 600, {}};
    bitmap.Rgba.reserve(std::size_t{1024} * 600 * 4);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1024; ++x)
            bitmap.Rgba.insert(bitmap.Rgba.end(), {std::uint8_t(y < 200 ? 255 : 0),
                                                   std::uint8_t(y >= 200 && y < 400 ? 255 : 0),
                                                   std::uint8_t(y >= 400 ? 255 : 0), 255});
    plane->Material().Texture().Image().SetImage(bitmap);
    plane->Material().Texture().SetDisabled(false);
    const TRgbaImage image = Render(0);
    EXPECT_TRUE(Is(image.Pixel(W / 2, H / 2 - 25), 255, 0, 0, 8)) << Rgb(image.Pixel(W / 2, H / 2 - 25));
    EXPECT_TRUE(Is(image.Pixel(W / 2, H / 2), 0, 255, 0, 8)) << Rgb(image.Pixel(W / 2, H / 2));
    EXPECT_TRUE(Is(image.Pixel(W / 2, H / 2 + 25), 0, 0, 255, 8)) << Rgb(image.Pixel(W / 2, H / 2 + 25));
}

TEST_F(SceneFixture, ArrowAndCubeShapes) {
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    cube->Material().FrontProperties().Diffuse.SetColor(0, 0, 1, 1);
    cube->Scale().SetPoint(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(Is(Render(0).Pixel(W / 2, H / 2), 10, 10, 255, 4));
    cube->FreeFromParent();
    auto* arrow = scene.Objects().AddNewChild<TGLArrowLine>();
    arrow->Direction().SetPoint(0, 1, 0);   // points up the screen
    arrow->Material().FrontProperties().Diffuse.SetColor(1, 0, 0, 1);
    TRgbaImage image = Render(0);
    // Shaft radius 0.1 (~15 px wide at distance 5), head from y = 0.5 to 1.
    EXPECT_GT(image.Pixel(W / 2, H / 2)[0], 100);
    EXPECT_GT(image.Pixel(W / 2, H / 2 - 50)[0], 100);   // head, at y ~ 0.66
    EXPECT_EQ(image.Pixel(W / 2 + 12, H / 2)[0], 0);   // beside the shaft
    EXPECT_GT(image.Pixel(W / 2 + 10, H / 2 - 45)[0], 100);   // the head is wider
}

TEST_F(SceneFixture, MemoryViewerGivesNewTextsTheirMetrics) {
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    text->SetText("Ovalon");
    TGLMemoryViewer viewer;
    viewer.Render();   // no camera: nothing happens
    EXPECT_EQ(text->TextWidth(), 0);
    viewer.SetCamera(camera);
    viewer.Render();
    EXPECT_GT(text->TextWidth(), 2);
    EXPECT_EQ(viewer.Image().Width, 256);
    EXPECT_EQ(viewer.Image().Height, 256);
    camera->FreeFromParent();   // the viewer lets go of a camera that dies
    EXPECT_EQ(viewer.Camera(), nullptr);
    viewer.Render();
}

TEST(MemoryViewer, OutlivesItsScene) {
    TGLMemoryViewer viewer;
    {
        TGLScene scene;
        viewer.SetCamera(scene.Cameras().AddNewChild<TGLCamera>());
        viewer.Render();
    }
    EXPECT_EQ(viewer.Camera(), nullptr);
    viewer.Render();
}
