#pragma once
// Text of metafile records: bytes in the character set of the record's font, turned into Unicode
// for the SVG drawings the converters write.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovalon::picture_detail {

// Character sets a metafile font names (LOGFONT lfCharSet).
enum : int {
    AnsiCharset = 0,
    DefaultCharset = 1,
    SymbolCharset = 2,
    MacCharset = 77,
    ShiftJisCharset = 128,
    HangulCharset = 129,
    JohabCharset = 130,
    Gb2312Charset = 134,
    ChineseBig5Charset = 136,
    GreekCharset = 161,
    TurkishCharset = 162,
    VietnameseCharset = 163,
    HebrewCharset = 177,
    ArabicCharset = 178,
    BalticCharset = 186,
    RussianCharset = 204,
    ThaiCharset = 222,
    EastEuropeCharset = 238,
    OemCharset = 255,
};

struct TTextChar {
    char32_t Code = 0;
    std::size_t Bytes = 0;   // bytes of the record's text it was made from
};

// Decodes record text. ANSI and the default set are Windows-1252; the Symbol font's own encoding
// gives its Greek letters and signs; other fonts of the symbol set keep their codes in the private
// area (U+F000 + byte), as Windows does. A byte sequence the set does not define is U+FFFD.
std::vector<TTextChar> DecodeMetafileText(std::string_view bytes, int charset, std::string_view faceName);

// A code point as it may stand in XML text: characters XML does not allow become U+FFFD.
char32_t XmlSafe(char32_t code);

// Appends the code point as UTF-8, with &, < and > written as entities.
void AppendXmlText(std::string& out, char32_t code);

// Record text as escaped UTF-8 for the content of an SVG text element.
std::string MetafileTextToXml(std::string_view bytes, int charset, std::string_view faceName);

}   // namespace ovalon::picture_detail
