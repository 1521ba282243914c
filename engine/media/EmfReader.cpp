// Enhanced metafiles: checked record by record here, then converted and drawn by the converter program.
#include "media/ConverterRun.h"
#include "media/MetafileRecords.h"
#include "media/PictureReaders.h"

#include "values/Exception.h"

namespace ovalon {
using picture_detail::Emf;
namespace {

constexpr std::uint32_t EmrHeader = 1, EmrEof = 14;
constexpr std::uint32_t EmfSignature = 0x464D4520;   // " EMF"

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Text records carry their string and spacing at offsets of their own; both must lie inside.
bool TextRecordIsWhole(const std::uint8_t* record, std::uint32_t size, bool wide) {
    constexpr std::uint32_t NoRectangle = 0x100, VerticalSpacing = 0x2000;
    if (size < 60) return false;
    const std::uint64_t chars = U32(record + 44), offString = U32(record + 48), options = U32(record + 52);
    const std::uint32_t dxAt = (options & NoRectangle) ? 56 : 72;
    if (size < dxAt + 4) return false;
    const std::uint64_t offDx = U32(record + dxAt);
    if (chars > 0 && offString + chars * (wide ? 2 : 1) > size) return false;
    if (chars > 0 && offDx != 0 && offDx + chars * ((options & VerticalSpacing) ? 8 : 4) > size) return false;
    return true;
}

}   // namespace

namespace picture_detail {

// The record chain must start with the header, stay inside the file and end with EMR_EOF, and the
// records whose contents the converter follows by offset must be whole. The header's optional
// pixel format is dropped when it points outside the header: nothing is drawn from it.
TEmfLayout CheckEmfRecords(const TPictureInput& input) {
    constexpr std::uint32_t EmrExtCreateFontIndirectW = 82, EmrExtTextOutA = 83, EmrExtTextOutW = 84;
    const std::uint8_t* data = input.Data;
    if (input.Size < 88 || U32(data) != EmrHeader || U32(data + 40) != EmfSignature)
        picture_detail::Fail(input, Emf, "the file does not start with an enhanced metafile header");
    TEmfLayout layout;
    std::size_t offset = 0;
    while (true) {
        if (input.Size - offset < 8) picture_detail::Fail(input, Emf, "the metafile is truncated");
        const std::uint8_t* record = data + offset;
        const std::uint32_t type = U32(record), size = U32(record + 4);
        if (size < 8 || size % 4 != 0 || size > input.Size - offset)
            picture_detail::Fail(input, Emf, "a record has a bad size");
        if (offset == 0) {
            if (size < 88) picture_detail::Fail(input, Emf, "the header record is too short");
            if (size >= 100) {
                const std::uint64_t bytes = U32(record + 88), formatAt = U32(record + 92);
                layout.DropPixelFormat = bytes != 0 && (formatAt < 88 || formatAt + bytes > size);
            }
        } else if ((type == EmrExtTextOutA || type == EmrExtTextOutW) &&
                   !TextRecordIsWhole(record, size, type == EmrExtTextOutW)) {
            picture_detail::Fail(input, Emf, "a text record is damaged");
        } else if (type == EmrExtCreateFontIndirectW && size < 104) {
            picture_detail::Fail(input, Emf, "a font record is damaged");
        }
        offset += size;
        if (type == EmrEof) {
            layout.Length = offset;
            return layout;
        }
    }
}

}   // namespace picture_detail

TPictureImage ReadEmf(const TPictureInput& input) {
    picture_detail::CheckEmfRecords(input);
    return picture_detail::RunMetafileConverter(input, Emf, "emf");
}

}   // namespace ovalon
