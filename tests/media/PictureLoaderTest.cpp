/*
 * Exercises the picture loader end to end by writing crafted BMP, ICO and JPEG bytes into a test
 * folder and loading them, checking either the decoded size and pixels or the exact failure
 * message. Write, Load, FailureOf and PathOf come from the TPictureFolder fixture, and BmpFile,
 * InfoHeader, PackRows, JpegFile, PngFile, PutU16 and PutU32 build the bytes; local helpers such
 * as Palette, CoreHeader and IconFile add layouts of their own. Failures are expected in the form
 * "Invalid <FORMAT> picture <path>: <problem>". Several cases also bound peak memory growth to
 * show that oversized claims are refused before pixels are allocated, and BMP results are checked
 * against Qt's BMP reader.
 */
#include "media/PictureTestSupport.h"
#include "support/PeakMemory.h"
#include "values/Exception.h"

#include <QImage>

#include <cstring>
#include <functional>

#include <unistd.h>

namespace ovalon::testing {
namespace {

using ::testing::HasSubstr;

// Copies the first length bytes; length must not exceed bytes.size(), because the iterator
// arithmetic is unchecked.
TBytes Cut(const TBytes& bytes, std::size_t length) {
    return TBytes(bytes.begin(), bytes.begin() + length);
}

// A minimal valid 2 x 2, 24-bit bitmap with no colour table and every pixel 0x102030, which the
// loader returns as red 0x10, green 0x20, blue 0x30.
TBytes SmallBmp() {
    return BmpFile(InfoHeader(2, 2, 24, 0), {},
                   PackRows(2, 2, 24, false, [](int x, int y) { return 0x102030u; }));
}

// ---- the loader: opening, extensions, messages -------------------------------------------------

class PictureLoaderTest : public TPictureFolder {};

// A missing file, an empty path and a folder all give the same message, with the path echoed
// verbatim; the empty path leaves nothing after the colon.
TEST_F(PictureLoaderTest, MissingFilesAndFoldersCannotBeOpened) {
    const std::string missing = PathOf("missing.bmp");
    EXPECT_EQ(FailureOf(missing), "Could not open file: " + missing);
    // The file is looked for before its extension is judged.
    EXPECT_EQ(FailureOf(PathOf("missing.png")), "Could not open file: " + PathOf("missing.png"));
    EXPECT_EQ(FailureOf(""), "Could not open file: ");
    const std::string folder = PathOf("folder.bmp");
    // The folder carries a bitmap extension, so only its not being a readable file can make it
    // fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    EXPECT_EQ(FailureOf(folder), "Could not open file: " + folder);
}

// The extension is taken after the last dot of the file name alone. A dot in a folder name does
// not count, a name with no dot reports "(.)", and the message keeps the extension's case as
// written.
TEST_F(PictureLoaderTest, UnknownExtensionsAreNamedAsWritten) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"picture.PNG", "Unknown picture file extension (.PNG)"},
        {"picture.bmp.gif", "Unknown picture file extension (.gif)"},
        {"noextension", "Unknown picture file extension (.)"},
        {"dotted.dir/noextension", "Unknown picture file extension (.)"},
    };
    // The folder must exist so that "dotted.dir/noextension" can be written and then fails on its
    // extension rather than on opening.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(PathOf("dotted.dir"))));
    // Every case holds a valid bitmap, so only the name decides the outcome.
    for (const auto& c : cases) EXPECT_EQ(FailureOf(Write(c.name, SmallBmp())), c.message) << c.name;
}

// Upper-, mixed- and lower-case .bmp all select the BMP reader, and pixel (1, 1) must come back as
// the colour SmallBmp packs.
TEST_F(PictureLoaderTest, ExtensionsMatchInAnyCase) {
    for (const char* name : {"a.BMP", "b.Bmp", "c.bmp"}) {
        const TPictureImage image = Load(name, SmallBmp());
        EXPECT_EQ(image.Width, 2) << name;
        EXPECT_EQ(PixelAt(image, 1, 1), (TRgba{0x10, 0x20, 0x30, 255})) << name;
    }
}

// The reader is chosen by extension alone: bitmap bytes named .jpg fail inside the JPEG reader,
// and an empty .ico fails inside the ICO reader rather than at open.
TEST_F(PictureLoaderTest, ContentsOfAnotherFormatAreRefusedNotGuessed) {
    const std::string path = Write("really-a-bmp.jpg", SmallBmp());
    const std::string message = FailureOf(path);
    EXPECT_THAT(message, HasSubstr("Invalid JPEG picture " + path)) << message;
    EXPECT_THAT(FailureOf(Write("empty.ico", {})), HasSubstr("Invalid ICO picture"));
}

