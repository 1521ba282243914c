#pragma once
// Writers of small picture files for the reader tests, the benchmark and the fuzz seeds.
#include <cstdint>
#include <string>
#include <vector>

#include "support/Files.h"

namespace ovalon::testing {

using TBytes = std::vector<std::uint8_t>;

void PutU16(TBytes& out, unsigned value);
void PutU32(TBytes& out, std::uint32_t value);

// A BMP file: the 14-byte file header in front of a DIB made of the given parts.
TBytes BmpFile(const TBytes& dibHeader, const TBytes& palette, const TBytes& pixels);

// A 40-byte BITMAPINFOHEADER (or a longer V4/V5 header when headerSize says so, masks included).
TBytes InfoHeader(int width, int height, int bitCount, std::uint32_t compression,
                  std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40,
                  const std::uint32_t masks[4] = nullptr);

// Rows of a test pattern packed as a bottom-up (or top-down) DIB of the given depth, padded to 4 bytes.
// `pixel(x, y)` gives the stored value of one pixel (a palette index, or the packed colour).
template <class F>
TBytes PackRows(int width, int height, int bitCount, bool topDown, F pixel) {
    const std::size_t stride = ((std::size_t(width) * bitCount + 31) / 32) * 4;
    TBytes out(stride * height, 0);
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        std::uint8_t* p = out.data() + stride * row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = pixel(x, y);
            if (bitCount < 8) {
                const int perByte = 8 / bitCount, shift = 8 - bitCount * (x % perByte + 1);
                p[x / perByte] |= std::uint8_t(v << shift);
            } else {
                for (int b = 0; b < bitCount / 8; ++b) p[x * bitCount / 8 + b] = std::uint8_t(v >> (8 * b));
            }
        }
    }
    return out;
}

// A JPEG in memory from RGB (or grey, or CMYK) samples by libjpeg.
enum class TJpegKind { Rgb, Progressive, Grey, AdobeCmyk };
TBytes JpegFile(int width, int height, TJpegKind kind, const std::vector<std::uint8_t>& samples,
                int quality = 95);

// RGB samples of a photo-like pattern: gradients with some texture, so that JPEG has real work to do.
std::vector<std::uint8_t> PhotoSamples(int width, int height);

// A PNG in memory written by Qt from RGBA rows.
TBytes PngFile(int width, int height, const std::vector<std::uint8_t>& rgba);

}   // namespace ovalon::testing
