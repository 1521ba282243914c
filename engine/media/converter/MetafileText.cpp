/*
 * Turns the bytes of a metafile text record into Unicode code points using the record font's
 * character set, then into escaped UTF-8 for SVG text. Symbol-set text is mapped through
 * SymbolTable when the face is Symbol, and into the private area otherwise. Every other set goes
 * through iconv into UTF-32LE one character at a time, so each decoded character records how many
 * source bytes made it. XmlSafe and AppendXmlText then replace code points XML forbids and escape
 * markup, and MetafileTextToXml chains both steps over a whole record.
 */
#include "converter/MetafileText.h"

#include <cerrno>
#include <iconv.h>

namespace ovalon::picture_detail {
namespace {

// Stands for every byte that cannot be decoded and every code point that cannot appear in XML.
constexpr char32_t Replacement = 0xFFFD;

// The Symbol font's encoding from 0x20 (Adobe's table; 0xA0 is the euro sign of Windows' font).
constexpr char32_t SymbolTable[224] = {
    0x0020,
    0x0021,
    0x2200,
    0x0023,
    0x2203,
    0x0025,
    0x0026,
    0x220B,
    0x0028,
    0x0029,
    0x2217,
    0x002B,
    0x002C,
    0x2212,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x2245,
    0x0391,
    0x0392,
    0x03A7,
    0x0394,
    0x0395,
    0x03A6,
    0x0393,
    0x0397,
    0x0399,
    0x03D1,
    0x039A,
    0x039B,
    0x039C,
    0x039D,
    0x039F,
    0x03A0,
    0x0398,
    0x03A1,
    0x03A3,
    0x03A4,
    0x03A5,
    0x03C2,
    0x03A9,
    0x039E,
    0x03A8,
    0x0396,
    0x005B,
    0x2234,
    0x005D,
    0x22A5,
    0x005F,
    0x203E,
    0x03B1,
    0x03B2,
    0x03C7,
    0x03B4,
    0x03B5,
    0x03C6,
    0x03B3,
    0x03B7,
    0x03B9,
    0x03D5,
    0x03BA,
    0x03BB,
    0x03BC,
    0x03BD,
    0x03BF,
    0x03C0,
    0x03B8,
    0x03C1,
    0x03C3,
    0x03C4,
    0x03C5,
    0x03D6,
    0x03C9,
    0x03BE,
    0x03C8,
    0x03B6,
    0x007B,
    0x007C,
    0x007D,
    0x223C,
    0xFFFD,
    // 0x80 to 0x9F: not in the font
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0xFFFD,
    0x20AC,
    0x03D2,
    0x2032,
    0x2264,
    0x2044,
    0x221E,
    0x0192,
    0x2663,
    0x2666,
    0x2665,
    0x2660,
    0x2194,
    0x2190,
    0x2191,
    0x2192,
    0x2193,
    0x00B0,
    0x00B1,
    0x2033,
    0x2265,
    0x00D7,
    0x221D,
    0x2202,
    0x2022,
    0x00F7,
    0x2260,
    0x2261,
    0x2248,
    0x2026,
    0x23D0,
    0x23AF,
    0x21B5,
    0x2135,
    0x2111,
    0x211C,
    0x2118,
    0x2297,
    0x2295,
    0x2205,
    0x2229,
    0x222A,
    0x2283,
    0x2287,
    0x2284,
    0x2282,
    0x2286,
    0x2208,
    0x2209,
    0x2220,
    0x2207,
    0x00AE,
    0x00A9,
    0x2122,
    0x220F,
    0x221A,
    0x22C5,
    0x00AC,
    0x2227,
    0x2228,
    0x21D4,
    0x21D0,
    0x21D1,
    0x21D2,
    0x21D3,
    0x25CA,
    0x2329,
    0x00AE,
    0x00A9,
    0x2122,
    0x2211,
    0x239B,
    0x239C,
    0x239D,
    0x23A1,
    0x23A2,
    0x23A3,
    0x23A7,
    0x23A8,
    0x23A9,
    0x23AA,
    0xFFFD,
    0x232A,
    0x222B,
    0x2320,
    0x23AE,
    0x2321,
    0x239E,
    0x239F,
    0x23A0,
    0x23A4,
    0x23A5,
    0x23A6,
    0x23AB,
    0x23AC,
    0x23AD,
    0xFFFD,
};

// Maps a character set number to an iconv encoding name; the symbol set never reaches here because
// DecodeMetafileText handles it first.
const char* CodePageOf(int charset) {
    switch (charset) {
    case MacCharset:
        return "MACINTOSH";
    case ShiftJisCharset:
        return "CP932";
    case HangulCharset:
        return "CP949";
    case JohabCharset:
        return "JOHAB";
    case Gb2312Charset:
        return "CP936";
    case ChineseBig5Charset:
        return "BIG5";
    case GreekCharset:
        return "CP1253";
    case TurkishCharset:
        return "CP1254";
    case VietnameseCharset:
        return "CP1258";
    case HebrewCharset:
        return "CP1255";
    case ArabicCharset:
        return "CP1256";
    case BalticCharset:
        return "CP1257";
    case RussianCharset:
        return "CP1251";
    case ThaiCharset:
        return "CP874";
    case EastEuropeCharset:
        return "CP1250";
    case OemCharset:
        return "IBM437";
    default:   // ANSI, the default set and any set Windows does not name
        return "CP1252";
    }
}

// Compares case-insensitively with "symbol" at the same length, so "SYMBOL" matches and "Symbol
// MT" does not; setting bit 0x20 turns only the upper and lower case of each letter into that
// lower-case letter, so no other byte passes.
bool IsSymbolFace(std::string_view face) {
    constexpr std::string_view symbol = "symbol";
    if (face.size() != symbol.size()) return false;
    for (std::size_t i = 0; i < face.size(); ++i)
        if (char(face[i] | 0x20) != symbol[i]) return false;
    return true;
}

// One character at a time, so that each knows the bytes it came from.
std::vector<TTextChar> DecodeWithIconv(std::string_view bytes, const char* codePage) {
    std::vector<TTextChar> chars;
    iconv_t cd = iconv_open("UTF-32LE", codePage);
    // When this iconv does not know the code page, Windows-1252 is tried; if that fails too, ASCII
    // bytes pass through and every byte from 0x80 up becomes U+FFFD.
    if (cd == iconv_t(-1)) cd = iconv_open("UTF-32LE", "CP1252");
    if (cd == iconv_t(-1)) {
        for (unsigned char c : bytes) chars.push_back({c < 0x80 ? char32_t(c) : Replacement, 1});
        return chars;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
        char* in = const_cast<char*>(bytes.data() + at);
        std::size_t inLeft = bytes.size() - at;
        unsigned char code[8] = {};
        char* out = reinterpret_cast<char*>(code);
        std::size_t outLeft = 4;   // room for exactly one character
        const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        // iconv advances the input and shrinks inLeft by what it consumed, so used is the number
        // of source bytes behind this step's output.
        const std::size_t used = bytes.size() - at - inLeft;
        // A full output buffer means exactly one character was written; it is assembled
        // little-endian, e.g. bytes B1 03 00 00 give U+03B1, and tagged with its byte count, two
        // for a double-byte CP932 character.
        if (outLeft == 0 && used > 0) {
            chars.push_back({char32_t(code[0]) | char32_t(code[1]) << 8 | char32_t(code[2]) << 16 |
                                 char32_t(code[3]) << 24,
                             used});
            at += used;
        } else if (result == std::size_t(-1) && errno == E2BIG && used > 0) {
            at += used;   // bytes that only shift state
        } else {
            // An invalid or incomplete sequence yields one U+FFFD for one byte, and the scan
            // resumes at the next byte after the converter's shift state is reset.
            chars.push_back({Replacement, 1});
            ++at;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return chars;
}

}   // namespace

std::vector<TTextChar> DecodeMetafileText(std::string_view bytes, int charset, std::string_view faceName) {
    // In the symbol set each byte is one character: bytes below 0x20 stay as they are; others
    // index SymbolTable at byte minus 0x20 (224 entries cover 0x20 to 0xFF) for the Symbol face,
    // or become U+F000 + byte, e.g. 0x61 gives U+F061.
    if (charset == SymbolCharset) {
        const bool symbolFont = IsSymbolFace(faceName);
        std::vector<TTextChar> chars;
        chars.reserve(bytes.size());
        for (unsigned char c : bytes) {
            if (c < 0x20)
                chars.push_back({c, 1});
            else
                chars.push_back({symbolFont ? SymbolTable[c - 0x20] : char32_t(0xF000 + c), 1});
        }
        return chars;
    }
    // Every other set, including ANSI, the default set and unknown numbers, is decoded by iconv.
    return DecodeWithIconv(bytes, CodePageOf(charset));
}

// Allows among the controls only tab, LF and CR, and rejects surrogate halves, U+FFFE, U+FFFF and
// anything past U+10FFFF.
char32_t XmlSafe(char32_t code) {
    if (code < 0x20) return (code == '\t' || code == '\n' || code == '\r') ? code : Replacement;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF)
        return Replacement;
    return code;
}

void AppendXmlText(std::string& out, char32_t code) {
    // Checked first, so a forbidden code point is written as the UTF-8 of U+FFFD.
    code = XmlSafe(code);
    // Quotes pass unescaped, which suits element content but not attribute values.
    switch (code) {
    case '&':
        out += "&amp;";
        return;
    case '<':
        out += "&lt;";
        return;
    case '>':
        out += "&gt;";
        return;
    default:
        break;
    }
    // UTF-8 by size: one byte below U+0080, two below U+0800, three below U+10000 and four above;
    // e.g. U+03B1 gives CE B1.
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

std::string MetafileTextToXml(std::string_view bytes, int charset, std::string_view faceName) {
    std::string out;
    // The byte counts of the decoded characters are dropped here.
    for (const TTextChar& c : DecodeMetafileText(bytes, charset, faceName)) AppendXmlText(out, c.Code);
    return out;
}

}   // namespace ovalon::picture_detail
