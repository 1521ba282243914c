// Windows icons: the largest image of the file, stored as a bitmap or as PNG.
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ovalon {
namespace {

constexpr const char* Ico = "ICO";

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint32_t U32BigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

TPictureImage ReadPng(const TPictureInput& input, const std::uint8_t* data, std::size_t size) {
    // The size from the header chunk is checked before Qt allocates anything.
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || std::memcmp(data, signature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0)
        picture_detail::Fail(input, Ico, "the PNG image has no header");
    picture_detail::CheckSize(input, Ico, U32BigEndian(data + 16), U32BigEndian(data + 20));
    if (size > std::size_t(INT_MAX)) picture_detail::Fail(input, Ico, "the PNG image is too large");

    QImage png = QImage::fromData(data, int(size), "PNG");
    if (png.isNull()) picture_detail::Fail(input, Ico, "the PNG image cannot be decoded");
    png.convertTo(QImage::Format_RGBA8888);
    TPictureImage image;
    image.Width = png.width();
    image.Height = png.height();
    image.Rgba.resize(std::size_t(image.Width) * image.Height * 4);
    for (int y = 0; y < image.Height; ++y)
        std::memcpy(image.Rgba.data() + std::size_t(y) * image.Width * 4, png.constScanLine(y),
                    std::size_t(image.Width) * 4);
    picture_detail::UpdateHasAlpha(image);
    return image;
}

// The checks of the icon header and directory, for a file of `fileSize` bytes of which `input` holds the
// first: the entry of the largest image, or none when the directory reaches beyond the bytes at hand.
const std::uint8_t* LargestEntry(const TPictureInput& input, std::uint64_t fileSize) {
    const std::uint8_t* data = input.Data;
    if (input.Size < 6) picture_detail::Fail(input, Ico, "the icon header is truncated");
    const std::uint16_t type = U16(data + 2);
    if (U16(data) != 0 || (type != 1 && type != 2))
        picture_detail::Fail(input, Ico, "the file does not start with an icon header");
    const std::size_t count = U16(data + 4);
    if (count == 0) picture_detail::Fail(input, Ico, "the icon holds no image");
    if ((fileSize - 6) / 16 < count) picture_detail::Fail(input, Ico, "the icon directory is truncated");
    if ((input.Size - 6) / 16 < count) return nullptr;

    // The largest entry by its directory size; more colours win among equal sizes, then the first.
    std::size_t best = 0;
    long bestArea = -1;
    int bestBits = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 6 + 16 * i;
        const long w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        const int bits = U16(e + 6);
        if (w * h > bestArea || (w * h == bestArea && bits > bestBits)) {
            best = i;
            bestArea = w * h;
            bestBits = bits;
        }
    }
    const std::uint8_t* entry = data + 6 + 16 * best;
    const std::uint64_t length = U32(entry + 8), offset = U32(entry + 12);
    if (offset > fileSize || length > fileSize - offset)
        picture_detail::Fail(input, Ico, "the icon image lies outside the file");
    return entry;
}

}   // namespace

TPictureImage ReadIco(const TPictureInput& input) {
    const std::uint8_t* entry = LargestEntry(input, input.Size);
    const std::size_t length = U32(entry + 8), offset = U32(entry + 12);
    const std::uint8_t* image = input.Data + offset;
    if (length >= 8 && image[0] == 0x89 && std::memcmp(image + 1, "PNG", 3) == 0)
        return ReadPng(input, image, length);
    return picture_detail::DecodeDib(input, Ico, image, length, 0, true);
}

void CheckIcoHeader(const TPictureInput& head, std::uint64_t fileSize) {
    if (head.Size < 6 && fileSize > head.Size) return;
    LargestEntry(head, std::max<std::uint64_t>(fileSize, head.Size));
}

}   // namespace ovalon
