// Windows metafiles played to SVG by libwmf.
#include "converter/MetafileDrawing.h"

#include "media/MetafileRecords.h"
#include "converter/MetafileText.h"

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

namespace ovalon::picture_detail {
namespace {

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

TTextHook* ActiveTextHook = nullptr;   // the converter plays one file

void DrawText(wmfAPI* api, wmfDrawText_t* text) {
    TTextHook& hook = *ActiveTextHook;
    const wmfFont* font = text->dc ? text->dc->font : nullptr;
    const char* face = font && font->lfFaceName ? font->lfFaceName : "";
    hook.Texts.push_back(
        MetafileTextToXml(text->str ? text->str : "", font ? font->lfCharSet : 0, face));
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

// Plays the checked file with libwmf's SVG device.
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

bool ConvertWmf(const TPictureInput& input, TMetafileDrawing& drawing, std::string& problem) {
    const TWmfLayout layout = CheckWmfRecords(input);
    double bw = 0, bh = 0;
    std::string svg;
    if (!PlayToSvg(input, layout, svg, bw, bh, problem)) return false;
    drawing.Svg = RepairImages(std::move(svg));
    MetafilePixelSize(layout.WidthInches, layout.HeightInches, bh > 0 ? bw / bh : 1.0, drawing.Width,
                      drawing.Height);
    return true;
}

}   // namespace ovalon::picture_detail
