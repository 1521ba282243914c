/*
 * Converts engine values to and from their project-file texts without the locale. Reals go through
 * FloatToShortText and TextToFloat; integers, booleans and colours through TextToInt; coordinates
 * and fonts are built on the comma-text writer and reader. Every reader throws an Exception
 * quoting the input on malformed text, and writers round reals to three significant digits, so a
 * written real need not read back equal.
 */
#include "values/ValueTexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ovalon {

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

[[noreturn]] void ThrowFloatError(const std::string& text) {
    throw Exception("'" + text + "' is not a valid floating point value");
}

[[noreturn]] void ThrowIntegerError(const std::string& text) {
    throw Exception("'" + text + "' is not a valid integer value");
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}   // namespace

std::string FloatToShortText(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
    if (std::isinf(value)) return std::signbit(value) ? "-INF" : "INF";
    if (value == 0) return "0";

    // 18 significant digits of the magnitude: d.ddddddddddddddddde±x
    char expansion[40];
    // %.17e prints one leading digit and 17 fraction digits, then a decimal exponent: 1234.5
    // prints 1.23450000000000000e+03, read below as 0.12345 x 10^4.
    std::snprintf(expansion, sizeof expansion, "%.17e", std::fabs(value));
    std::string digits;
    digits.reserve(18);
    const char* p = expansion;
    for (; *p && *p != 'e'; ++p)
        if (IsDigit(*p)) digits += *p;
    int exponent = std::atoi(p + 1) + 1;   // magnitude = 0.d1d2... x 10^exponent

    // Round to three significant digits on the fourth.
    std::string kept = digits.substr(0, 3);
    // A carry that passes every kept digit, as 9995 rounding up, leaves 000, which becomes 1 with
    // the exponent one higher.
    if (digits.size() > 3 && digits[3] >= '5') {
        int i = 2;
        for (; i >= 0; --i) {
            if (kept[i] == '9') {
                kept[i] = '0';
            } else {
                ++kept[i];
                break;
            }
        }
        if (i < 0) {
            kept = "1";
            ++exponent;
        }
    }
    while (!kept.empty() && kept.back() == '0') kept.pop_back();
    if (kept.empty()) return "0";

    std::string text = value < 0 ? "-" : "";
    // Beyond three places either way the text switches to E notation with a three-digit exponent
    // of the d.dd form: 12345 keeps 123 with exponent 5 and prints 1.23E004.
    if (exponent > 3 || exponent < -3) {
        text += kept[0];
        if (kept.size() > 1) text += "." + kept.substr(1);
        text += 'E';
        const int shown = exponent - 1;
        if (shown < 0) text += '-';
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%03d", std::abs(shown));
        text += buffer;
    } else if (exponent >= 1) {
        const std::size_t whole = static_cast<std::size_t>(exponent);
        // 120 keeps 12 with exponent 3 and is padded to 120; 12.3 keeps 123 with exponent 2 and
        // gets the point after two digits.
        if (kept.size() <= whole) {
            text += kept + std::string(whole - kept.size(), '0');
        } else {
            text += kept.substr(0, whole) + "." + kept.substr(whole);
        }
    } else {
        // Small magnitudes get -exponent zeros after the point: 0.0123 rounds its digits to 123
        // with exponent -1 and prints 0.0123.
        text += "0." + std::string(static_cast<std::size_t>(-exponent), '0') + kept;
    }
    return text;
}

double TextToFloat(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;

    std::size_t i = begin;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The digits are rebuilt into normal after a leading 0, so from_chars always starts at a
    // digit: ".5" becomes 0.50, "-3" becomes 03 with the sign kept aside.
    std::string normal = "0";
    bool any = false;
    while (i < end && IsDigit(text[i])) {
        normal += text[i++];
        any = true;
    }
    if (i < end && text[i] == '.') {
        any = true;
        normal += text[i++];
        while (i < end && IsDigit(text[i])) normal += text[i++];
        normal += '0';   // "1." and "." need a digit after the point
    }
    // Only a text with neither digits nor a point fails here, so "." alone reads as 0.
    if (!any) ThrowFloatError(text);
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) normal += text[i++];
        if (i >= end || !IsDigit(text[i])) ThrowFloatError(text);
        while (i < end && IsDigit(text[i])) normal += text[i++];
    }
    if (i != end) ThrowFloatError(text);

    long double value = 0;
    const auto [ptr, error] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large overflows.
        const std::size_t e = normal.find('e');
        if (e == std::string::npos || normal.find('-', e) == std::string::npos) ThrowFloatError(text);
        value = 0;
    } else if (error != std::errc() || ptr != normal.data() + normal.size()) {
        ThrowFloatError(text);
    }
    // A value that fits in long double but not in double fails here instead of converting to
    // infinity.
    if (value > std::numeric_limits<double>::max()) ThrowFloatError(text);
    const double result = static_cast<double>(value);
    return negative ? -result : result;
}

std::string IntToText(std::int32_t value) {
    return std::to_string(value);
}

