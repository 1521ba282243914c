// Windows bitmaps: the device-independent bitmap shared by BMP files and icons, and the BMP file.
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace ovalon {
namespace picture_detail {
namespace {

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
    return std::int32_t(U32(p));
}

// How many pixels RLE codes may claim. A two-byte code paints at most 255 pixels, but line ends, moves
// and an early end of the bitmap paint none and leave the rest of the picture black, so what the codes
// can reach is no bound at all. Up to 4096 x 4096 pixels a picture may claim any size (blank pictures,
// sparse ones drawn with moves, pictures that end early read as they are); a larger one needs a byte
// of codes, up to its end, for every 64 pixels: half of what runs of 255 reach, far more than anything
// but single-colour pictures compress to. So data under 1 MB never claims more than 64 M pixels (256 MB).
constexpr std::uint64_t RleFreePixels = std::uint64_t(4096) * 4096;
constexpr std::uint64_t RlePixelsPerCodeByte = 64;

// Opaque black, the colour of the pixels compressed data skips.
void FillBlack(TPictureImage& image) {
    const std::size_t rowBytes = std::size_t(image.Width) * 4;
    std::vector<std::uint8_t> row(rowBytes);
    for (std::size_t i = 3; i < rowBytes; i += 4) row[i] = 255;
    image.Rgba.clear();
    image.Rgba.reserve(rowBytes * std::size_t(image.Height));
    for (int y = 0; y < image.Height; ++y) image.Rgba.insert(image.Rgba.end(), row.begin(), row.end());
}

enum : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

// One channel of a bit-field pixel, scaled to 0..255.
struct TChannel {
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint32_t Max = 0;

    explicit TChannel(std::uint32_t mask = 0) : Mask(mask) {
        if (!mask) return;
        while (!((mask >> Shift) & 1u)) ++Shift;
        Max = mask >> Shift;
    }
    std::uint8_t Get(std::uint32_t pixel, std::uint8_t none) const {
        if (!Mask) return none;
        const std::uint64_t v = (pixel & Mask) >> Shift;
        return std::uint8_t((v * 255 + Max / 2) / Max);
    }
};

struct TDibHeader {
    std::uint32_t HeaderSize = 0;
    std::int64_t Width = 0, Height = 0;   // Height as stored: negative is top-down
    int BitCount = 0;
    std::uint32_t Compression = BiRgb;
    std::uint32_t ColorsUsed = 0;
    std::uint32_t Masks[4] = {0, 0, 0, 0};   // red, green, blue, alpha
    bool Core = false;   // 12-byte header: 3-byte palette entries
};

class TDibDecoder {
public:
    // `size` bytes of the DIB are at hand; `fullSize` is how long it is in its file (more when only the
    // file's first bytes have been read).
    TDibDecoder(const TPictureInput& input, const char* format, const std::uint8_t* dib, std::size_t size,
                std::size_t fullSize)
        : FInput(input), FFormat(format), FDib(dib), FSize(size), FFullSize(fullSize) {}

    TPictureImage Decode(std::size_t pixelOffset, bool iconImage);
    // Everything that is judged before the pixels: header, sizes, colour table, and whether the rows
    // fit in the file. Returns where the pixels start.
    std::size_t CheckHeader(std::size_t pixelOffset, bool iconImage);

private:
    [[noreturn]] void Fail(const std::string& problem) const {
        picture_detail::Fail(FInput, FFormat, problem);
    }
    void ReadHeader();
    std::size_t ReadPalette();   // returns the offset just after the palette
    // Appends the rows, top first, to the image's empty pixels; returns whether any alpha is below 255.
    bool DecodeRows(TPictureImage& image, std::size_t offset, int height) const;
    // Walks the RLE codes from `offset` as the picture's rows take them, handing runs (x, y, count,
    // value) and stored pixels (x, y, count, first byte) to the callbacks, clipped to the width. Returns
    // where the codes end (after the end of bitmap, or the code that left the last row), or SIZE_MAX
    // when the data ends first.
    template <class Run, class Stored>
    std::size_t WalkRle(std::size_t offset, int width, int height, Run run, Stored stored) const;
    void DecodeRle(TPictureImage& image, std::size_t offset, int height) const;
    // Row y of the stored bitmap (0 = first stored row) as an image row index.
    int ImageRow(int storedRow, int height) const { return FTopDown ? storedRow : height - 1 - storedRow; }

    const TPictureInput& FInput;
    const char* FFormat;
    const std::uint8_t* FDib;
    std::size_t FSize;
    std::size_t FFullSize;
    TDibHeader FHeader;
    bool FTopDown = false;
    bool FIcon = false;
    int FWidth = 0, FRows = 0;   // the picture's size, once the header is judged
    std::size_t FMasksEnd = 0;
    std::vector<std::array<std::uint8_t, 4>> FPalette;   // R G B A
};

void TDibDecoder::ReadHeader() {
    if (FSize < 4) Fail("the bitmap header is truncated");
    TDibHeader& h = FHeader;
    h.HeaderSize = U32(FDib);
    if (h.HeaderSize == 12) {
        if (FSize < 12) Fail("the bitmap header is truncated");
        h.Core = true;
        h.Width = U16(FDib + 4);
        h.Height = U16(FDib + 6);
        h.BitCount = U16(FDib + 10);
        FMasksEnd = 12;
        return;
    }
    if (h.HeaderSize < 40 || h.HeaderSize > 4096)
        Fail(Format("the bitmap header size %u is not supported", h.HeaderSize));
    if (FSize < h.HeaderSize) Fail("the bitmap header is truncated");
    h.Width = I32(FDib + 4);
    h.Height = I32(FDib + 8);
    h.BitCount = U16(FDib + 14);
    h.Compression = U32(FDib + 16);
    h.ColorsUsed = U32(FDib + 32);
    FMasksEnd = h.HeaderSize;
    if (h.HeaderSize == 64 && h.Compression > BiRle4)
        Fail(Format("the compression %u of OS/2 bitmaps is not supported", h.Compression));
    if (h.Compression == BiBitfields || h.Compression == BiAlphaBitfields) {
        const int count = h.Compression == BiBitfields ? 3 : 4;
        if (h.HeaderSize >= 52 && h.HeaderSize != 64) {
            const int inHeader = h.HeaderSize >= 56 ? 4 : 3;
            for (int i = 0; i < inHeader; ++i) h.Masks[i] = U32(FDib + 40 + 4 * i);
        } else {
            if (FSize < std::size_t(40 + 4 * count)) Fail("the bitmap colour masks are truncated");
            for (int i = 0; i < count; ++i) h.Masks[i] = U32(FDib + 40 + 4 * i);
            FMasksEnd = std::max<std::size_t>(FMasksEnd, 40 + 4 * count);
        }
    }
}

std::size_t TDibDecoder::ReadPalette() {
    const TDibHeader& h = FHeader;
    const std::size_t entrySize = h.Core ? 3 : 4;
    std::size_t stored = 0;   // entries in the file
    if (h.BitCount <= 8) {
        const std::uint32_t full = 1u << h.BitCount;
        stored = (h.ColorsUsed == 0 || h.ColorsUsed > full) ? full : h.ColorsUsed;
    } else if (!h.Core) {
        stored = h.ColorsUsed;   // an optional table that pixels do not use
    }
    if (stored > (FFullSize - FMasksEnd) / entrySize) Fail("the bitmap colour table is truncated");
    // (Judging a header from the file's first bytes needs no colours, which may lie beyond them.)
    if (h.BitCount <= 8 && stored <= (FSize - FMasksEnd) / entrySize) {
        FPalette.resize(stored);
        for (std::size_t i = 0; i < stored; ++i) {
            const std::uint8_t* e = FDib + FMasksEnd + i * entrySize;
            FPalette[i] = {e[2], e[1], e[0], 255};
        }
    }
    return FMasksEnd + stored * entrySize;
}

std::size_t TDibDecoder::CheckHeader(std::size_t pixelOffset, bool iconImage) {
    FIcon = iconImage;
    ReadHeader();
    TDibHeader& h = FHeader;
    switch (h.BitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        Fail(Format("the bit depth %d is not supported", h.BitCount));
    }
    switch (h.Compression) {
    case BiRgb:
        break;
    case BiRle8:
        if (h.BitCount != 8) Fail("RLE8 compression needs 8 bits per pixel");
        break;
    case BiRle4:
        if (h.BitCount != 4) Fail("RLE4 compression needs 4 bits per pixel");
        break;
    case BiBitfields:
    case BiAlphaBitfields:
        if (h.BitCount != 16 && h.BitCount != 32) Fail("bit-field pixels need 16 or 32 bits per pixel");
        break;
    default:
        Fail(Format("the compression %u is not supported", h.Compression));
    }

    FTopDown = h.Height < 0;
    std::int64_t height = FTopDown ? -h.Height : h.Height;
    if (iconImage) height /= 2;   // the colour bitmap above its transparency mask
    CheckSize(FInput, FFormat, h.Width, height);
    if (FTopDown && (h.Compression == BiRle8 || h.Compression == BiRle4))
        Fail("a compressed bitmap cannot be stored top-down");

    const std::size_t paletteEnd = ReadPalette();
    std::size_t offset = pixelOffset ? pixelOffset : paletteEnd;
    if (offset < FMasksEnd || offset > FFullSize)
        offset = paletteEnd;   // writers that give a wrong offset put the pixels right after the palette

    const bool rle = h.Compression == BiRle8 || h.Compression == BiRle4;
    const std::size_t stride = ((std::size_t(h.Width) * std::size_t(h.BitCount) + 31) / 32) * 4;
    // Before the image is allocated: the rows must be in the file.
    if (!rle && (FFullSize - offset) / stride < std::size_t(height)) Fail("the pixel data is truncated");
    FWidth = int(h.Width);
    FRows = int(height);
    return offset;
}

TPictureImage TDibDecoder::Decode(std::size_t pixelOffset, bool iconImage) {
    const std::size_t offset = CheckHeader(pixelOffset, iconImage);
    const TDibHeader& h = FHeader;
    const int width = FWidth, rows = FRows;
    const bool rle = h.Compression == BiRle8 || h.Compression == BiRle4;
    const std::size_t stride = ((std::size_t(width) * std::size_t(h.BitCount) + 31) / 32) * 4;
    if (rle) {
        // Before the image is allocated: the codes, up to where they end, must be able to fill it.
        const auto none = [](int, int, int, std::size_t) {};
        const std::size_t end = WalkRle(offset, width, rows, none, none);
        const std::uint64_t codeBytes = (end == SIZE_MAX ? FSize : end) - offset;
        if (std::uint64_t(width) * std::uint64_t(rows) >
            std::max(RleFreePixels, codeBytes * RlePixelsPerCodeByte))
            Fail(Format("the compressed pixel data cannot fill %dx%d pixels", width, rows));
        if (end == SIZE_MAX) Fail("the compressed pixel data is truncated");
    }
    TPictureImage image;
    image.Width = width;
    image.Height = rows;
    if (rle) {
        FillBlack(image);
        DecodeRle(image, offset, rows);
    } else {
        image.HasAlpha = DecodeRows(image, offset, rows);
    }

    if (iconImage) {
        // 32-bit icons carry their own alpha; the mask serves when it is all zero, and always below 32 bits.
        bool ownAlpha = false;
        if (h.BitCount == 32)
            for (std::size_t i = 3; i < image.Rgba.size() && !ownAlpha; i += 4) ownAlpha = image.Rgba[i] != 0;
        if (h.BitCount == 32 && !ownAlpha)
            for (std::size_t i = 3; i < image.Rgba.size(); i += 4) image.Rgba[i] = 255;
        const std::size_t maskStride = ((std::size_t(width) + 31) / 32) * 4;
        const std::size_t maskOffset = offset + stride * std::size_t(rows);
        if (!ownAlpha && maskOffset <= FSize && (FSize - maskOffset) / maskStride >= std::size_t(rows)) {
            for (int y = 0; y < rows; ++y) {
                const std::uint8_t* row = FDib + maskOffset + std::size_t(y) * maskStride;
                std::uint8_t* out = image.Rgba.data() + std::size_t(ImageRow(y, rows)) * width * 4;
                for (int x = 0; x < width; ++x)
                    if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[x * 4 + 3] = 0;
            }
        }
        UpdateHasAlpha(image);
    }
    return image;
}

bool TDibDecoder::DecodeRows(TPictureImage& image, std::size_t offset, int height) const {
    const TDibHeader& h = FHeader;
    const int width = image.Width;
    const std::size_t stride = ((std::size_t(width) * std::size_t(h.BitCount) + 31) / 32) * 4;

    TChannel red, green, blue, alpha;
    if (h.BitCount == 16 || h.BitCount == 32) {
        if (h.Compression == BiRgb) {
            if (h.BitCount == 16) {
                red = TChannel(0x7C00);
                green = TChannel(0x03E0);
                blue = TChannel(0x001F);
            } else {
                red = TChannel(0xFF0000);
                green = TChannel(0xFF00);
                blue = TChannel(0xFF);
            }
        } else {
            red = TChannel(h.Masks[0]);
            green = TChannel(h.Masks[1]);
            blue = TChannel(h.Masks[2]);
            alpha = TChannel(h.Masks[3]);
        }
    }
    const std::array<std::uint8_t, 4> black = {0, 0, 0, 255};
    const std::size_t paletteSize = FPalette.size();

    // Each row is converted in a small buffer that stays in the cache and appended to the image, so
    // the image's memory is written once, row by row, and never cleared first.
    const std::size_t rowBytes = std::size_t(width) * 4;
    std::vector<std::uint8_t> rowBuffer(rowBytes);
    image.Rgba.clear();
    image.Rgba.reserve(rowBytes * std::size_t(height));
    std::uint8_t alphaSeen = 255;   // the AND of every alpha written
    for (int y = 0; y < height; ++y) {
        const int storedRow = FTopDown ? y : height - 1 - y;
        const std::uint8_t* src = FDib + offset + std::size_t(storedRow) * stride;
        std::uint8_t* out = rowBuffer.data();
        switch (h.BitCount) {
        case 1:
        case 2:
        case 4:
        case 8: {
            const int bits = h.BitCount, perByte = 8 / bits, mask = (1 << bits) - 1;
            for (int x = 0; x < width; ++x) {
                const int shift = 8 - bits * (x % perByte + 1);
                const std::size_t index = (src[x / perByte] >> shift) & mask;
                const auto& c = index < paletteSize ? FPalette[index] : black;
                std::memcpy(out + x * 4, c.data(), 4);
            }
            break;
        }
        case 24:
            for (int x = 0; x < width; ++x, src += 3, out += 4) {
                out[0] = src[2];
                out[1] = src[1];
                out[2] = src[0];
                out[3] = 255;
            }
            break;
        case 16:
            for (int x = 0; x < width; ++x, src += 2, out += 4) {
                const std::uint32_t px = U16(src);
                out[0] = red.Get(px, 0);
                out[1] = green.Get(px, 0);
                out[2] = blue.Get(px, 0);
                out[3] = alpha.Get(px, 255);
                alphaSeen &= out[3];
            }
            break;
        case 32:
            if (h.Compression == BiRgb) {
                // The fourth byte is reserved in bitmaps; icons keep their alpha there.
                for (int x = 0; x < width; ++x, src += 4, out += 4) {
                    out[0] = src[2];
                    out[1] = src[1];
                    out[2] = src[0];
                    out[3] = FIcon ? src[3] : 255;
                    alphaSeen &= out[3];
                }
            } else {
                for (int x = 0; x < width; ++x, src += 4, out += 4) {
                    const std::uint32_t px = U32(src);
                    out[0] = red.Get(px, 0);
                    out[1] = green.Get(px, 0);
                    out[2] = blue.Get(px, 0);
                    out[3] = alpha.Get(px, 255);
                    alphaSeen &= out[3];
                }
            }
            break;
        }
        image.Rgba.insert(image.Rgba.end(), rowBuffer.begin(), rowBuffer.end());
    }
    return alphaSeen != 255;
}

template <class Run, class Stored>
std::size_t TDibDecoder::WalkRle(std::size_t offset, int width, int height, Run run, Stored stored) const {
    const bool rle4 = FHeader.Compression == BiRle4;
    std::size_t p = offset;
    int x = 0, y = 0;
    while (y < height) {
        if (FSize - p < 2) return SIZE_MAX;
        const std::uint8_t count = FDib[p], value = FDib[p + 1];
        p += 2;
        if (count > 0) {
            const int painted = std::min<int>(count, width - x);
            if (painted > 0) {
                run(x, y, painted, value);
                x += painted;
            }
            continue;
        }
        switch (value) {
        case 0:   // end of line
            x = 0;
            ++y;
            break;
        case 1:   // end of bitmap
            return p;
        case 2:   // move right and up
            if (FSize - p < 2) return SIZE_MAX;
            x = std::min(x + FDib[p], width);
            y += FDib[p + 1];
            p += 2;
            break;
        default: {   // `value` pixels stored as they are, padded to a 16-bit boundary
            const std::size_t bytes = rle4 ? (std::size_t(value) + 1) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t(1);
            if (FSize - p < padded) return SIZE_MAX;
            const int painted = std::min<int>(value, width - x);
            if (painted > 0) {
                stored(x, y, painted, p);
                x += painted;
            }
            p += padded;
            break;
        }
        }
    }
    return p;
}

void TDibDecoder::DecodeRle(TPictureImage& image, std::size_t offset, int height) const {
    const bool rle4 = FHeader.Compression == BiRle4;
    const int width = image.Width;
    const std::array<std::uint8_t, 4> black = {0, 0, 0, 255};
    auto put = [&](int x, int y, std::size_t index) {
        if (y >= height) return;
        const auto& c = index < FPalette.size() ? FPalette[index] : black;
        std::memcpy(image.Rgba.data() + (std::size_t(ImageRow(y, height)) * width + x) * 4, c.data(), 4);
    };
    const auto run = [&](int x, int y, int count, std::size_t value) {
        for (int i = 0; i < count; ++i)
            put(x + i, y, rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
    };
    const auto stored = [&](int x, int y, int count, std::size_t p) {
        for (int i = 0; i < count; ++i) {
            const std::uint8_t b = FDib[p + (rle4 ? i / 2 : i)];
            put(x + i, y, rle4 ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
    };
    if (WalkRle(offset, width, height, run, stored) == SIZE_MAX)
        Fail("the compressed pixel data is truncated");
}

}   // namespace

TPictureImage DecodeDib(const TPictureInput& input, const char* format, const std::uint8_t* dib,
                        std::size_t dibSize, std::size_t pixelOffset, bool iconImage) {
    return TDibDecoder(input, format, dib, dibSize, dibSize).Decode(pixelOffset, iconImage);
}

}   // namespace picture_detail

namespace {

constexpr std::size_t BmpFileHeaderSize = 14;

// The DIB's pixel offset from the file header, after the checks of the file header itself.
std::size_t BmpPixelOffset(const TPictureInput& input) {
    if (input.Size < 2 || input.Data[0] != 'B' || input.Data[1] != 'M')
        picture_detail::Fail(input, "BMP", "the file does not start with a bitmap header");
    if (input.Size < BmpFileHeaderSize) picture_detail::Fail(input, "BMP", "the bitmap header is truncated");
    const std::uint32_t bitsOffset = picture_detail::U32(input.Data + 10);
    return bitsOffset > BmpFileHeaderSize ? bitsOffset - BmpFileHeaderSize : 0;
}

}   // namespace

TPictureImage ReadBmp(const TPictureInput& input) {
    const std::size_t pixelOffset = BmpPixelOffset(input);
    return picture_detail::DecodeDib(input, "BMP", input.Data + BmpFileHeaderSize,
                                     input.Size - BmpFileHeaderSize, pixelOffset, false);
}

void CheckBmpHeader(const TPictureInput& head, std::uint64_t fileSize) {
    if (fileSize < head.Size) fileSize = head.Size;
    // The file header, the largest DIB header with its masks and a full colour table of 8 bits.
    constexpr std::size_t Headers = BmpFileHeaderSize + 4096 + 16 + 256 * 4;
    if (head.Size < fileSize && head.Size < Headers) return;
    const std::size_t pixelOffset = BmpPixelOffset(head);
    picture_detail::TDibDecoder(head, "BMP", head.Data + BmpFileHeaderSize, head.Size - BmpFileHeaderSize,
                                std::size_t(fileSize - BmpFileHeaderSize))
        .CheckHeader(pixelOffset, false);
}

}   // namespace ovalon