// Files of 2,000,000,000 bytes (sparse: nothing but the first bytes is stored) whose header the reader
// refuses: the header is judged before the rest is read, so neither the time nor the memory of reading
// them is spent.
TEST_F(PictureLoaderTest, HugeFilesWithABadHeaderAreRefusedBeforeTheyAreRead) {
    // In a baseline frame header, the 0xFF 0xC0 marker is followed by two length bytes, the
    // precision byte, and then height and width as big-endian 16-bit values. So i + 7 and i + 8
    // hold the width, and 0x40 0x01 makes it 16385, one over the limit.
    TBytes wideJpeg = JpegFile(32, 32, TJpegKind::Rgb, std::vector<std::uint8_t>(32 * 32 * 3, 90));
    // The loop stops nine bytes short of the end so every patched offset stays in range.
    for (std::size_t i = 2; i + 9 < wideJpeg.size(); ++i)
        if (wideJpeg[i] == 0xFF && wideJpeg[i + 1] == 0xC0) {   // start of frame: height, then width
            wideJpeg[i + 7] = 0x40;
            wideJpeg[i + 8] = 0x01;
            break;
        }
    TBytes badPrecision = JpegFile(32, 32, TJpegKind::Rgb, std::vector<std::uint8_t>(32 * 32 * 3, 90));
    for (std::size_t i = 2; i + 9 < badPrecision.size(); ++i)
        if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
            // i + 4 is the sample precision byte; it is set to 3, a value the reader rejects.
            badPrecision[i + 4] = 3;   // bits per sample
            break;
        }
    // Laid out as IconFile writes it: a six-byte header with one entry, then that entry. Its last
    // two 32-bit words, appended next, are an image size of 1000 and an offset near 4 GiB, beyond
    // any file.
    TBytes badIconEntry = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    PutU32(badIconEntry, 1000);
    PutU32(badIconEntry, 0xFFFFFF00u);
    const struct {
        const char* name;
        TBytes head;
        const char* message;
    } cases[] = {
        {"huge.bmp", BmpFile({}, {}, {}), "the bitmap header size 0 is not supported"},
        {"wide.bmp", BmpFile(InfoHeader(20000, 2, 24, 0), {}, {}), "20000x2 is larger than 16384x16384"},
        {"huge.jpg", {'G', 'I', 'F', '8', '9', 'a'}, "the file does not start with a JPEG marker"},
        {"precision.jpg", badPrecision, "Unsupported JPEG data precision 3"},
        {"wide.jpg", wideJpeg, "16385x32 is larger than 16384x16384"},
        {"huge.ico", {1, 0, 1, 0, 1, 0}, "the file does not start with an icon header"},
        {"entry.ico", badIconEntry, "the icon image lies outside the file"},
    };
    // Each case writes only its head and then extends the file to 2,000,000,000 bytes, so the
    // header decides while the length is enormous.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.name, c.head);
        // truncate returns 0 on success; a failure stops the case instead of silently testing a
        // small file.
        ASSERT_EQ(::truncate(path.c_str(), 2000000000), 0);
        std::string message;
        // The failure is computed inside the measured lambda, so the reported growth covers the
        // whole load attempt.
        const std::size_t growth = PeakMemoryGrowth([&] { message = FailureOf(path); });
        EXPECT_THAT(message, HasSubstr("Invalid ")) << message;
        EXPECT_THAT(message, HasSubstr(c.message)) << message;
        // 64 << 20 is 64 MiB, a small fraction of the 2 GB a full read would take.
        EXPECT_LT(growth, std::size_t(64) << 20);
    }
}

