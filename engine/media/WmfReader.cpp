// Windows metafiles: checked record by record, played to SVG by libwmf, drawn by Qt.
#include "media/PictureReaders.h"

#include "media/MetafileText.h"

#include "values/Exception.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// libwmf's headers define short macro names; they come last and only into this file.
#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>

namespace ovalon {
namespace {

constexpr const char* Wmf = "WMF";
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

struct TWmfLayout {
    bool Placeable = false;
    double WidthInches = 0, HeightInches = 0;
    std::size_t Length = 0;   // bytes up to and including the end record
};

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
TWmfLayout CheckRecords(const TPictureInput& input) {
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

// libwmf allocates through us so that one picture cannot take more than this.
constexpr std::size_t MaxWmfMemory = std::size_t(256) << 20;

struct TAllocator {
    std::size_t InUse = 0;
};

constexpr std::size_t BlockHeader = 16;   // keeps the caller's memory 16-byte aligned

void* Allocate(void* context, std::size_t size) {
    auto* allocator = static_cast<TAllocator*>(context);
    if (size > MaxWmfMemory - allocator->InUse) return nullptr;
    auto* block = static_cast<std::uint8_t*>(std::malloc(size + BlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    allocator->InUse += size;
    return block + BlockHeader;
}

void Release(void* context, void* memory) {
    if (!memory) return;
    auto* block = static_cast<std::uint8_t*>(memory) - BlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<TAllocator*>(context)->InUse -= size;
    std::free(block);
}

void* Reallocate(void* context, void* memory, std::size_t size) {
    if (!memory) return Allocate(context, size);
    auto* allocator = static_cast<TAllocator*>(context);
    auto* block = static_cast<std::uint8_t*>(memory) - BlockHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > MaxWmfMemory - allocator->InUse) return nullptr;
    auto* grown = static_cast<std::uint8_t*>(std::realloc(block, size + BlockHeader));
    if (!grown) return nullptr;
    std::memcpy(grown, &size, sizeof size);
    allocator->InUse = allocator->InUse - old + size;
    return grown + BlockHeader;
}

// Owns one libwmf player and destroys it on every way out.
class TWmfPlayer {
public:
    explicit TWmfPlayer(TAllocator& allocator) {
        wmfAPI_Options options;
        std::memset(&options, 0, sizeof options);
        options.context = &allocator;
        options.malloc = Allocate;
        options.realloc = Reallocate;
        options.free = Release;
        options.function = wmf_svg_function;
        const unsigned long flags =
            WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&FApi, flags, &options) != wmf_E_None) {
            if (FApi) wmf_api_destroy(FApi);
            FApi = nullptr;
        }
    }
    ~TWmfPlayer() {
        if (FApi) wmf_api_destroy(FApi);
    }
    TWmfPlayer(const TWmfPlayer&) = delete;
    TWmfPlayer& operator=(const TWmfPlayer&) = delete;

    wmfAPI* Api() const { return FApi; }

private:
    wmfAPI* FApi = nullptr;
};

// libwmf's SVG device writes the bytes of a text record into the SVG as they are. Each text goes
// through here instead: its bytes are decoded by its font's character set and kept as escaped
// UTF-8, and the device writes a marker (\x01 index \x02) that ReplaceTextMarkers swaps back.
struct TTextHook {
    void (*DeviceDrawText)(wmfAPI*, wmfDrawText_t*) = nullptr;
    std::vector<std::string> Texts;
};

TTextHook* ActiveTextHook = nullptr;   // the child plays one file

void DrawText(wmfAPI* api, wmfDrawText_t* text) {
    TTextHook& hook = *ActiveTextHook;
    const wmfFont* font = text->dc ? text->dc->font : nullptr;
    const char* face = font && font->lfFaceName ? font->lfFaceName : "";
    hook.Texts.push_back(
        picture_detail::MetafileTextToXml(text->str ? text->str : "", font ? font->lfCharSet : 0, face));
    std::string marker = "\x01" + std::to_string(hook.Texts.size() - 1) + "\x02";
    char* const bytes = text->str;
    text->str = marker.data();
    hook.DeviceDrawText(api, text);
    text->str = bytes;
}

std::string ReplaceTextMarkers(const std::string& svg, const std::vector<std::string>& texts) {
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t start = svg.find('\x01', at);
        if (start == std::string::npos) break;
        const std::size_t end = svg.find('\x02', start);
        if (end == std::string::npos) break;
        out.append(svg, at, start - at);
        const std::size_t index = std::strtoul(svg.c_str() + start + 1, nullptr, 10);
        if (index < texts.size()) out += texts[index];
        at = end + 1;
    }
    out.append(svg, at, std::string::npos);
    return out;
}

// Plays the checked file with libwmf's SVG device (in the child process).
bool PlayToSvg(const TPictureInput& input, const TWmfLayout& layout, std::string& output, double& bw,
               double& bh, std::string& problem) {
    TAllocator allocator;
    TWmfPlayer player(allocator);
    wmfAPI* api = player.Api();
    if (!api) {
        problem = "the metafile player cannot start";
        return false;
    }
    TTextHook hook;
    auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
    hook.DeviceDrawText = functions->draw_text;
    functions->draw_text = DrawText;
    ActiveTextHook = &hook;
    std::string bytes(reinterpret_cast<const char*>(input.Data), layout.Length);
    wmfD_Rect bbox{};
    wmf_error_t error = wmf_mem_open(api, reinterpret_cast<unsigned char*>(bytes.data()), long(bytes.size()));
    if (error == wmf_E_None) error = wmf_scan(api, 0, &bbox);
    bw = double(bbox.BR.x) - bbox.TL.x;
    bh = double(bbox.BR.y) - bbox.TL.y;
    if (error == wmf_E_None && !(std::isfinite(bw) && std::isfinite(bh) && bw >= 0 && bh >= 0)) {
        problem = "the metafile has no drawable extent";
        return false;
    }
    std::string svg;
    wmf_svg_t* device = error == wmf_E_None ? WMF_SVG_GetData(api) : nullptr;
    if (device) {
        // The SVG's own size only sets its coordinate scale; it is drawn at the picture's size.
        device->out = wmf_stream_create(api, nullptr);
        device->Description = nullptr;
        device->bbox = bbox;
        device->width = unsigned(std::clamp(bw, 1.0, double(MaxPictureSide)));
        device->height = unsigned(std::clamp(bh, 1.0, double(MaxPictureSide)));
        device->flags |= WMF_SVG_INLINE_IMAGES;
        error = device->out ? wmf_play(api, 0, &bbox) : wmf_E_InsMem;
        char* text = nullptr;
        unsigned long textLength = 0;
        if (device->out) wmf_stream_destroy(api, device->out, &text, &textLength);
        device->out = nullptr;
        if (error == wmf_E_None && text) svg.assign(text, textLength);
        if (text) wmf_free(api, text);
    }
    wmf_mem_close(api);
    if (error != wmf_E_None || svg.empty()) {
        problem =
            error == wmf_E_InsMem ? "the metafile needs too much memory" : "the metafile cannot be played";
        return false;
    }
    output = ReplaceTextMarkers(svg, hook.Texts);
    // Symbol text now holds Unicode Greek letters and signs, which this system's Symbol font does
    // not map: a serif face draws them.
    for (std::size_t at = 0; (at = output.find("font-family:Symbol;", at)) != std::string::npos;)
        output.replace(at, 19, "font-family:serif;");
    return true;
}

// libwmf's SVG device places each bitmap twice: by x, y, width and height, and again by a
// transform meant for the bitmap at its own size, which moves it off the picture; and it breaks
// the base64 text of the inline PNG into lines, which Qt does not read. The transform goes and
// the lines are joined.
std::string RepairImages(std::string svg) {
    std::size_t at = 0;
    while ((at = svg.find("<image", at)) != std::string::npos) {
        std::size_t end = svg.find("/>", at);
        if (end == std::string::npos) break;
        const std::size_t transform = svg.find("transform=\"", at);
        if (transform != std::string::npos && transform < end) {
            const std::size_t close = svg.find('"', transform + 11);
            if (close != std::string::npos && close < end) {
                svg.erase(transform, close + 1 - transform);
                end -= close + 1 - transform;
            }
        }
        const std::size_t data = svg.find("data:", at);
        if (data != std::string::npos && data < end) {
            const std::size_t close = svg.find('"', data);
            if (close != std::string::npos && close < end) {
                const auto first = svg.begin() + std::ptrdiff_t(data),
                           last = svg.begin() + std::ptrdiff_t(close);
                const auto kept = std::remove_if(
                    first, last, [](char c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; });
                svg.erase(kept, last);
            }
        }
        at += 6;
    }
    return svg;
}

}   // namespace

TPictureImage ReadWmf(const TPictureInput& input) {
    const TWmfLayout layout = CheckRecords(input);

    // libwmf is old and fragile on damaged files: it plays the file in the child process that
    // also draws the SVG.
    return picture_detail::DrawMetafile(
        input, Wmf, [&](picture_detail::TMetafileDrawing& drawing, std::string& problem) {
            double bw = 0, bh = 0;
            std::string svg;
            if (!PlayToSvg(input, layout, svg, bw, bh, problem)) return false;
            drawing.Svg = RepairImages(std::move(svg));
            picture_detail::MetafilePixelSize(layout.WidthInches, layout.HeightInches, bh > 0 ? bw / bh : 1.0,
                                              drawing.Width, drawing.Height);
            return true;
        });
}

}   // namespace ovalon
