#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "render/TextOutlines.h"

using namespace ovalon;

namespace {

TFont Arial() {
    TFont font;
    font.Name = "Arial";
    return font;
}

// Sum of the advances FreeType itself reports for the string, in em units.
float FreeTypeWidth(const std::string& file, int index, const std::u32string& text) {
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, file.c_str(), index, &face), 0);
    double sum = 0;
    for (char32_t c : text) {
        FT_Fixed advance = 0;
        FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE, &advance);
        sum += advance;
    }
    float em = face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return static_cast<float>(sum / em);
}

}   // namespace

TEST(TextDecoding, Utf8WhenValidElseWindows1252) {
    struct Case {
        std::string Bytes;
        std::u32string Text;
    } cases[] = {
        {"Hello", U"Hello"},
        {"caf\xC3\xA9", U"caf\u00E9"},   // UTF-8
        {"caf\xE9", U"caf\u00E9"},   // Windows-1252
        {"\x80 \x9F \x81", U"\u20AC \u0178 \u0081"},   // the 0x80..0x9F block, unassigned bytes kept
        {"\xC0\x80", U"\u00C0\u20AC"},   // overlong UTF-8 is not UTF-8
        {"\xED\xA0\x80", U"\u00ED\u00A0\u20AC"},   // nor is an encoded surrogate
        {"\xE2\x82", U"\u00E2\u201A"},   // truncated sequence
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeEngineText(c.Bytes), c.Text) << c.Bytes;
}

TEST(FontFaces, NamesResolveToInstalledFaces) {
    EXPECT_NE(ResolveFontFace(Arial()).File.find("LiberationSans-Regular"), std::string::npos);
    TFont bold = Arial();
    bold.Style = fsBold;
    EXPECT_NE(ResolveFontFace(bold).File.find("LiberationSans-Bold"), std::string::npos);
    TFont times;
    times.Name = "Times New Roman";
    EXPECT_NE(ResolveFontFace(times).File.find("LiberationSerif"), std::string::npos);
    TFont unknown;
    unknown.Name = "No Such Face 4711";
    EXPECT_FALSE(ResolveFontFace(unknown).File.empty());
    TFont empty;
    empty.Name = "";
    EXPECT_FALSE(ResolveFontFace(empty).File.empty());
}

TEST(GlyphCache, WidthIsTheSumOfFreeTypeAdvancesInEm) {
    TFontFace face = ResolveFontFace(Arial());
    for (const char* s : {"Hello World", "W", "iiii", "Ovalon 2.4"}) {
        TGLTextMetrics m = TGlyphCache::Instance().Measure(s, Arial());
        EXPECT_NEAR(m.Width, FreeTypeWidth(face.File, face.Index, DecodeEngineText(s)), 1e-5f) << s;
    }
    // The point size changes nothing: the em square is one unit.
    TFont big = Arial();
    big.Size = 72;
    EXPECT_FLOAT_EQ(TGlyphCache::Instance().Measure("Hello World", big).Width,
                    TGlyphCache::Instance().Measure("Hello World", Arial()).Width);

    TGLTextMetrics m = TGlyphCache::Instance().Measure("Hxg", Arial());
    EXPECT_NEAR(m.Height, 1409.0f / 2048, 0.01f);   // cap height of Liberation Sans
    EXPECT_NEAR(m.Descent, 0.21f, 0.02f);   // the g's descender
    EXPECT_EQ(m.Lines, 1);
    EXPECT_EQ(TGlyphCache::Instance().Measure("", Arial()).Width, 0);
}

TEST(GlyphCache, LinesAndAlignment) {
    TGlyphCache& cache = TGlyphCache::Instance();
    const float wide = cache.Measure("WWW", Arial()).Width;
    const float narrow = cache.Measure("i", Arial()).Width;
    TGLTextAdjust adjust;
    adjust.Horz = haCenter;
    TTextLayout layout = cache.Layout("WWW\r\ni", Arial(), 0, adjust);
    ASSERT_EQ(layout.Glyphs.size(), 4u);
    EXPECT_EQ(layout.Metrics.Lines, 2);
    EXPECT_NEAR(layout.Metrics.Width, wide, 1e-5f);
    EXPECT_NEAR(layout.Glyphs[0].X, -wide / 2, 1e-5f);   // each line centred on its own
    EXPECT_NEAR(layout.Glyphs[3].X, -narrow / 2, 1e-5f);
    EXPECT_LT(layout.Glyphs[3].Y, layout.Glyphs[0].Y - 0.9f);   // the second line sits below

    struct Case {
        THorizontalAlignment Horz;
        TVerticalAlignment Vert;
        float X, Y;   // offset of the first glyph
    };
    TGLTextMetrics m = cache.Measure("Hg", Arial());
    const Case cases[] = {
        {haLeft, vaBaseLine, 0, 0},
        {haRight, vaTop, -m.Width, -m.Height},
        {THorizontalAlignment(7), vaBottom, 0, m.Descent},   // unknown values draw as left
        {haCenter, vaCenter, -m.Width / 2, (m.Descent - m.Height) / 2},
    };
    for (const auto& c : cases) {
        TTextLayout l = cache.Layout("Hg", Arial(), 0.5f, {c.Horz, c.Vert});
        ASSERT_EQ(l.Glyphs.size(), 2u);
        EXPECT_NEAR(l.Glyphs[0].X, c.X, 1e-5f) << int(c.Horz);
        EXPECT_NEAR(l.Glyphs[0].Y, c.Y, 1e-5f) << int(c.Vert);
    }
}

