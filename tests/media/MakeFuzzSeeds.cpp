// Writes the seed corpora of the picture fuzz targets: small valid files of each kind.
// Usage: media_make_fuzz_seeds <corpus folder> (holding bmp/, ico/, jpeg/; the metafile seeds are
// the fixtures of tests/media/fixtures).
#include "media/PictureFiles.h"

#include <QDir>

#include <cstdio>

using namespace ovalon::testing;

namespace {

// Four bytes per entry, the last always zero; the products wrap to a byte, so with 16 entries the
// fifteenth has 555 stored as 43 and 200 - 105 = 95.
TBytes Palette(int count) {
    TBytes out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), {std::uint8_t(i * 37), std::uint8_t(200 - 7 * i), std::uint8_t(10 * i + 5), 0});
    return out;
}

// The index stays below `modulo`, so it never points past a palette of that many entries; with
// Index(2), pixel (1, 1) gives 4 % 2 = 0.
auto Index(int modulo) {
    return [=](int x, int y) { return std::uint32_t((x + 3 * y) % modulo); };
}

// One-image ICO: the 6-byte directory header (reserved, type 1, one image), then its 16-byte
// entry, so the image starts at offset 22. Width and height are single bytes.
TBytes Icon(const TBytes& image, int side, int bits) {
    TBytes out;
    PutU16(out, 0);
    PutU16(out, 1);
    PutU16(out, 1);
    out.insert(out.end(), {std::uint8_t(side), std::uint8_t(side), 0, 0});
    PutU16(out, 1);
    PutU16(out, unsigned(bits));
    PutU32(out, std::uint32_t(image.size()));
    PutU32(out, 22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

// The header's height is side * 2 because an icon DIB counts the colour rows and the mask rows
// together. The 1-bit mask follows the pixels, with bit 1 where x < y.
TBytes IconDib(int side, int bits) {
    TBytes dib = InfoHeader(side, side * 2, bits, 0);
    if (bits <= 8) {
        const TBytes palette = Palette(1 << bits);
        dib.insert(dib.end(), palette.begin(), palette.end());
    }
    const TBytes pixels = PackRows(side, side, bits, false, [=](int x, int y) {
        // Indexed depths get (x + y) modulo the palette size; 32 bits get alpha x * 8 in the top
        // byte over the same colour 0x336699.
        return bits <= 8 ? std::uint32_t((x + y) % (1 << bits)) : std::uint32_t(x * 8) << 24 | 0x336699u;
    });
    const TBytes mask = PackRows(side, side, 1, false, [](int x, int y) { return std::uint32_t(x < y); });
    dib.insert(dib.end(), pixels.begin(), pixels.end());
    dib.insert(dib.end(), mask.begin(), mask.end());
    return dib;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    // Each kind gets its own folder; mkpath also makes `root` when it is missing.
    for (const char* folder : {"bmp", "ico", "jpeg"})
        QDir().mkpath(QString::fromStdString(root + "/" + folder));
    auto write = [&](const std::string& name, const TBytes& bytes) { WriteFile(root + "/" + name, bytes); };

    // Red, green, blue and alpha masks of the V5 header, so the top byte of each 32-bit pixel
    // below is its alpha (0, 50, 100, 150).
    const std::uint32_t argb[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    write("bmp/1bit.bmp", BmpFile(InfoHeader(9, 3, 1, 0), Palette(2), PackRows(9, 3, 1, false, Index(2))));
    write("bmp/4bit.bmp", BmpFile(InfoHeader(5, 3, 4, 0), Palette(16), PackRows(5, 3, 4, false, Index(16))));
    write("bmp/8bit.bmp",
          BmpFile(InfoHeader(7, 3, 8, 0, 20), Palette(20), PackRows(7, 3, 8, false, Index(20))));
    write("bmp/24bit-topdown.bmp",
          BmpFile(InfoHeader(5, -4, 24, 0), {}, PackRows(5, 4, 24, true, [](int x, int y) {
                      return std::uint32_t(x * 40 << 16 | y * 60 << 8 | 7);
                  })));
    write("bmp/16bit.bmp", BmpFile(InfoHeader(6, 3, 16, 0), {}, PackRows(6, 3, 16, false, [](int x, int y) {
                                       // Three 5-bit fields: x * 6 reaches 30 and y * 15 reaches
                                       // 30, so neither spills into the next field.
                                       return std::uint32_t(x * 6 << 10 | y * 15 << 5 | 31);
                                   })));
    write("bmp/32bit-v5-alpha.bmp",
          BmpFile(InfoHeader(4, 2, 32, 3, 0, 124, argb), {}, PackRows(4, 2, 32, false, [](int x, int) {
                      return std::uint32_t(x * 50) << 24 | 0x804020u;
                  })));
    // Compression 1 is RLE8. Row 0: a run of 3 of index 1, then an absolute run of 3 (2, 3, 4)
    // with a pad byte, then end of line. Row 1: a run of 2 of index 5, a delta of 3 to the right,
    // one pixel of 6, end of line. Row 2: a run of 6 of index 7, then end of bitmap.
    write("bmp/rle8.bmp", BmpFile(InfoHeader(6, 3, 8, 1, 8), Palette(8),
                                  {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 3, 0, 1, 6, 0, 0, 6, 7, 0, 1}));
    write("bmp/rle4.bmp",
          BmpFile(InfoHeader(5, 2, 4, 2, 16), Palette(16), {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1}));

    write("ico/4bit-mask.ico", Icon(IconDib(16, 4), 16, 4));
    write("ico/32bit-alpha.ico", Icon(IconDib(8, 32), 8, 32));
    std::vector<std::uint8_t> rgba(8 * 8 * 4, 0x80);
    write("ico/png.ico", Icon(PngFile(8, 8, rgba), 8, 32));

    // Sized for four samples a pixel, the most any kind reads: CMYK takes all 256 * 4, while RGB
    // and grey read only the front 3 or 1 per pixel.
    std::vector<std::uint8_t> rgb(16 * 16 * 4);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    write("jpeg/baseline.jpg", JpegFile(16, 16, TJpegKind::Rgb, rgb, 80));
    write("jpeg/progressive.jpg", JpegFile(16, 16, TJpegKind::Progressive, rgb, 80));
    write("jpeg/grey.jpg", JpegFile(16, 16, TJpegKind::Grey, rgb, 80));
    write("jpeg/cmyk.jpg", JpegFile(16, 16, TJpegKind::AdobeCmyk, rgb, 80));
    return 0;
}
