// Enhanced metafiles converted to SVG by libemf2svg.
#include "converter/MetafileDrawing.h"

#include "media/MetafileRecords.h"
#include "converter/MetafileText.h"

#include <emf2svg.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// libemf2svg calls FcFini() after looking up glyph-index text in fonts. That tears down the
// fontconfig state that Qt and the text renderer hold, and fontconfig aborts the process while
// its caches are in use. This definition takes the place of fontconfig's for every caller in the
// converter (and in whatever else links this library); fontconfig's state then simply lives until the
// process ends.
extern "C" void FcFini(void) {}

namespace ovalon::picture_detail {
namespace {


std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) {
    return std::int32_t(U32(p));
}

void PutU32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = char(value >> (8 * i));
}

std::uint16_t U16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}

// Stands for ">" in text handed to the converter, which writes text in CDATA sections: with no ">"
// of its own, a text's section ends at the first "]]>". A noncharacter, so no real text holds it.
constexpr char16_t GreaterSign = 0xFDD0;

// A UTF-16 text unit as the converter may take it: ">" becomes the stand-in, characters XML does
// not allow (and lone surrogates) U+FFFD.
void SanitizeText(std::uint8_t* text, std::size_t units) {
    for (std::size_t i = 0; i < units; ++i) {
        char16_t c = U16(text + 2 * i);
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < units && U16(text + 2 * i + 2) >= 0xDC00 && U16(text + 2 * i + 2) <= 0xDFFF) {
            ++i;
            continue;
        }
        if (c == '>')
            c = GreaterSign;
        else if (high || low || c == GreaterSign || XmlSafe(c) != c)
            c = 0xFFFD;
        text[2 * i] = std::uint8_t(c);
        text[2 * i + 1] = std::uint8_t(c >> 8);
    }
}