TEST(GlyphCache, MeshesAreSharedAndMissingGlyphsDoNotFail) {
    TGlyphCache& cache = TGlyphCache::Instance();
    cache.Layout("Hello World", Arial(), 0.3f, {});
    std::size_t count = cache.MeshCount();
    TTextLayout again = cache.Layout("Hello World", Arial(), 0.3f, {});
    EXPECT_EQ(cache.MeshCount(), count);   // a second text costs no tessellation
    EXPECT_EQ(again.Glyphs[2].Mesh, again.Glyphs[3].Mesh);   // both l share one mesh
    cache.Layout("Hello World", Arial(), 0.6f, {});
    EXPECT_GT(cache.MeshCount(), count);   // another extrusion is another mesh

    // CJK and private-use code points that Liberation Sans lacks: its missing glyph, no crash.
    TTextLayout missing = cache.Layout("\xE4\xB8\x80\xEE\x80\x80\t", Arial(), 0.2f, {});
    EXPECT_EQ(missing.Glyphs.size(), 3u);
    EXPECT_GT(missing.Metrics.Width, 0);
}

TEST(GlyphCache, ExtrudedMeshesAreClosedAndFaceOutwards) {
    TTextLayout layout = TGlyphCache::Instance().Layout("O", Arial(), 0.25f, {});
    ASSERT_EQ(layout.Glyphs.size(), 1u);
    const TGlyphMesh& mesh = *layout.Glyphs[0].Mesh;
    ASSERT_GT(mesh.VertexCount(), 0u);
    ASSERT_EQ(mesh.VertexCount() % 3, 0u);
    const auto& v = mesh.Vertices;
    // The ring's centre: the O's box centre. Walls of the outer ring face away from it, those of
    // the inner ring towards it; a wall's normal and its winding must agree (culling keeps it).
    float cx = layout.Metrics.Width / 2, cy = layout.Metrics.Height / 2;
    int front = 0, back = 0, walls = 0;
    double area = 0;
    for (std::size_t t = 0; t < mesh.VertexCount(); t += 3) {
        const float* a = &v[t * 6];
        const float* b = &v[(t + 1) * 6];
        const float* c = &v[(t + 2) * 6];
        float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
        float wx = c[0] - a[0], wy = c[1] - a[1], wz = c[2] - a[2];
        float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        ASSERT_GE(nx * a[3] + ny * a[4] + nz * a[5], -1e-9f) << "winding against the normal at " << t;
        EXPECT_NEAR(std::sqrt(a[3] * a[3] + a[4] * a[4] + a[5] * a[5]), 1, 1e-4f);
        if (a[5] > 0.99f) {
            ++front;
            EXPECT_EQ(a[2], 0);
            area += 0.5 * nz;
        } else if (a[5] < -0.99f) {
            ++back;
            EXPECT_NEAR(a[2], -0.25f, 1e-6f);
        } else {
            ++walls;
            float mx = (a[0] + b[0] + c[0]) / 3 - cx, my = (a[1] + b[1] + c[1]) / 3 - cy;
            float radial = mx * a[3] + my * a[4];
            float r = std::sqrt(mx * mx + my * my);
            // Outer wall (far from the centre) faces out, inner wall faces in.
            if (r > 0.3f) {
                EXPECT_GT(radial, 0) << "outer wall faces inwards";
            }
            if (r < 0.15f) {
                EXPECT_LT(radial, 0) << "inner wall faces outwards";
            }
        }
    }
    EXPECT_EQ(front, back);
    EXPECT_GT(walls, 0);
    // The front face covers the ring only (the hole stays open): well below the full box.
    EXPECT_GT(area, 0.1);
    EXPECT_LT(area, 0.6 * layout.Metrics.Width * layout.Metrics.Height);

    TTextLayout flat = TGlyphCache::Instance().Layout("O", Arial(), 0, {});
    EXPECT_EQ(flat.Glyphs[0].Mesh->VertexCount(), static_cast<std::size_t>(front) * 3);   // front face only
}
