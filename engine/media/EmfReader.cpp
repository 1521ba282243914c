// Enhanced metafiles: checked record by record, converted to SVG by libemf2svg, drawn by Qt.
#include "media/PictureReaders.h"

#include "media/IsolatedRun.h"

#include "values/Exception.h"

#include <emf2svg.h>

#include <cstdlib>
#include <cstring>

// libemf2svg calls FcFini() after looking up glyph-index text in fonts. That tears down the
// fontconfig state that Qt and the text renderer hold, and fontconfig aborts the process while
// its caches are in use. This definition takes the place of fontconfig's for every caller in the
// program (it lives here so that every program that reads EMF links it); fontconfig's state then
// simply lives until the process ends.
extern "C" void FcFini(void) {}

namespace ovalon {
namespace {

constexpr const char* Emf = "EMF";
constexpr std::uint32_t EmrHeader = 1, EmrEof = 14;
constexpr std::uint32_t EmfSignature = 0x464D4520;   // " EMF"

std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
    return std::int32_t(U32(p));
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

struct TEmfLayout {
    std::size_t Length = 0;   // bytes up to and including EMR_EOF
    bool DropPixelFormat = false;   // the header's pixel format lies outside the header
};

// The record chain must start with the header, stay inside the file and end with EMR_EOF, and the
// records whose contents the converter follows by offset must be whole. The header's optional
// pixel format is dropped when it points outside the header: nothing is drawn from it.
TEmfLayout CheckRecords(const TPictureInput& input) {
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

}   // namespace

TPictureImage ReadEmf(const TPictureInput& input) {
    const TEmfLayout layout = CheckRecords(input);
    const std::uint8_t* h = input.Data;

    // rclFrame in hundredths of a millimetre is the picture's size; rclBounds (device pixels)
    // gives at least the aspect when the frame is empty.
    const double frameW = double(I32(h + 32)) - I32(h + 24), frameH = double(I32(h + 36)) - I32(h + 28);
    const double boundsW = double(I32(h + 16)) - I32(h + 8), boundsH = double(I32(h + 20)) - I32(h + 12);
    const double aspect = boundsH > 0 ? boundsW / boundsH : 1.0;
    int width = 0, height = 0;
    picture_detail::MetafilePixelSize(frameW / 2540.0, frameH / 2540.0, aspect, width, height);
    picture_detail::CheckSize(input, Emf, width, height);

    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = width;
    options.imgHeight = height;

    // libemf2svg tears down fontconfig (which Qt and our text renderer use) for some text, and is
    // fragile on damaged files: it runs in a child process.
    const picture_detail::TIsolatedResult converted =
        picture_detail::RunIsolated([&](std::string& svg, std::string& problem) {
            std::string bytes(reinterpret_cast<const char*>(input.Data), layout.Length);
            // The description is never drawn, and the converter reads it even when its length is 0.
            std::memset(bytes.data() + 60, 0, 8);
            if (layout.DropPixelFormat) std::memset(bytes.data() + 88, 0, 8);
            char* out = nullptr;
            std::size_t outLength = 0;
            const int ok = emf2svg(bytes.data(), bytes.size(), &out, &outLength, &options);
            if (out) svg.assign(out, outLength);
            std::free(out);
            problem = "the metafile cannot be converted";
            return ok && !svg.empty();
        });
    if (!converted.Ok) picture_detail::Fail(input, Emf, converted.Problem);
    const std::string& svg = converted.Output;
    return picture_detail::RenderSvg(input, Emf, svg, width, height);
}

}   // namespace ovalon
