// Windows metafiles: checked record by record here, then played and drawn by the converter program.
#include "media/ConverterRun.h"
#include "media/MetafileRecords.h"
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <cstdlib>
#include <string>

namespace ovalon {
using picture_detail::Wmf;
namespace {

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableSize = 22, HeaderSize = 18;

std::uint16_t Word(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::int16_t ShortInt(const std::uint8_t* p) {
    return std::int16_t(Word(p));
}
std::uint32_t DoubleWord(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Words of parameters in front of the device-independent bitmap of the records that carry one.
int WordsBeforeBitmap(std::uint16_t function) {
    switch (function) {
    case 0x0940:
        return 8;   // META_DIBBITBLT
    case 0x0B41:
        return 10;   // META_DIBSTRETCHBLT
    case 0x0F43:
        return 11;   // META_STRETCHDIB
    case 0x0D33:
        return 9;   // META_SETDIBTODEV
    default:
        return -1;
    }
}

// A bitmap inside a record must be one our own reader accepts: libwmf's reader spins for
// minutes on some damaged headers.
void CheckEmbeddedBitmap(const TPictureInput& input, const std::uint8_t* record, std::size_t bytes,
                         std::uint16_t function) {
    const int before = WordsBeforeBitmap(function);
    // The high byte of the function is the parameter count of the form without a bitmap.
    if (before < 0 || bytes / 2 <= std::size_t(function >> 8) + 3) return;
    const std::size_t start = 6 + std::size_t(before) * 2;
    if (start >= bytes) picture_detail::Fail(input, Wmf, "a bitmap record is truncated");
    picture_detail::DecodeDib(input, Wmf, record + start, bytes - start, 0, false);
}

// The header must be sound and the records must stay inside the file, none larger than the
// header's largest record, up to the end record.
}   // namespace

namespace picture_detail {

TWmfLayout CheckWmfRecords(const TPictureInput& input) {
    TWmfLayout layout;
    const std::uint8_t* data = input.Data;
    std::size_t offset = 0;
    if (input.Size >= 4 && DoubleWord(data) == PlaceableKey) {
        if (input.Size < PlaceableSize) picture_detail::Fail(input, Wmf, "the placeable header is truncated");
        const int left = ShortInt(data + 6), top = ShortInt(data + 8), right = ShortInt(data + 10),
                  bottom = ShortInt(data + 12), inch = Word(data + 14);
        layout.Placeable = true;
        if (inch > 0) {
            layout.WidthInches = double(std::abs(right - left)) / inch;
            layout.HeightInches = double(std::abs(bottom - top)) / inch;
        }
        offset = PlaceableSize;
    }
    if (input.Size - offset < HeaderSize)
        picture_detail::Fail(input, Wmf, "the file does not start with a metafile header");
    const std::uint8_t* header = data + offset;
    const std::uint16_t type = Word(header), words = Word(header + 2);
    if ((type != 1 && type != 2) || words != 9)
        picture_detail::Fail(input, Wmf, "the file does not start with a metafile header");
    const std::uint32_t maxRecord = DoubleWord(header + 12);
    offset += HeaderSize;
    while (true) {
        if (input.Size - offset < 6) picture_detail::Fail(input, Wmf, "the metafile is truncated");
        const std::uint32_t size = DoubleWord(data + offset);   // in 16-bit words
        const std::uint16_t function = Word(data + offset + 4);
        if (size < 3 || size > (input.Size - offset) / 2)
            picture_detail::Fail(input, Wmf, "a record has a bad size");
        if (size > maxRecord) picture_detail::Fail(input, Wmf, "a record is larger than the header allows");
        CheckEmbeddedBitmap(input, data + offset, std::size_t(size) * 2, function);
        offset += std::size_t(size) * 2;
        if (function == 0) break;
    }
    layout.Length = offset;
    return layout;
}

}   // namespace picture_detail

TPictureImage ReadWmf(const TPictureInput& input) {
    picture_detail::CheckWmfRecords(input);
    return picture_detail::RunMetafileConverter(input, Wmf, "wmf");
}

}   // namespace ovalon