std::int32_t TextToInt(const std::string& text) {
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end && text[i] == ' ') ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    bool hex = false;
    // "$", "x" and "X" open hex at once; "0x" needs a character after the 0, so "0" alone stays
    // decimal.
    if (i < end && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < end && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= end) ThrowIntegerError(text);

    std::int64_t value = 0;
    if (hex) {
        for (; i < end; ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) ThrowIntegerError(text);
            value = value * 16 + digit;
            if (value > 0xFFFFFFFFLL) ThrowIntegerError(text);
        }
        // Hex takes any 32-bit pattern: $FFFFFFFF reads as -1, and -$1 also reads as -1 through
        // unsigned negation.
        auto pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
        return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
    }
    for (; i < end; ++i) {
        if (!IsDigit(text[i])) ThrowIntegerError(text);
        value = value * 10 + (text[i] - '0');
        // The bound 2147483648 lets "-2147483648" through and keeps long inputs from overflowing;
        // the positive 2147483648 fails at the range check below.
        if (value > 2147483648LL) ThrowIntegerError(text);
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        ThrowIntegerError(text);
    return static_cast<std::int32_t>(value);
}

std::string BooleanToText(std::uint8_t value) {
    return std::to_string(value);
}

std::uint8_t TextToBoolean(const std::string& text) {
    // Any integer text is accepted and cut to its low byte: 256 reads as 0, -1 as 255.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(TextToInt(text)) & 0xFFu);
}

std::string ListToCommaText(const std::vector<std::string>& parts) {
    // A single empty part is written as a pair of quotes, because an empty text reads back as no
    // parts at all.
    if (parts.size() == 1 && parts[0].empty()) return "\"\"";
    std::string text;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        if (n) text += ',';
        const std::string& part = parts[n];
        bool quote = false;
        for (char c : part)
            if (IsBlankOrControl(c) || c == '"' || c == ',') {
                quote = true;
                break;
            }
        if (!quote) {
            text += part;
            continue;
        }
        text += '"';
        for (char c : part) {
            if (c == '"') text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

std::vector<std::string> CommaTextToList(const std::string& text) {
    std::vector<std::string> parts;
    const std::size_t end = text.size();
    std::size_t i = 0;
    auto skip = [&] {
        while (i < end && IsBlankOrControl(text[i])) ++i;
    };
    // Blanks and control bytes around parts are skipped, and a blank also ends an unquoted part:
    // "a b" reads as the two parts a and b.
    skip();
    while (i < end) {
        std::string part;
        if (text[i] == '"') {
            ++i;
            while (i < end) {
                if (text[i] == '"') {
                    if (i + 1 < end && text[i + 1] == '"') {
                        part += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += text[i++];
            }
        } else {
            while (i < end && text[i] != ',' && !IsBlankOrControl(text[i])) part += text[i++];
        }
        parts.push_back(std::move(part));
        skip();
        if (i < end && text[i] == ',') {
            // A comma as the very last byte adds an empty last part, so "a," reads as two parts;
            // "a,,b" reads as a, an empty part and b.
            if (i == end - 1) parts.emplace_back();
            ++i;
            skip();
        }
    }
    return parts;
}

TCoordinates TextToCoordinates(const std::string& text) {
    // Parts beyond the third are ignored, and W is set to 0 whatever the text.
    const std::vector<std::string> parts = CommaTextToList(text.empty() ? "0,0,0" : text);
    TCoordinates result;
    float* fields[3] = {&result.X, &result.Y, &result.Z};
    for (std::size_t n = 0; n < 3; ++n) {
        if (n >= parts.size()) ThrowListIndexError(static_cast<long long>(n));
        *fields[n] = static_cast<float>(TextToFloat(parts[n]));
    }
    result.W = 0;
    return result;
}

std::string CoordinatesToText(const TCoordinates& c) {
    return ListToCommaText({FloatToShortText(c.X), FloatToShortText(c.Y), FloatToShortText(c.Z)});
}

TFont TextToFont(const std::string& text) {
    TFont font;
    const std::vector<std::string> parts = CommaTextToList(text);
    if (!parts.empty()) font.Name = parts[0];
    if (parts.size() >= 2) font.Size = TextToInt(parts[1]);
    return font;
}

std::string FontToText(const TFont& font) {
    return ListToCommaText({font.Name, IntToText(font.Size)});
}

std::string ColorToText(TColor color) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%06X", static_cast<unsigned>(color));
    return buffer;
}

TColor TextToColor(const std::string& text) {
    std::string source = text.empty() ? "#000000" : text;
    // "#" is swapped for "$" so TextToInt reads it as hex; a text without "#" goes through the
    // integer rule as given, decimal included.
    if (source[0] == '#') source[0] = '$';
    return static_cast<TColor>(static_cast<std::uint32_t>(TextToInt(source)));
}

float TextToSingle(const std::string& text) {
    const float value = static_cast<float>(TextToFloat(text));
    // TextToFloat limits values to the double range; narrowing to float turns e.g. 1e39 infinite,
    // which fails here.
    if (!std::isfinite(value)) ThrowFloatError(text);
    return value;
}

TCoordinates TextToSingleCoordinates(const std::string& text) {
    const TCoordinates value = TextToCoordinates(text);
    const float parts[3] = {value.X, value.Y, value.Z};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(parts[i])) ThrowFloatError(CommaTextToList(text)[static_cast<std::size_t>(i)]);
    return value;
}

}   // namespace ovalon