// Files longer than the bytes their header is judged by load as before: a colour table and a header
// that reach beyond those bytes leave the verdict to the reader.
TEST_F(PictureLoaderTest, LargeFilesLoadAfterTheirHeaderIsJudged) {
    // Grey level (x + y) mod 256 in all three channels; at (20, 10) it is 30, the pixel the table
    // case checks.
    const auto grey = [](int x, int y) { return std::uint32_t((x + y) % 256 * 0x010101u); };
    // A 24-bit bitmap with an optional colour table of 20,000 entries (80 KB) before its pixels.
    TBytes longTable =
        BmpFile(InfoHeader(300, 200, 24, 0, 20000), TBytes(80000, 7), PackRows(300, 200, 24, false, grey));
    // A JPEG whose frame header comes after two comments of 65,533 bytes.
    const TBytes plainJpeg = JpegFile(64, 48, TJpegKind::Rgb, PhotoSamples(64, 48));
    // Keeps the two-byte start marker, then inserts two comment segments. Their length field
    // 0xFFFF counts itself, so each carries 65,533 payload bytes, and the frame header moves past
    // byte 131,000.
    TBytes commentedJpeg(plainJpeg.begin(), plainJpeg.begin() + 2);
    for (int i = 0; i < 2; ++i) {
        commentedJpeg.insert(commentedJpeg.end(), {0xFF, 0xFE, 0xFF, 0xFF});
        commentedJpeg.insert(commentedJpeg.end(), 65533, 'c');
    }
    // The rest of the original file, frame header included, follows the comments unchanged.
    commentedJpeg.insert(commentedJpeg.end(), plainJpeg.begin() + 2, plainJpeg.end());
    // Builds a one-image icon of 256 x 256 at 32 bits. The DIB header states twice the height
    // because an icon bitmap stacks its colour rows and its mask rows.
    const TBytes bigIcon = [] {
        TBytes dib = InfoHeader(256, 512, 32, 0);
        // Each pixel is opaque with x in the low byte, which the loader reads as blue, so (200,
        // 100) gives {0, 0, 200, 255}.
        const TBytes pixels = PackRows(256, 256, 32, false, [](int x, int) { return 0xFF000000u | x; });
        dib.insert(dib.end(), pixels.begin(), pixels.end());
        // 256 mask rows of 32 bytes each (256 one-bit pixels per row), all zero.
        dib.resize(dib.size() + 256 * 32, 0);   // the mask
        // Same layout as IconFile, with one directory entry whose width and height bytes of 0
        // stand for 256.
        TBytes out = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
        PutU32(out, std::uint32_t(dib.size()));
        // The image starts at offset 22, right after the 6-byte header and the single 16-byte
        // entry.
        PutU32(out, 22);
        out.insert(out.end(), dib.begin(), dib.end());
        return out;
    }();
    const struct {
        const char* name;
        TBytes file;
        int width, height;
        int x, y;
        TRgba pixel;
    } cases[] = {
        {"table.bmp", longTable, 300, 200, 20, 10, {30, 30, 30, 255}},
        {"commented.jpg", commentedJpeg, 64, 48, -1, -1, {}},
        {"photo.jpg", JpegFile(800, 600, TJpegKind::Rgb, PhotoSamples(800, 600)), 800, 600, -1, -1, {}},
        {"big.ico", bigIcon, 256, 256, 200, 100, {0, 0, 200, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases rely on every file exceeding 64 KiB, so each is longer than the head its
        // header is judged from.
        ASSERT_GT(c.file.size(), 64u * 1024);
        const TPictureImage image = Load(c.name, c.file);
        ASSERT_EQ(image.Width, c.width);
        ASSERT_EQ(image.Height, c.height);
        // An x of -1 marks the JPEG cases, which are checked for size only.
        if (c.x >= 0) {
            EXPECT_EQ(PixelAt(image, c.x, c.y), c.pixel);
        }
    }
}

// ---- BMP ----------------------------------------------------------------------------------------

TBytes Palette(int count, bool core = false) {
    // Writes count entries in blue, green, red order, each followed by a zero reserved byte unless
    // core is set, because the OS/2 core header uses three-byte entries.
    TBytes out;
    for (int i = 0; i < count; ++i) {
        out.push_back(std::uint8_t(i * 37));   // blue
        out.push_back(std::uint8_t(200 - 7 * i));   // green
        out.push_back(std::uint8_t(10 * i + 5));   // red
        if (!core) out.push_back(0);
    }
    return out;
}

// Returns the colour Palette stores at index i, as red, green, blue, alpha. The & 255 repeats the
// uint8_t wrap: for i = 30, green is 200 - 210 = -10, stored as 246.
TRgba PaletteColour(int i) {
    return {(10 * i + 5) & 255, (200 - 7 * i) & 255, (i * 37) & 255, 255};
}

// A 12-byte core header: the size 12, then width, height, planes and bit count as 16-bit values,
// so widths above 65535 and negative heights cannot be expressed.
TBytes CoreHeader(int width, int height, int bitCount) {
    TBytes out;
    PutU32(out, 12);
    PutU16(out, unsigned(width));
    PutU16(out, unsigned(height));
    PutU16(out, 1);
    PutU16(out, unsigned(bitCount));
    return out;
}

// One BMP decoding case: the file bytes, the size it must decode to, the expected colour per image
// pixel, and whether the result must report alpha.
struct TBmpCase {
    const char* name;
    TBytes file;
    int width, height;
    std::function<TRgba(int, int)> expected;   // none: compared with Qt's reader only
    bool hasAlpha = false;
};

std::vector<TBmpCase> BmpCases() {
    // Bit-field masks for red, green, blue and alpha; 5-6-5 has no alpha mask.
    const std::uint32_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0};
    // The fourth mask selects the top byte as alpha, which the V5 case relies on.
    const std::uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    auto index1 = [](int x, int y) { return std::uint32_t((x + y) % 2); };
    auto index4 = [](int x, int y) { return std::uint32_t((x + 3 * y) % 16); };
    auto index8 = [](int x, int y) { return std::uint32_t((3 * x + y) % 20); };
    // Red 40x, green 60y and blue xy + 7 all stay below 256 for the 5 x 4 cases: with x at most 4
    // and y at most 3, they peak at 160, 180 and 19.
    auto rgb = [](int x, int y) { return std::uint32_t(((40 * x) << 16) | ((60 * y) << 8) | (x * y + 7)); };
    auto rgbExpected = [](int x, int y) { return TRgba{40 * x, 60 * y, x * y + 7, 255}; };
    // Alpha x * 50 in the top byte (0 to 150 for width 4) over the fixed colour 0x804020.
    auto argbPixel = [](int x, int y) { return std::uint32_t(((x * 50) << 24) | 0x00804020u); };
    std::vector<TBmpCase> cases;
    // At 1 bit, 9 pixels need two bytes per row, so the last byte of each row is only partly used.
    cases.push_back({"1 bit, 9 wide",
                     BmpFile(InfoHeader(9, 3, 1, 0), Palette(2), PackRows(9, 3, 1, false, index1)), 9, 3,
                     [=](int x, int y) { return PaletteColour(index1(x, y)); }});
    cases.push_back({"4 bit", BmpFile(InfoHeader(5, 3, 4, 0), Palette(16), PackRows(5, 3, 4, false, index4)),
                     5, 3, [=](int x, int y) { return PaletteColour(index4(x, y)); }});
    // The fifth InfoHeader argument gives 20 used colours, so the colour table holds 20 entries,
    // not 256.
    cases.push_back({"8 bit, 20 colours used",
                     BmpFile(InfoHeader(7, 3, 8, 0, 20), Palette(20), PackRows(7, 3, 8, false, index8)), 7, 3,
                     [=](int x, int y) { return PaletteColour(index8(x, y)); }});
    // With the core header, a full 256-entry table of three-byte entries is written here.
    cases.push_back({"8 bit, OS/2 core header",
                     BmpFile(CoreHeader(7, 3, 8), Palette(256, true), PackRows(7, 3, 8, false, index8)), 7, 3,
                     [=](int x, int y) { return PaletteColour(index8(x, y)); }});
    cases.push_back(
        {"24 bit", BmpFile(InfoHeader(5, 4, 24, 0), {}, PackRows(5, 4, 24, false, rgb)), 5, 4, rgbExpected});
    // A negative height marks top-down rows, and PackRows is told to store them top to bottom to
    // match.
    cases.push_back({"24 bit top-down", BmpFile(InfoHeader(5, -4, 24, 0), {}, PackRows(5, 4, 24, true, rgb)),
                     5, 4, rgbExpected});
    // Setting the top byte to 0x11 checks that the fourth byte of a plain 32-bit pixel is not read
    // as alpha, since hasAlpha stays false.
    cases.push_back(
        {"32 bit, reserved byte ignored",
         BmpFile(InfoHeader(5, 4, 32, 0), {},
                 PackRows(5, 4, 32, false, [=](int x, int y) { return rgb(x, y) | 0x11000000u; })),
         5, 4, rgbExpected});
    // Red x*6 and green y*15 stay within five bits (at most 30), and blue is 31; only Qt's reader
    // judges this case.
    cases.push_back(
        {"16 bit 5-5-5",
         BmpFile(InfoHeader(6, 3, 16, 0), {},
                 PackRows(6, 3, 16, false,
                          [](int x, int y) { return std::uint32_t((x * 6) << 10 | (y * 15) << 5 | 31); })),
         6, 3, nullptr});
    {
        // Compression 3 means the three masks follow the header, so they are appended right after
        // it.
        TBytes header = InfoHeader(6, 3, 16, 3);
        for (int i = 0; i < 3; ++i) PutU32(header, rgb565[i]);
        cases.push_back({"16 bit 5-6-5 bit fields",
                         BmpFile(header, {},
                                 PackRows(6, 3, 16, false,
                                          [](int x, int y) {
                                              // Red x*6 reaches 30 in five bits, green y*30
                                              // reaches 60 in six bits, and blue is all ones.
                                              return std::uint32_t((x * 6) << 11 | (y * 30) << 5 | 31);
                                          })),
                         6, 3, [](int x, int y) {
                             // 5 and 6 bits scaled to the full 8-bit range
                             const int r = x * 6, g = y * 30;
                             // Rounded scaling: red 30 gives (7650 + 15) / 31 = 247, green 60
                             // gives (15300 + 31) / 63 = 243, and blue 31 gives 255.
                             return TRgba{(r * 255 + 15) / 31, (g * 255 + 31) / 63, 255, 255};
                         }});
    }
    // A 124-byte header with compression 3 and the argb masks; the pixels' alpha byte must reach
    // the output and set HasAlpha.
    cases.push_back({"32 bit V5 with alpha mask",
                     BmpFile(InfoHeader(4, 2, 32, 3, 0, 124, argb), {}, PackRows(4, 2, 32, false, argbPixel)),
                     4, 2,
                     [](int x, int y) {
                         // The colour channels come straight from 0x804020, and alpha follows x,
                         // so x = 3 gives 150.
                         return TRgba{0x80, 0x40, 0x20, x * 50};
                     },
                     true});
    // RLE8, 6 x 3: a run and an absolute run, then a run, a move over three pixels and one more,
    // then a full-row run; the pixels moved over stay black.
    const TBytes rle8 = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 3, 0, 1, 6, 0, 0, 6, 7, 0, 1};
    cases.push_back(
        {"RLE8", BmpFile(InfoHeader(6, 3, 8, 1, 8), Palette(8), rle8), 6, 3, [](int x, int y) {
             // Expected colours are given in image rows, so image row y is stored row 2 - y.
             const int bottomUp = 2 - y;
             // Stored row 0 has colour 1 for the first three pixels, then indices 2, 3 and 4 at x
             // = 3, 4 and 5.
             if (bottomUp == 0) return PaletteColour(x < 3 ? 1 : x + -1);
             // Stored row 1 has colour 5 at x 0 and 1 and colour 6 at x 5; the moved-over pixels 2
             // to 4 stay opaque black.
             if (bottomUp == 1)
                 return x < 2 ? PaletteColour(5) : x == 5 ? PaletteColour(6) : TRgba{0, 0, 0, 255};
             // The full-row run fills the top image row with colour 7.
             return PaletteColour(7);
         }});
    // RLE4, 5 x 2: an alternating run of 1 and 2; then three stored nibbles and a run of two 6s.
    const TBytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
    // The picture is two rows high, so image row 1 is the first stored row.
    cases.push_back({"RLE4", BmpFile(InfoHeader(5, 2, 4, 2, 16), Palette(16), rle4), 5, 2, [](int x, int y) {
                         // The alternating run gives x = 0 colour 1, x = 1 colour 2, and so on.
                         if (y == 1) return PaletteColour(x % 2 ? 2 : 1);
                         // Image row 0 holds nibbles 3, 4 and 5 at x 0 to 2, then the run of two
                         // 6s.
                         return PaletteColour(x < 3 ? x + 3 : 6);
                     }});
    return cases;
}

