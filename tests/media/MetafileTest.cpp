// The metafile fixtures are drawn by tests/media/fixtures/make_metafiles.py: 96 x 48 pixels at
// 96 dpi, left half red, top of the right half blue, bottom right quarter not drawn.
#include "media/PictureTestSupport.h"

#include "media/ConverterRun.h"
#include "converter/MetafileText.h"
#include "media/PictureReaders.h"

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace ovalon::testing {
namespace {

using ::testing::HasSubstr;

// Every picture here is drawn by the converter the build made.
class MetafileTest : public TPictureFolder {
protected:
    void SetUp() override {
        TPictureFolder::SetUp();
        picture_detail::TConverterSetup converter;
        converter.Program = OVALON_METAFILE_CONVERTER;
        picture_detail::SetConverterSetupForTests(converter);
    }
    void TearDown() override { picture_detail::SetConverterSetupForTests({}); }
};

TEST_F(MetafileTest, DrawsAtTheMetafilesOwnSize) {
    for (const char* name : {"halves.wmf", "halves.emf"}) {
        SCOPED_TRACE(name);
        const TPictureImage image = LoadPicture(Fixture(name));
        ASSERT_EQ(image.Width, 96);
        ASSERT_EQ(image.Height, 48);
        EXPECT_TRUE(image.HasAlpha);
        EXPECT_EQ(PixelAt(image, 5, 5), (TRgba{255, 0, 0, 255}));
        EXPECT_EQ(PixelAt(image, 40, 44), (TRgba{255, 0, 0, 255}));
        EXPECT_EQ(PixelAt(image, 60, 5), (TRgba{0, 0, 255, 255}));
        EXPECT_EQ(PixelAt(image, 90, 20), (TRgba{0, 0, 255, 255}));
        EXPECT_EQ(PixelAt(image, 60, 40)[3], 0);
        EXPECT_EQ(PixelAt(image, 94, 46)[3], 0);
    }
}

TEST_F(MetafileTest, MetafileWithoutSizeGetsTheDefaultSideAndKeepsItsShape) {
    const TPictureImage image = LoadPicture(Fixture("plain.wmf"));
    EXPECT_EQ(image.Width, DefaultMetafileSide);
    EXPECT_EQ(image.Height, DefaultMetafileSide / 2);
    EXPECT_EQ(PixelAt(image, 10, 100), (TRgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(image, 200, 10), (TRgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(image, 200, 100)[3], 0);
}

TEST_F(MetafileTest, BitmapsLandWhereTheRecordPutsThem) {
    const TPictureImage image = LoadPicture(Fixture("shapes.wmf"));
    ASSERT_EQ(image.Width, 67);   // 1000 twips at 1440 a inch
    ASSERT_EQ(image.Height, 67);
    // The 4 x 4 bitmap (blue 60 x, green 60 y, red 128; bottom row first) is stretched over
    // pixels 43.5 to 63.6 both ways.
    const TRgba bottomLeft = PixelAt(image, 45, 62), topRight = PixelAt(image, 62, 45);
    EXPECT_TRUE(Near(bottomLeft, (TRgba{128, 0, 0, 255}), 16))
        << bottomLeft[0] << " " << bottomLeft[1] << " " << bottomLeft[2];
    EXPECT_TRUE(Near(topRight, (TRgba{128, 180, 180, 255}), 16))
        << topRight[0] << " " << topRight[1] << " " << topRight[2];
}

TEST_F(MetafileTest, EmfHeaderDescriptionOutsideTheHeaderIsIgnored) {
    TBytes emf = FixtureBytes("halves.emf");
    emf[60] = 0x40;   // 64 characters of description ...
    emf[64] = 0xF0;   // ... from 240, beyond the 108-byte header
    const TPictureImage image = Load("description.emf", emf);
    ASSERT_EQ(image.Width, 96);
    EXPECT_EQ(PixelAt(image, 5, 5), (TRgba{255, 0, 0, 255}));
}

TEST_F(MetafileTest, DamagedMetafilesFail) {
    const TBytes wmf = FixtureBytes("halves.wmf"), emf = FixtureBytes("halves.emf");
    TBytes wmfBadBitmap = FixtureBytes("shapes.wmf");
    for (std::size_t i = 0; i + 10 < wmfBadBitmap.size(); ++i)
        if (wmfBadBitmap[i] == 0x41 && wmfBadBitmap[i + 1] == 0x0B) {   // META_DIBSTRETCHBLT
            wmfBadBitmap[i + 2 + 20] = 0x99;   // its bitmap's header size
            break;
        }
    // text.wmf deletes each font after its line and makes the next in its place; here a pen takes the
    // second font's place, and the next line would be drawn with the pen's bytes as its font.
    TBytes wmfPenAsFont = FixtureBytes("text.wmf");
    for (std::size_t i = 22 + 18, fonts = 0; i + 6 < wmfPenAsFont.size();) {
        const std::size_t words = wmfPenAsFont[i] | wmfPenAsFont[i + 1] << 8;
        if (wmfPenAsFont[i + 4] == 0xFB && wmfPenAsFont[i + 5] == 0x02 && ++fonts == 2) {
            wmfPenAsFont[i + 4] = 0xFA;   // META_CREATEFONTINDIRECT becomes META_CREATEPENINDIRECT
            break;
        }
        i += words * 2;
    }
    TBytes wmfBadRecord = wmf;
    wmfBadRecord[22 + 18] = 0xFF;   // first record claims more words than the file holds
    TBytes wmfOversized = wmf;
    wmfOversized[22 + 12] = 2;   // largest record smaller than the records
    TBytes emfBadRecord = emf;
    emfBadRecord[108 + 4] = 7;   // a record size that is not a multiple of four
    TBytes emfBadText = FixtureBytes("glyph-index-text.emf");
    for (std::size_t i = 108; i + 8 < emfBadText.size();) {   // walk to EMR_EXTTEXTOUTW
        const std::size_t size = emfBadText[i + 4] | emfBadText[i + 5] << 8;
        if (emfBadText[i] == 84) {
            emfBadText[i + 44] = 0xFF;   // more characters than the record holds
            break;
        }
        i += size;
    }
    const struct {
        const char* name;
        const char* extension;
        TBytes file;
        const char* problem;
    } cases[] = {
        {"WMF without its end record", "wmf", TBytes(wmf.begin(), wmf.end() - 6),
         "the metafile is truncated"},
        {"WMF cut in a record", "wmf", TBytes(wmf.begin(), wmf.end() - 10), "a record has a bad size"},
        {"WMF record too long", "wmf", wmfBadRecord, "a record has a bad size"},
        {"WMF record above the header's largest", "wmf", wmfOversized, "larger than the header allows"},
        {"WMF with a damaged bitmap", "wmf", wmfBadBitmap, "the bitmap header is truncated"},
        {"WMF drawing with a deleted font", "wmf", wmfPenAsFont, "a record draws with a deleted object"},
        {"WMF header only", "wmf", TBytes(wmf.begin(), wmf.begin() + 30),
         "does not start with a metafile header"},
        {"EMF cut", "emf", TBytes(emf.begin(), emf.begin() + emf.size() - 10), "a record has a bad size"},
        {"EMF bad record size", "emf", emfBadRecord, "a record has a bad size"},
        {"EMF text beyond its record", "emf", emfBadText, "a text record is damaged"},
        {"EMF not a metafile", "emf", wmf, "does not start with an enhanced metafile header"},
        // Found by fuzzing: its converted drawing is 89 x 0.0001 units, and its text, scaled to the
        // picture, took many seconds to fill.
        {"EMF drawing flattened to nothing", "emf", FixtureBytes("degenerate-size.emf"),
         "the converted drawing has no usable size"},
    };
    for (const auto& c : cases) {
        const std::string path = Write(std::string("damaged.") + c.extension, c.file);
        const std::string message = FailureOf(path);
        EXPECT_THAT(message, HasSubstr(std::string("Invalid ") + (c.extension[0] == 'w' ? "WMF" : "EMF") +
                                       " picture " + path + ": "))
            << c.name;
        EXPECT_THAT(message, HasSubstr(c.problem)) << c.name;
    }
}

// Pixels of ink (not fully transparent) in a band of rows.
int InkIn(const TPictureImage& image, int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom && y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) ink += PixelAt(image, x, y)[3] > 128;
    return ink;
}

TEST(MetafileTextTest, RecordTextBecomesEscapedUtf8ByItsFontsCharacterSet) {
    using namespace picture_detail;
    const struct {
        const char* name;
        std::string bytes;
        int charset;
        const char* face;
        const char* expected;
    } cases[] = {
        {"ANSI letters, signs and quotes", "\xE9\xB0\x80\x93\x94\x85", AnsiCharset, "Arial",
         "\u00E9\u00B0\u20AC\u201C\u201D\u2026"},
        {"markup", "a&b<c>d\"'", AnsiCharset, "Arial", "a&amp;b&lt;c&gt;d\"'"},
        {"default set is Windows-1252", "\xE0", DefaultCharset, "Arial", "\u00E0"},
        {"set Windows does not name", "\xE0", 99, "Arial", "\u00E0"},
        {"control characters", std::string("a\x01\tb\x1F", 5), AnsiCharset, "Arial", "a\uFFFD\tb\uFFFD"},
        {"byte Windows-1252 leaves undefined", "\x81", AnsiCharset, "Arial", "\uFFFD"},
        {"Symbol font", "abgp \xB0\xA5\xD6", SymbolCharset, "SYMBOL",
         "\u03B1\u03B2\u03B3\u03C0 \u00B0\u221E\u221A"},
        {"Symbol font markup", "&<", SymbolCharset, "Symbol", "&amp;&lt;"},
        {"other symbol fonts keep their codes", "J", SymbolCharset, "Wingdings", "\uF04A"},
        {"Russian", "\xCF\xF0\xE8", RussianCharset, "Arial", "\u041F\u0440\u0438"},
        {"Central European", "\x8A\xE8", EastEuropeCharset, "Arial", "\u0160\u010D"},
        {"Greek", "\xE1\xE2", GreekCharset, "Arial", "\u03B1\u03B2"},
        {"Shift-JIS", "\x93\xFA\x96\x7B", ShiftJisCharset, "MS Gothic", "\u65E5\u672C"},
        {"Shift-JIS cut in a character", "A\x93", ShiftJisCharset, "MS Gothic", "A\uFFFD"},
        {"Big5", "\xA4\xA4", ChineseBig5Charset, "MingLiU", "\u4E2D"},
        {"Mac", "\x8E", MacCharset, "Geneva", "\u00E9"},
        {"OEM", "\x82", OemCharset, "Terminal", "\u00E9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetafileTextToXml(c.bytes, c.charset, c.face), c.expected) << c.name;
}

TEST_F(MetafileTest, TextOfEveryCharacterSetIsDrawn) {
    // Before the text was transcoded, the drawing of either file could not be read. Each line of
    // text has a band of rows (the Shift-JIS line of text.wmf is left out: no font here draws it).
    const struct {
        const char* name;
        std::vector<int> lineTops;
    } cases[] = {{"text.wmf", {0, 10, 19, 38}}, {"text.emf", {12, 26, 39}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureImage image = LoadPicture(Fixture(c.name));
        ASSERT_EQ(image.Width, 96);
        ASSERT_EQ(image.Height, 48);
        for (int top : c.lineTops) EXPECT_GT(InkIn(image, top, top + 8), 20) << "line at " << top;
    }
}

TEST_F(MetafileTest, LargeMetafilesAreDrawnAtTheLargestUsefulSide) {
    // A frame of 4.2 m by 2.1 m (16000 x 8000 pixels), and a placeable WMF of 16000 x 16000 pixels.
    TBytes emf = FixtureBytes("halves.emf");
    const std::int32_t frame[4] = {0, 0, 423333, 211666};
    std::memcpy(emf.data() + 24, frame, sizeof frame);
    TBytes wmf = FixtureBytes("halves.wmf");
    const std::int16_t box[4] = {0, 0, 16000, 16000};
    std::memcpy(wmf.data() + 6, box, sizeof box);
    wmf[14] = 96;   // units per inch
    wmf[15] = 0;
    const struct {
        const char* name;
        TBytes file;
        int width, height;
    } cases[] = {{"large.emf", emf, MaxMetafileSide, MaxMetafileSide / 2},
                 {"large.wmf", wmf, MaxMetafileSide, MaxMetafileSide}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureImage image = Load(c.name, c.file);
        ASSERT_EQ(image.Width, c.width);
        ASSERT_EQ(image.Height, c.height);
        EXPECT_EQ(PixelAt(image, 10, c.height - 10), (TRgba{255, 0, 0, 255}));
    }
    int width = 0, height = 0;
    picture_detail::MetafilePixelSize(100.0, 1.0, 1.0, width, height);   // 9600 x 96
    EXPECT_EQ(width, MaxMetafileSide);
    EXPECT_EQ(height, 41);
    picture_detail::MetafilePixelSize(1e9, 1.0, 1.0, width, height);
    EXPECT_EQ(width, MaxMetafileSide);
    EXPECT_EQ(height, 1);
}

TEST_F(MetafileTest, GlyphIndexTextLeavesTheProgramsFontconfigAlone) {
    // The EMF converter shuts fontconfig down after looking glyphs up; that must not reach us.
    FcConfig* before = FcConfigReference(nullptr);
    ASSERT_NE(before, nullptr);
    const TPictureImage image = LoadPicture(Fixture("glyph-index-text.emf"));
    EXPECT_EQ(image.Width, 96);
    EXPECT_EQ(FcConfigGetCurrent(), before);
    FcConfigDestroy(before);
}

}   // namespace
}   // namespace ovalon::testing
