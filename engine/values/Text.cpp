/*
 * Implements the engine's text conventions on raw bytes: a-z-only case folding for names, and
 * decoding that tries strict UTF-8 over the whole text and falls back to Windows-1252 byte by byte
 * when any character fails. Utf8CharacterAt is the one validity check, shared by whole-text
 * decoding and by LeadingCharacters.
 */
#include "values/Text.h"

namespace ovalon {

namespace {
char FoldAZ(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
}   // namespace

bool SameTextAZ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAZ(a[i]) != FoldAZ(b[i])) return false;
    return true;
}

std::string FoldTextAZ(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldAZ(c);
    return folded;
}

namespace {
// Windows-1252 0x80..0x9F; the five unassigned bytes keep their C1 code points.
constexpr char32_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The strict UTF-8 character at s[i] (no overlong forms, no surrogates, nothing above U+10FFFF): its
// length in bytes, or 0 when the bytes there are no such character.
std::size_t Utf8CharacterAt(const unsigned char* s, std::size_t n, std::size_t i, char32_t& cp) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int extra;
    char32_t min;
    // The lead byte's high bits give the count of continuation bytes and its low bits start the
    // code point, e.g. 0xC3 0xA9 gives extra 1, cp 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else
        return 0;
    for (int k = 1; k <= extra; ++k) {
        if (i + k >= n) return 0;
        const unsigned char cc = s[i + k];
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // min rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80, so it fails.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return static_cast<std::size_t>(extra) + 1;
}

bool DecodeUtf8(std::string_view bytes, std::u32string& out) {
    out.clear();
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8CharacterAt(s, bytes.size(), i, cp);
        // One invalid character anywhere makes the whole text invalid UTF-8; out then holds only
        // the characters before it.
        if (!length) return false;
        out.push_back(cp);
        i += length;
    }
    return true;
}

char32_t Cp1252Character(unsigned char c) {
    // Only 0x80..0x9F are looked up, indexed from 0x80; every other byte maps to the code point of
    // the same number.
    return c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : char32_t(c);
}

}   // namespace

void AppendUtf8(char32_t c, std::string& out) {
    // Each branch emits the shortest form for its range, e.g. U+00E9 takes the two-byte branch and
    // gives 0xC3 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string DecodeEngineText(std::string_view bytes) {
    std::u32string result;
    if (DecodeUtf8(bytes, result)) return result;
    // DecodeUtf8 may have filled part of result before failing, so it is emptied before the
    // byte-by-byte fallback.
    result.clear();
    for (unsigned char c : bytes) result.push_back(Cp1252Character(c));
    return result;
}

std::string LeadingCharacters(std::string_view bytes, std::size_t count) {
    if (bytes.size() <= count) return std::string(bytes);   // a character takes at least a byte
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t cut = 0, characters = 0;
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size(); ++characters) {
        // cut records the byte offset where character number count begins, so the bytes before it
        // hold exactly count characters.
        if (characters == count) cut = i;
        const std::size_t length = Utf8CharacterAt(s, bytes.size(), i, cp);
        if (!length) {
            // Windows-1252, a character a byte: written as UTF-8, since the bytes kept might read as
            // UTF-8 without the rest.
            std::string kept;
            kept.reserve(count * 3);
            // bytes.size() exceeds count here, so s[0..count) is in range; e.g. count 2 on 0xE9
            // 0x41 0x42 fails as UTF-8 and gives 0xC3 0xA9 0x41.
            for (std::size_t k = 0; k < count; ++k) AppendUtf8(Cp1252Character(s[k]), kept);
            return kept;
        }
        i += length;
    }
    // Four bytes holding two two-byte characters end the loop with characters 2: with count 3 all
    // are kept; with count 1, cut is 2 and only the first character is kept.
    return std::string(bytes.substr(0, characters > count ? cut : bytes.size()));
}

}   // namespace ovalon