class BmpReaderTest : public TPictureFolder {};

TEST_F(BmpReaderTest, DecodesEveryDepthAndLayout) {
    // Each case is checked for size, buffer length and alpha flag, then against its expected
    // colours if it has any, then against Qt.
    for (const TBmpCase& c : BmpCases()) {
        SCOPED_TRACE(c.name);
        const TPictureImage image = Load("case.bmp", c.file);
        ASSERT_EQ(image.Width, c.width);
        ASSERT_EQ(image.Height, c.height);
        // Output is always four bytes per pixel, whatever the source depth.
        ASSERT_EQ(image.Rgba.size(), std::size_t(c.width) * c.height * 4);
        EXPECT_EQ(image.HasAlpha, c.hasAlpha);
        if (c.expected) {
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(PixelAt(image, x, y), c.expected(x, y)) << "at " << x << "," << y;
        }
        // Qt's own reader is an independent judge for the layouts both read the same way. It widens
        // 5-bit channels by shifting (31 -> 248) where we scale to the full range (31 -> 255).
        if (std::string(c.name).rfind("RLE", 0) == 0) continue;
        // rfind(prefix, 0) == 0 is a starts-with test. Names beginning "16 bit" get tolerance 8,
        // because 248 against 255 differs by 7; all other cases get 1.
        const int tolerance = std::string(c.name).rfind("16 bit", 0) == 0 ? 8 : 1;
        // Converting to RGBA8888 lets qRed, qGreen, qBlue and qAlpha be compared channel by
        // channel with TRgba; a null image means Qt could not read the file at all.
        const QImage qt = QImage::fromData(c.file.data(), int(c.file.size()), "BMP")
                              .convertToFormat(QImage::Format_RGBA8888);
        ASSERT_FALSE(qt.isNull());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const QRgb q = qt.pixel(x, y);
                // QImage::pixel takes x then y in top-down image coordinates, the same order
                // PixelAt uses here.
                const TRgba ours = PixelAt(image, x, y), theirs = {qRed(q), qGreen(q), qBlue(q), qAlpha(q)};
                ASSERT_TRUE(Near(ours, theirs, tolerance))
                    << "at " << x << "," << y << ": " << ours[0] << " " << ours[1] << " " << ours[2] << " "
                    << ours[3] << " against " << theirs[0] << " " << theirs[1] << " " << theirs[2] << " "
                    << theirs[3];
            }
    }
}

