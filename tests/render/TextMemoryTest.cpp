// Texts share their glyph meshes: a long text costs memory for its glyph positions, not for a copy
// of every glyph, and draws the same pixels as a short text drawn from a buffer of its own.
#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "render/OffscreenContext.h"
#include "render/TextOutlines.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

constexpr int W = 240, H = 160;

std::size_t ResidentBytes() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct TextScene {
    TGLScene Scene;
    TGLCamera* Camera;
    TGLSpaceText* Text;

    TextScene() {
        Camera = Scene.Cameras().AddNewChild<TGLCamera>();
        auto* target = Scene.Objects().AddNewChild<TGLDummyCube>();
        Camera->SetTargetObject(target);
        Camera->Position().SetPoint(1.5f, 1, 5);
        target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
        Text = Scene.Objects().AddNewChild<TGLSpaceText>();
        Text->SetExtrusion(0.4f);
        Text->Position().SetPoint(-2.5f, 0, 0);
        Text->RotateAbsolute({0, 1, 0}, -35);
        Text->Material().SetBlendingMode(bmTransparency);   // the glyphs' drawing order shows
        Text->Material().FrontProperties().Diffuse.SetColor(0.9f, 0.7f, 0.2f, 0.6f);
    }
    TRgbaImage Render() { return RenderSceneToImage(*Camera, W, H, 0x402010); }
};

int LitPixels(const TRgbaImage& image) {
    int lit = 0;
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            if (image.Pixel(x, y)[0] > 0x30) ++lit;
    return lit;
}

// A feed title of letters, digits, punctuation and accented letters.
std::string LongLine(std::size_t characters) {
    const std::string pieces[] = {"Breaking news: ",
                                  "Ovalon 2.4 ",
                                  "caf\xC3\xA9 ",
                                  "\xE2\x82\xAC"
                                  "12,50 ",
                                  "WAVE ",
                                  "quick brown fox; ",
                                  "\xC3\x9C"
                                  "ber \xC3\xB1o ",
                                  "[42] {x} "};
    std::string text;
    std::size_t count = 0;
    for (std::size_t i = 0; count < characters; ++i) {
        const std::string& piece = pieces[i % std::size(pieces)];
        for (std::size_t k = 0; k < piece.size() && count < characters; ++k) {
            text += piece[k];
            if ((static_cast<unsigned char>(piece[k]) & 0xC0) != 0x80) ++count;   // UTF-8 lead bytes
        }
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0xC0) text.pop_back();
    }
    return text;
}

TEST(TextMemory, LongTextDrawsTheSamePixelsAsAShortOne) {
    // "Hello World" and, far below the view, a long line of glyphs: that text is well past any
    // own-buffer size and draws from the shared glyph meshes; the short one draws from its own.
    std::string tail(8, '\n');
    tail += LongLine(3000);
    std::size_t vertices = 0;
    for (const auto& g : TGlyphCache::Instance().Layout("Hello World" + tail, {}, 0.4f, {}).Glyphs)
        vertices += g.Mesh->VertexCount();
    ASSERT_GT(vertices * 24, std::size_t{8} << 20);

    TextScene shortText;
    shortText.Text->SetText("Hello World");
    TRgbaImage expected = shortText.Render();
    ASSERT_GT(LitPixels(expected), 1000);

    TextScene longText;
    longText.Text->SetText("Hello World" + tail);
    TRgbaImage image = longText.Render();
    ASSERT_EQ(image.Rgba.size(), expected.Rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < image.Rgba.size(); i += 4)
        if (image.Rgba[i] != expected.Rgba[i] || image.Rgba[i + 1] != expected.Rgba[i + 1] ||
            image.Rgba[i + 2] != expected.Rgba[i + 2])
            ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(longText.Text->Metrics().Lines, 9);

    // Meshes dropped and built again: the renderer drops the ranges it held of them.
    TGlyphCache::Instance().Clear();
    EXPECT_EQ(longText.Render().Rgba, expected.Rgba);
    TGlyphCache::Instance().Clear();
    EXPECT_EQ(shortText.Render().Rgba, expected.Rgba);
}

TEST(TextMemory, HundredThousandCharactersLayOutAndDrawInBoundedMemory) {
    {
        TextScene warm;   // context, shaders and faces
        warm.Text->SetText(LongLine(300));
        warm.Render();
    }
    const std::string line = LongLine(100000);
    const std::size_t before = ResidentBytes();
    ASSERT_GT(before, 0u);
    const auto start = std::chrono::steady_clock::now();
    {
        TextScene scene;
        scene.Text->SetText(line);
        TRgbaImage image = scene.Render();
        EXPECT_GT(LitPixels(image), 1000);
        const TGLTextMetrics measured = TGlyphCache::Instance().Measure(line, scene.Text->Font());
        EXPECT_EQ(scene.Text->TextWidth(), measured.Width);
        EXPECT_EQ(scene.Text->TextHeight(), measured.Height);
        EXPECT_GT(measured.Width, 30000);
        scene.Render();   // the next frame reuses what the first one made
        const std::size_t after = ResidentBytes();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("100000 characters: %.1f MB more resident, two frames in %.1f s\n",
                    static_cast<double>(after - before) / 1e6, seconds);
        EXPECT_LT(after, before + (std::size_t{100} << 20));
    }
}

}   // namespace