// An EMR_EXTTEXTOUTA record as EMR_EXTTEXTOUTW: its bytes decoded by the character set of the
// selected font, the spacing of each character the sum of its bytes' spacing.
std::string WideTextRecord(const std::uint8_t* record, std::uint32_t size, int charset,
                           const std::string& face) {
    constexpr std::uint32_t NoRectangle = 0x100, VerticalSpacing = 0x2000;
    const std::uint32_t chars = U32(record + 44), offString = U32(record + 48), options = U32(record + 52);
    const std::uint32_t dxAt = (options & NoRectangle) ? 56 : 72;
    const std::uint32_t offDx = U32(record + dxAt);
    const std::size_t dxSize = (options & VerticalSpacing) ? 8 : 4;
    const std::string_view bytes(reinterpret_cast<const char*>(record + offString), chars);
    const std::vector<TTextChar> decoded =
        DecodeMetafileText(bytes, charset, face);

    std::u16string text;
    std::vector<std::int32_t> dx;   // per UTF-16 unit: x (and y) advance
    std::size_t byte = 0;
    // The sum of a character's spacings stays within the record's 32-bit field.
    const auto field = [](std::int64_t sum) {
        return std::int32_t(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
    };
    for (const TTextChar& c : decoded) {
        std::int64_t xSum = 0, ySum = 0;
        for (std::size_t i = 0; i < c.Bytes && offDx; ++i, ++byte) {
            xSum += I32(record + offDx + byte * dxSize);
            if (dxSize == 8) ySum += I32(record + offDx + byte * dxSize + 4);
        }
        const std::int32_t x = field(xSum), y = field(ySum);
        const char32_t code = XmlSafe(c.Code);
        if (code >= 0x10000) {
            text += char16_t(0xD800 + ((code - 0x10000) >> 10));
            text += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
            dx.insert(dx.end(), {x, y, 0, 0});
        } else {
            text += char16_t(code);
            dx.insert(dx.end(), {x, y});
        }
    }
    (void)size;
    const std::size_t head = dxAt + 4, textBytes = (text.size() * 2 + 3) & ~std::size_t(3);
    std::string out(reinterpret_cast<const char*>(record), head);
    out.resize(head + textBytes, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[head + 2 * i] = char(text[i] & 0xFF);
        out[head + 2 * i + 1] = char(text[i] >> 8);
    }
    SanitizeText(reinterpret_cast<std::uint8_t*>(out.data() + head), text.size());
    if (offDx) {
        PutU32(out, dxAt, std::uint32_t(out.size()));
        for (std::size_t i = 0; i < dx.size(); i += 2) {
            out.append(4, '\0');
            PutU32(out, out.size() - 4, std::uint32_t(dx[i]));
            if (dxSize == 8) {
                out.append(4, '\0');
                PutU32(out, out.size() - 4, std::uint32_t(dx[i + 1]));
            }
        }
    }
    PutU32(out, 0, 84);   // EMR_EXTTEXTOUTW
    PutU32(out, 4, std::uint32_t(out.size()));
    PutU32(out, 44, std::uint32_t(text.size()));
    PutU32(out, 48, std::uint32_t(head));
    return out;
}

// The records as the converter gets them: the description and a pixel format outside the header
// cleared, text in UTF-16 with no character that would break the SVG, font names likewise.
std::string PrepareForConverter(const TPictureInput& input, const TEmfLayout& layout) {
    constexpr std::uint32_t EmrSelectObject = 37, EmrExtCreateFontIndirectW = 82, EmrExtTextOutA = 83,
                            EmrExtTextOutW = 84;
    constexpr std::uint32_t GlyphIndex = 0x10, StockObject = 0x80000000;
    std::string out;
    out.reserve(layout.Length + layout.Length / 2);
    struct TFont {
        int Charset = DefaultCharset;
        std::string Face;   // its ASCII letters
    };
    std::map<std::uint32_t, TFont> fonts;   // by object index
    TFont font;
    for (std::size_t offset = 0; offset < layout.Length;) {
        const std::uint8_t* record = input.Data + offset;
        const std::uint32_t type = U32(record), size = U32(record + 4);
        const std::size_t at = out.size();
        if (type == EmrExtTextOutA && !(U32(record + 52) & GlyphIndex)) {
            out += WideTextRecord(record, size, font.Charset, font.Face);
        } else {
            out.append(reinterpret_cast<const char*>(record), size);
            auto* copy = reinterpret_cast<std::uint8_t*>(out.data() + at);
            if (offset == 0) {
                // The description is never drawn, and the converter reads it even when its length is 0.
                std::memset(copy + 60, 0, 8);
                if (layout.DropPixelFormat) std::memset(copy + 88, 0, 8);
            } else if (type == EmrExtTextOutW && !(U32(record + 52) & GlyphIndex)) {
                SanitizeText(copy + U32(record + 48), U32(record + 44));
            } else if (type == EmrExtCreateFontIndirectW) {
                TFont& created = fonts[U32(record + 8)];
                created = {record[12 + 23], {}};
                std::uint8_t* face = copy + 12 + 28;
                for (int i = 0; i < 32 && U16(face + 2 * i) != 0; ++i) {
                    const char16_t c = U16(face + 2 * i);
                    if (c < 0x80) created.Face += char(c);
                    if (c == '"' || c == '&' || c == '<' || c == '>' || c == '\'' || c < 0x20 ||
                        (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
                        face[2 * i] = ' ', face[2 * i + 1] = 0;
                }
            } else if (type == EmrSelectObject && size >= 12) {
                const std::uint32_t object = U32(record + 8);
                const auto selected = fonts.find(object);
                if (selected != fonts.end())
                    font = selected->second;
                else if (object >= StockObject + 10 && object <= StockObject + 17)
                    font = TFont();   // the stock fonts
            }
        }
        offset += size;
    }
    PutU32(out, 48, std::uint32_t(out.size()));   // the header's file size
    return out;
}

// The converter's CDATA text sections as escaped text, the stand-in back to ">".
std::string EscapeTextSections(const std::string& svg) {
    static const std::string open = "<![CDATA[", close = "]]>";
    std::string out;
    out.reserve(svg.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t start = svg.find(open, at);
        if (start == std::string::npos) break;
        const std::size_t end = svg.find(close, start + open.size());
        if (end == std::string::npos) break;
        out.append(svg, at, start - at);
        for (std::size_t i = start + open.size(); i < end; ++i) {
            const char c = svg[i];
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '\xEF' && i + 2 < end && svg[i + 1] == '\xB7' && svg[i + 2] == '\x90') {
                out += "&gt;";   // U+FDD0
                i += 2;
            } else
                out += c;
        }
        at = end + close.size();
    }
    out.append(svg, at, std::string::npos);
    return out;
}

}   // namespace

bool ConvertEmf(const TPictureInput& input, TMetafileDrawing& drawing, std::string& problem) {
    const TEmfLayout layout = CheckEmfRecords(input);
    const std::uint8_t* h = input.Data;

    // rclFrame in hundredths of a millimetre is the picture's size; rclBounds (device pixels)
    // gives at least the aspect when the frame is empty.
    const double frameW = double(I32(h + 32)) - I32(h + 24), frameH = double(I32(h + 36)) - I32(h + 28);
    const double boundsW = double(I32(h + 16)) - I32(h + 8), boundsH = double(I32(h + 20)) - I32(h + 12);
    const double aspect = boundsH > 0 ? boundsW / boundsH : 1.0;
    int width = 0, height = 0;
    MetafilePixelSize(frameW / 2540.0, frameH / 2540.0, aspect, width, height);

    generatorOptions options;
    std::memset(&options, 0, sizeof options);
    options.nameSpace = const_cast<char*>("");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    options.imgWidth = width;
    options.imgHeight = height;

    std::string bytes = PrepareForConverter(input, layout);
    char* out = nullptr;
    std::size_t outLength = 0;
    const int ok = emf2svg(bytes.data(), bytes.size(), &out, &outLength, &options);
    std::string svg;
    if (out) svg.assign(out, outLength);
    std::free(out);
    if (!ok || svg.empty()) {
        problem = "the metafile cannot be converted";
        return false;
    }
    drawing.Svg = EscapeTextSections(svg);
    // Symbol text now holds Unicode Greek letters and signs, which this system's Symbol font does
    // not map: a serif face draws them.
    for (std::size_t at = 0; (at = drawing.Svg.find("font-family=\"Symbol\"", at)) != std::string::npos;)
        drawing.Svg.replace(at, 20, "font-family=\"serif\"");
    drawing.Width = width;
    drawing.Height = height;
    return true;
}

}   // namespace ovalon::picture_detail
