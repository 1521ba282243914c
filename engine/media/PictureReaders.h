#pragma once
// The format readers behind LoadPicture, on bytes in memory (also the fuzz targets' entry points).
#include "media/PictureLoader.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovalon {

// What a reader may allocate. Sides are refused above MaxSide and images above MaxPixels before
// any pixel buffer exists; fuzzing lowers MaxPixels to keep each input quick.
struct TPictureLimits {
    int MaxSide = MaxPictureSide;
    std::int64_t MaxPixels = std::int64_t(MaxPictureSide) * MaxPictureSide;
};

struct TPictureInput {
    const std::uint8_t* Data = nullptr;
    std::size_t Size = 0;
    std::string Name;   // file name, used in messages
    TPictureLimits Limits;
};

TPictureImage ReadBmp(const TPictureInput& input);
TPictureImage ReadIco(const TPictureInput& input);
TPictureImage ReadJpeg(const TPictureInput& input);
TPictureImage ReadWmf(const TPictureInput& input);
TPictureImage ReadEmf(const TPictureInput& input);

// Judge a file by its first bytes (`head`, of a file of `fileSize` bytes) before the rest is read, so
// that a huge file whose header its reader refuses is refused without reading it: each fails as its
// reader would on the whole file, with its message, and returns when the header is sound or reaches
// beyond `head` (any number of bytes).
// What only the picture data can show (truncation, compressed data that cannot fill the picture) is
// left to the reader. A head of PictureHeadBytes holds every header these readers judge.
inline constexpr std::size_t PictureHeadBytes = 64 * 1024;
void CheckBmpHeader(const TPictureInput& head, std::uint64_t fileSize);
void CheckIcoHeader(const TPictureInput& head, std::uint64_t fileSize);
void CheckJpegHeader(const TPictureInput& head, std::uint64_t fileSize);

// Shared by the readers.
namespace picture_detail {

// "Invalid <format> picture <file>: <problem>"
[[noreturn]] void Fail(const TPictureInput& input, const char* format, const std::string& problem);

// Refuses a size that is empty or beyond the limits (the message names the format and file).
void CheckSize(const TPictureInput& input, const char* format, std::int64_t width, std::int64_t height);

// Sets HasAlpha from the pixels: true when any alpha byte is below 255.
void UpdateHasAlpha(TPictureImage& image);

// A device-independent bitmap (header, masks, palette, pixels) as found in BMP files after the
// file header and in icon entries. `pixelOffset` is where the pixels start, counted from the DIB's
// first byte; 0 means right after the palette. An icon's DIB is twice as high as the picture and
// ends in the 1-bit transparency mask.
TPictureImage DecodeDib(const TPictureInput& input, const char* format, const std::uint8_t* dib,
                        std::size_t dibSize, std::size_t pixelOffset, bool iconImage);

// Pixel size of a metafile at the screen's 96 dots per inch from its size in inches; when the file
// gives no usable size, the default side on the longer edge with the given aspect. The longer side
// is then brought down to MaxMetafileSide, keeping the aspect.
void MetafilePixelSize(double widthInches, double heightInches, double aspect, int& width, int& height);

}   // namespace picture_detail
}   // namespace ovalon