TEST_F(BmpReaderTest, DamagedFilesFailWithTheirProblem) {
    // A valid 5 x 4 bitmap minus its last byte, so only the pixel data is short.
    TBytes truncated =
        BmpFile(InfoHeader(5, 4, 24, 0), {}, PackRows(5, 4, 24, false, [](int, int) { return 0u; }));
    truncated.pop_back();
    // 0x40000000 colour entries of four bytes each would make a 4 GiB table inside a tiny file.
    TBytes hugePalette = BmpFile(InfoHeader(2, 2, 24, 0, 0x40000000), {},
                                 PackRows(2, 2, 24, false, [](int, int) { return 0u; }));
    const struct {
        const char* name;
        TBytes file;
        const char* problem;
    } cases[] = {
        {"pixels one byte short", truncated, "the pixel data is truncated"},
        {"header cut", Cut(SmallBmp(), 30), "the bitmap header is truncated"},
        {"not a bitmap",
         {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "does not start with a bitmap header"},
        {"RLE without its end", BmpFile(InfoHeader(6, 3, 8, 1, 8), Palette(8), {3, 1, 0, 0, 6}),
         "compressed pixel data is truncated"},
        {"1 KB of RLE8 claiming 16000x16000",
         BmpFile(InfoHeader(16000, 16000, 8, 1, 8), Palette(8), TBytes(1024, 0)),
         "the compressed pixel data cannot fill 16000x16000 pixels"},
        {"colour table beyond the file", hugePalette, "the bitmap colour table is truncated"},
        {"wider than a texture", BmpFile(InfoHeader(16385, 1, 24, 0), {}, {}),
         "16385x1 is larger than 16384x16384"},
        {"taller than a texture, top-down", BmpFile(InfoHeader(1, -20000, 24, 0), {}, {}),
         "1x20000 is larger than"},
        {"no pixels wide", BmpFile(InfoHeader(0, 4, 24, 0), {}, {}), "0x4 is empty"},
        {"three bits per pixel", BmpFile(InfoHeader(2, 2, 3, 0), {}, TBytes(8)),
         "the bit depth 3 is not supported"},
        {"embedded JPEG", BmpFile(InfoHeader(2, 2, 0, 4), {}, TBytes(8)), "the bit depth 0 is not supported"},
        {"RLE8 at 4 bits", BmpFile(InfoHeader(2, 2, 4, 1), Palette(16), {0, 1}),
         "RLE8 compression needs 8 bits"},
    };
    // The message must carry the BMP prefix with the path and colon, and the specific problem.
    for (const auto& c : cases) {
        const std::string path = Write("damaged.bmp", c.file);
        const std::string message = FailureOf(path);
        EXPECT_THAT(message, HasSubstr("Invalid BMP picture " + path + ": ")) << c.name;
        EXPECT_THAT(message, HasSubstr(c.problem)) << c.name;
    }
}

// RLE codes that paint little or nothing: pictures up to 4096 x 4096 may claim any size, larger ones
// need a byte of codes (up to the end of the bitmap) for every 64 pixels.
TEST_F(BmpReaderTest, RleCodesBoundTheSizeThePictureMayClaim) {
    // An RLE8 bitmap with compression 1 and an 8-entry table, whose pixel data is exactly the
    // given codes.
    const auto rle8 = [](int width, int height, const TBytes& codes) {
        return BmpFile(InfoHeader(width, height, 8, 1, 8), Palette(8), codes);
    };
    {
        SCOPED_TRACE("a sparse picture: a run, moves down most of it, a run, an end before the last rows");
        // Stored bottom-up: row 0 is the image's last row.
        const TBytes codes = {4, 1, 0, 2, 0, 255, 0, 2, 0, 255, 0, 2, 3, 200, 2, 6, 0, 1};
        // 1000 x 800 lies within 4096 x 4096, so these few codes may claim the full size.
        const TPictureImage image = Load("sparse.bmp", rle8(1000, 800, codes));
        ASSERT_EQ(image.Width, 1000);
        ASSERT_EQ(image.Height, 800);
        // The first run of four colour-1 pixels lands on stored row 0, which is image row 799, so
        // x 3 is coloured and x 4 is black.
        EXPECT_EQ(PixelAt(image, 3, 799), PaletteColour(1));
        EXPECT_EQ(PixelAt(image, 4, 799), (TRgba{0, 0, 0, 255}));
        // Moved to x 7, row 710: the run of two begins there.
        EXPECT_EQ(PixelAt(image, 7, 799 - 710), PaletteColour(6));
        EXPECT_EQ(PixelAt(image, 8, 799 - 710), PaletteColour(6));
        EXPECT_EQ(PixelAt(image, 9, 799 - 710), (TRgba{0, 0, 0, 255}));
        // Pixels never painted read as opaque black, as in the top image row here.
        EXPECT_EQ(PixelAt(image, 500, 0), (TRgba{0, 0, 0, 255}));
    }
    {
        SCOPED_TRACE("4096 x 4096 of one end code");
        const TPictureImage image = Load("blank.bmp", rle8(4096, 4096, {0, 1}));
        // 4096 * 4096 * 4 = 67,108,864 bytes are allocated for a two-byte data stream, the largest
        // claim allowed with no codes to back it.
        ASSERT_EQ(image.Rgba.size(), std::size_t(4096) * 4096 * 4);
        EXPECT_EQ(PixelAt(image, 4095, 4095), (TRgba{0, 0, 0, 255}));
    }
    {
        SCOPED_TRACE("5000 x 4000 in runs of 64 pixels, alternating colours");
        TBytes codes;
        // Each stored row is runs of up to 64 pixels alternating colours 2 and 3, then an
        // end-of-line code; 5000 pixels take 79 runs, the last of them 8 pixels long.
        for (int y = 0; y < 4000; ++y) {
            for (int x = 0; x < 5000; x += 64)
                codes.insert(codes.end(),
                             {std::uint8_t(std::min(64, 5000 - x)), std::uint8_t(x / 64 % 2 + 2)});
            codes.insert(codes.end(), {0, 0});
        }
        // End of bitmap after all 4000 rows. The stream is 4000 * 160 + 2 = 640,002 bytes, well
        // over the 20,000,000 pixels claimed at 64 pixels per byte.
        codes.insert(codes.end(), {0, 1});
        const TPictureImage image = Load("runs.bmp", rle8(5000, 4000, codes));
        ASSERT_EQ(image.Width, 5000);
        EXPECT_EQ(PixelAt(image, 63, 0), PaletteColour(2));
        // Image row 3999 is stored row 0, where x 64 starts the second run, colour 3.
        EXPECT_EQ(PixelAt(image, 64, 3999), PaletteColour(3));
        // x 4999 lies in run 78 (4999 / 64), an even run, so colour 2.
        EXPECT_EQ(PixelAt(image, 4999, 2000), PaletteColour(2));
    }
    // Refused before the picture is allocated: 999,000 bytes whose data is one end code claimed 11279 x
    // 11279 pixels (501 MB) when every byte of the file was counted as codes.
    TBytes endThenPadding = {0, 1};
    // Pads the data so the whole file comes to 999,000 bytes, counting the headers and the 32-byte
    // table of Palette(8).
    endThenPadding.resize(999000 - 14 - 40 - 32, 0);
    TBytes wideRuns;   // 255 pixels a code, over the 64 a byte that large pictures may have
    // Each row is four runs of 255 pixels and an end of line, 10 bytes a row and 41,000 bytes in
    // all. At 64 pixels per byte that backs 2,624,000 pixels, against the 16,810,000 claimed.
    for (int y = 0; y < 4100; ++y) wideRuns.insert(wideRuns.end(), {255, 1, 255, 1, 255, 1, 255, 1, 0, 0});
    const struct {
        const char* name;
        TBytes file;
        const char* size;
    } refused[] = {
        {"one end code and padding, 999,000 bytes", rle8(11279, 11279, endThenPadding), "11279x11279"},
        {"4097 x 4096 of one end code", rle8(4097, 4096, {0, 1}), "4097x4096"},
        {"runs of 255 over 4100 x 4100", rle8(4100, 4100, wideRuns), "4100x4100"},
        {"RLE4: an end code, 16000 x 16000", BmpFile(InfoHeader(16000, 16000, 4, 2, 16), Palette(16), {0, 1}),
         "16000x16000"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("claims.bmp", c.file);
        std::string message;
        const std::size_t growth = PeakMemoryGrowth([&] { message = FailureOf(path); });
        // The message is matched in full, size included, and is the same for RLE4 as for RLE8.
        EXPECT_EQ(message, "Invalid BMP picture " + path + ": the compressed pixel data cannot fill " +
                               c.size + " pixels");
        // 32 MiB is below the 67 MB even a 4097 x 4096 picture would need, so passing shows no
        // picture was allocated.
        EXPECT_LT(growth, std::size_t(32) << 20);
    }
}

// ---- ICO ----------------------------------------------------------------------------------------

struct TIconEntry {
    // Width and height go into the directory's byte fields and bitCount into its 16-bit field;
    // data is the image stored for the entry.
    int width, height, bitCount;
    TBytes data;
};

// Writes the header (reserved 0, type 1, entry count), then one 16-byte entry per image, then the
// images in order, each entry's offset pointing at its own data.
TBytes IconFile(const std::vector<TIconEntry>& entries) {
    TBytes out;
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, unsigned(entries.size()));
    // The first image starts after the 6-byte header and all the entries, for example at 38 for
    // two entries.
    std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
    for (const TIconEntry& e : entries) {
        // Only the low byte fits, so a side of 256 is written as 0.
        out.push_back(std::uint8_t(e.width & 255));
        out.push_back(std::uint8_t(e.height & 255));
        out.push_back(0);
        out.push_back(0);
        PutU16(out, 1);
        PutU16(out, unsigned(e.bitCount));
        PutU32(out, std::uint32_t(e.data.size()));
        PutU32(out, offset);
        // Offsets accumulate, so the images sit back to back in directory order.
        offset += std::uint32_t(e.data.size());
    }
    for (const TIconEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

// A 24-bit icon image of one colour whose mask makes the top-left pixel transparent.
TIconEntry MaskedIcon(int side, std::uint32_t colour) {
    // The DIB height is twice the side, covering the colour rows and the mask rows that follow
    // them.
    TBytes dib = InfoHeader(side, side * 2, 24, 0);
    const TBytes pixels = PackRows(side, side, 24, false, [=](int, int) { return colour; });
    const TBytes mask =
        PackRows(side, side, 1, false, [](int x, int y) { return std::uint32_t(x == 0 && y == 0); });
    dib.insert(dib.end(), pixels.begin(), pixels.end());
    dib.insert(dib.end(), mask.begin(), mask.end());
    return {side, side, 24, dib};
}

// A 32-bit icon image with alpha rising along x; its mask (all set) must not be used.
TIconEntry AlphaIcon(int side) {
    // The same doubled height as MaskedIcon, but 32 bits per pixel with alpha x * 8, so x = 31
    // gives 248.
    TBytes dib = InfoHeader(side, side * 2, 32, 0);
    const TBytes pixels =
        PackRows(side, side, 32, false, [](int x, int) { return std::uint32_t(x * 8) << 24 | 0x00336699u; });
    // Mask rows are padded to whole 32-bit words, (side + 31) / 32 words of 4 bytes each, which is
    // 128 bytes for side 32; with every bit set, using the mask would make every pixel
    // transparent.
    const TBytes mask(((side + 31) / 32) * 4 * side, 0xFF);
    dib.insert(dib.end(), pixels.begin(), pixels.end());
    dib.insert(dib.end(), mask.begin(), mask.end());
    return {side, side, 32, dib};
}

// A PNG-coded entry of side x side with red 0xEE, green i % side (the column) and blue 0x11, all
// opaque.
TIconEntry PngIcon(int side) {
    std::vector<std::uint8_t> rgba(std::size_t(side) * side * 4);
    for (int i = 0; i < side * side; ++i) {
        rgba[i * 4 + 0] = 0xEE;
        rgba[i * 4 + 1] = std::uint8_t(i % side);
        rgba[i * 4 + 2] = 0x11;
        rgba[i * 4 + 3] = 255;
    }
    return {side, side, 32, PngFile(side, side, rgba)};
}

class IcoReaderTest : public TPictureFolder {};

// Each block checks that the loader picks the entry with the largest image, wherever it sits in
// the directory.
TEST_F(IcoReaderTest, ReadsTheLargestImage) {
    {
        SCOPED_TRACE("bitmap with mask");
        const TPictureImage image = Load("masked.ico", IconFile({MaskedIcon(16, 0xC08040)}));
        ASSERT_EQ(image.Width, 16);
        ASSERT_EQ(image.Height, 16);
        // The 24-bit image has no alpha channel, so HasAlpha can only come from the mask's
        // transparent pixel.
        EXPECT_TRUE(image.HasAlpha);
        // Only the alpha of the transparent pixel is checked; its colour is not specified.
        EXPECT_EQ(PixelAt(image, 0, 0)[3], 0);
        EXPECT_EQ(PixelAt(image, 1, 0), (TRgba{0xC0, 0x80, 0x40, 255}));
        EXPECT_EQ(PixelAt(image, 15, 15), (TRgba{0xC0, 0x80, 0x40, 255}));
    }
    {
        SCOPED_TRACE("32-bit alpha wins over the mask; largest in the middle of the directory");
        const TPictureImage image =
            Load("alpha.ico", IconFile({MaskedIcon(16, 0xFF0000), AlphaIcon(32), MaskedIcon(24, 0xFF)}));
        ASSERT_EQ(image.Width, 32);
        // The 32-pixel entry wins over 16 and 24, and colour 0x336699 comes back with its own
        // alpha byte, 0 at x 0.
        EXPECT_EQ(PixelAt(image, 0, 5), (TRgba{0x33, 0x66, 0x99, 0}));
        // Alpha 248 at x 31, rather than 0, shows the all-set mask was ignored.
        EXPECT_EQ(PixelAt(image, 31, 5), (TRgba{0x33, 0x66, 0x99, 248}));
    }
    {
        SCOPED_TRACE("PNG entry");
        const TPictureImage image = Load("png.ico", IconFile({MaskedIcon(16, 0xFF0000), PngIcon(48)}));
        ASSERT_EQ(image.Width, 48);
        ASSERT_EQ(image.Height, 48);
        // The PNG's alpha is 255 everywhere, and the result is expected not to report alpha.
        EXPECT_FALSE(image.HasAlpha);
        // Green 7 is the column of pixel (7, 3).
        EXPECT_EQ(PixelAt(image, 7, 3), (TRgba{0xEE, 7, 0x11, 255}));
    }
}

TEST_F(IcoReaderTest, DamagedIconsFail) {
    TBytes outside = IconFile({MaskedIcon(16, 0)});
    // Dropping the last 100 bytes leaves the entry's offset plus size past the end of the file.
    outside.resize(outside.size() - 100);
    TBytes bigPng = IconFile({PngIcon(4)});
    // Byte 6 + 16 + 16 + 2 lies inside the PNG width. After the 6-byte header and the 16-byte
    // entry come the 8-byte signature, a 4-byte length and the IHDR type, then the 4-byte
    // big-endian width, whose third byte becomes 0x50.
    bigPng[6 + 16 + 16 + 2] = 0x50;   // IHDR width 0x5004 (20484)
    TBytes badPng = IconFile({PngIcon(4)});
    // Flips every bit of one byte 20 from the end, inside the PNG stream, so decoding fails while
    // the directory stays valid.
    badPng[badPng.size() - 20] ^= 0xFF;
    const struct {
        const char* name;
        TBytes file;
        const char* problem;
    } cases[] = {
        {"image beyond the end", outside, "the icon image lies outside the file"},
        {"directory cut", Cut(IconFile({MaskedIcon(16, 0)}), 12), "the icon directory is truncated"},
        {"no images", {0, 0, 1, 0, 0, 0}, "the icon holds no image"},
        {"not an icon", {'B', 'M', 0, 0, 0, 0, 0, 0}, "does not start with an icon header"},
        {"PNG larger than a texture", bigPng, "is larger than 16384x16384"},
        {"PNG damaged", badPng, "the PNG image cannot be decoded"},
    };
    // The same message rule as for BMP, with the ICO prefix.
    for (const auto& c : cases) {
        const std::string path = Write("damaged.ico", c.file);
        const std::string message = FailureOf(path);
        EXPECT_THAT(message, HasSubstr("Invalid ICO picture " + path + ": ")) << c.name;
        EXPECT_THAT(message, HasSubstr(c.problem)) << c.name;
    }
}

// ---- JPEG ---------------------------------------------------------------------------------------

// 32 x 32 in four quadrants: red, green / blue, white.
const TRgba Quadrants[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// Builds 32 x 32 samples in the layout JpegFile receives for each kind: one byte per pixel for
// Grey, four for AdobeCmyk and three otherwise.
std::vector<std::uint8_t> QuadrantSamples(TJpegKind kind) {
    std::vector<std::uint8_t> samples;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Quadrant index 0 is top-left, 1 top-right, 2 bottom-left and 3 bottom-right.
            const TRgba& c = Quadrants[(y >= 16) * 2 + (x >= 16)];
            if (kind == TJpegKind::Grey) {
                // Grey levels are 0, 85, 170 and 255 for quadrants 0 to 3.
                samples.push_back(std::uint8_t(((y >= 16) * 2 + (x >= 16)) * 85));
            } else if (kind == TJpegKind::AdobeCmyk) {
                // Adobe's inverted CMYK: 255 is no ink.
                const int k = std::max({c[0], c[1], c[2]});
                samples.insert(samples.end(),
                               {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), std::uint8_t(k)});
            } else {
                samples.insert(samples.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])});
            }
        }
    return samples;
}

class JpegReaderTest : public TPictureFolder {};

TEST_F(JpegReaderTest, DecodesBaselineProgressiveGreyAndCmyk) {
    const struct {
        const char* name;
        TJpegKind kind;
    } cases[] = {{"baseline", TJpegKind::Rgb},
                 {"progressive", TJpegKind::Progressive},
                 {"grey", TJpegKind::Grey},
                 {"Adobe CMYK", TJpegKind::AdobeCmyk}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Progressive, grey and CMYK files are built from the same quadrant pattern and must all
        // come back as RGBA without alpha.
        const TPictureImage image = Load("q.jpeg", JpegFile(32, 32, c.kind, QuadrantSamples(c.kind)));
        ASSERT_EQ(image.Width, 32);
        ASSERT_EQ(image.Height, 32);
        EXPECT_FALSE(image.HasAlpha);
        for (int q = 0; q < 4; ++q) {
            const int v = q * 85;
            const TRgba expected = c.kind == TJpegKind::Grey ? TRgba{v, v, v, 255} : Quadrants[q];
            // Samples the centre of each quadrant, at 8 or 24 in each direction, away from the
            // edges where lossy coding blurs colours, with a tolerance of 12 per channel.
            const TRgba got = PixelAt(image, 8 + 16 * (q % 2), 8 + 16 * (q / 2));
            EXPECT_TRUE(Near(got, expected, 12))
                << "quadrant " << q << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
}

TEST_F(JpegReaderTest, FileLackingOnlyItsEndMarkerDecodes) {
    for (TJpegKind kind : {TJpegKind::Rgb, TJpegKind::Progressive}) {
        SCOPED_TRACE(kind == TJpegKind::Rgb ? "baseline" : "progressive");
        const TBytes whole = JpegFile(32, 32, kind, QuadrantSamples(kind));
        // The cut must remove exactly the end-of-image marker 0xFF 0xD9, so these asserts check
        // that it is the last two bytes.
        ASSERT_EQ(whole[whole.size() - 2], 0xFF);
        ASSERT_EQ(whole[whole.size() - 1], 0xD9);
        const TPictureImage expected = Load("whole.jpg", whole);
        const TPictureImage image = Load("no-end.jpg", Cut(whole, whole.size() - 2));
        ASSERT_EQ(image.Width, 32);
        // Without its end marker, the file must decode to the very same bytes as the whole file.
        EXPECT_EQ(image.Rgba, expected.Rgba);
    }
}

TEST_F(JpegReaderTest, DamagedFilesFail) {
    const TBytes good = JpegFile(32, 32, TJpegKind::Rgb, QuadrantSamples(TJpegKind::Rgb));
    TBytes huge = good;
    for (std::size_t i = 2; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {   // start of frame: height, then width
            huge[i + 7] = 0x40;
            huge[i + 8] = 0x01;
            break;
        }
    // Cutting a progressive file to two thirds of its length ends it in mid-stream.
    TBytes progressiveCut = JpegFile(32, 32, TJpegKind::Progressive, QuadrantSamples(TJpegKind::Rgb));
    progressiveCut.resize(progressiveCut.size() * 2 / 3);
    // A progressive file cut right after one of its scans: the data ends at a marker boundary, but
    // later scans are missing.
    TBytes progressive = JpegFile(32, 32, TJpegKind::Progressive, QuadrantSamples(TJpegKind::Rgb));
    TBytes betweenScans;
    // Scans backwards from the third-last byte for start-of-scan markers 0xFF 0xDA and cuts just
    // before the second one found, so the last two scans are lost.
    for (std::size_t i = progressive.size() - 3, scans = 0; i > 2; --i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA && ++scans == 2) {
            betweenScans = Cut(progressive, i);   // before the second last start of scan
            break;
        }
    // Stops the test if the file had fewer than two scans to cut between.
    ASSERT_FALSE(betweenScans.empty());
    // A header patched to 16000 x 16000 over the data of 32 x 32.
    TBytes patched = good;
    for (std::size_t i = 2; i + 9 < patched.size(); ++i)
        if (patched[i] == 0xFF && patched[i + 1] == 0xC0) {
            // Height and width both become 16000 (0x3E80), while the entropy-coded data still
            // covers only 32 x 32.
            patched[i + 5] = 16000 >> 8;
            patched[i + 6] = 16000 & 255;
            patched[i + 7] = 16000 >> 8;
            patched[i + 8] = 16000 & 255;
            break;
        }
    const struct {
        const char* name;
        TBytes file;
        const char* problem;
    } cases[] = {
        {"cut in half", TBytes(good.begin(), good.begin() + good.size() / 2), "Premature end of JPEG file"},
        {"progressive cut", progressiveCut, "Premature end of JPEG file"},
        {"progressive cut between scans", betweenScans, "Premature end of JPEG file"},
        {"cut before the last two rows' data", Cut(good, good.size() - 40), "Premature end of JPEG file"},
        {"size the data cannot fill", patched, "the file's data cannot fill 16000x16000 pixels"},
        {"header only", TBytes(good.begin(), good.begin() + 20), ""},
        {"no start marker", TBytes(good.begin() + 2, good.end()), "does not start with a JPEG marker"},
        {"wider than a texture", huge, "16385x32 is larger than 16384x16384"},
    };
    for (const auto& c : cases) {
        const std::string path = Write("damaged.jpg", c.file);
        const std::string message = FailureOf(path);
        EXPECT_THAT(message, HasSubstr("Invalid JPEG picture " + path + ": ")) << c.name;
        // An empty problem, as in the header-only case, matches any text, so only the prefix is
        // checked there.
        EXPECT_THAT(message, HasSubstr(c.problem)) << c.name;
    }
}

}   // namespace
}   // namespace ovalon::testing
