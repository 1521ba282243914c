/*
 * Tests the conversions between values and their texts: floats written with three significant
 * digits and read back, decimal and hexadecimal integers, booleans, comma-separated lists,
 * coordinates, fonts, colors, case folding of a-z, and cutting a text to its first characters.
 * Failed reads are checked through the message of the thrown Exception, which MessageOf captures
 * and which quotes the refused text. One parameterized table covers float writing. One test
 * switches to a decimal-comma locale and sets the C locale back at its end, so that later tests do
 * not run under it.
 */
#include <clocale>
#include <functional>
#include <cmath>
#include <limits>
#include <locale>

#include <gtest/gtest.h>

#include "values/Text.h"
#include "values/ValueTexts.h"

using namespace ovalon;

namespace {

// Returns what() of an Exception thrown by f, or "<no exception>" when f returns normally, so a
// read that wrongly succeeds still fails the comparison visibly; exceptions of other types
// propagate and fail the test.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no exception>";
}

struct FloatCase {
    double value;
    const char* text;
};

class FloatToShortTextTest : public ::testing::TestWithParam<FloatCase> {};

// Folds are equal exactly when the texts are the same with the letters a-z folded.
TEST(FoldTextAZ, AgreesWithSameTextAZ) {
    // Every ordered pair is checked, including each text with itself and the empty text; the
    // Windows-1252 bytes 0xE9 and 0xC9 lie outside a-z, so only the ASCII letters around them may
    // fold.
    const char* const texts[] = {"New Feed Item 1", "new feed item 1", "NEW FEED ITEM 1", "New Feed Item 2",
                                 "caf\xE9", "CAF\xC9", "caf\xC9", "", "[x]", "{X}"};
    for (const char* a : texts)
        for (const char* b : texts) EXPECT_EQ(FoldTextAZ(a) == FoldTextAZ(b), SameTextAZ(a, b)) << a << " / " << b;
    // Digits, blanks and punctuation pass unchanged; only letters are upper-cased.
    EXPECT_EQ(FoldTextAZ("Hello, World 9"), "HELLO, WORLD 9");
}

TEST_P(FloatToShortTextTest, WritesThreeSignificantDigits) {
    EXPECT_EQ(FloatToShortText(GetParam().value), GetParam().text) << GetParam().value;
}

// 999.4 rounds to 999 in three digits, but 999.5 rounds to 1000, which needs four, so it takes the
// exponent form "1E003"; exponents have at least three digits and a sign only when negative;
// 0.0001 stays fixed while 0.00002 turns to "2E-005"; -0.0 loses its sign; 0.1 + 0.2, not exactly
// 0.3 in binary, still writes "0.3".
INSTANTIATE_TEST_SUITE_P(
    Table, FloatToShortTextTest,
    ::testing::Values(FloatCase{0, "0"}, FloatCase{-0.0, "0"}, FloatCase{0.3, "0.3"}, FloatCase{10, "10"},
                      FloatCase{100, "100"}, FloatCase{12.34, "12.3"}, FloatCase{-1, "-1"},
                      FloatCase{999.4, "999"}, FloatCase{999.5, "1E003"}, FloatCase{1000, "1E003"},
                      FloatCase{12000, "1.2E004"}, FloatCase{12345, "1.23E004"}, FloatCase{0.001, "0.001"},
                      FloatCase{0.0001, "0.0001"}, FloatCase{0.00012345, "0.000123"},
                      FloatCase{0.00002, "2E-005"}, FloatCase{0.125, "0.125"}, FloatCase{0.05, "0.05"},
                      FloatCase{-12.34, "-12.3"}, FloatCase{9.996, "10"}, FloatCase{0.99951, "1"},
                      FloatCase{1e300, "1E300"}, FloatCase{-2.5e-10, "-2.5E-010"},
                      FloatCase{1e-320, "1E-320"}, FloatCase{0.00009996, "0.0001"},
                      FloatCase{0.1 + 0.2, "0.3"}, FloatCase{5, "5"}, FloatCase{-0.00004, "-4E-005"}));

// A NaN keeps its sign bit in the text.
TEST(FloatToShortText, InfinityAndNotANumber) {
    EXPECT_EQ(FloatToShortText(std::numeric_limits<double>::infinity()), "INF");
    EXPECT_EQ(FloatToShortText(-std::numeric_limits<double>::infinity()), "-INF");
    EXPECT_EQ(FloatToShortText(std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FloatToShortText(-std::numeric_limits<double>::quiet_NaN()), "-NAN");
}

// The first write may round (12345 becomes "1.23E004"), so only the second round must repeat:
// "1.23E004" reads as 12300, which writes the same text again.
TEST(FloatToShortText, ReadingBackIsStableAfterTheFirstRound) {
    for (double v : {12.34, 0.00012345, 12345.0, -999.5, 1.0 / 3.0, 2.0 / 3.0 * 1e-7}) {
        const std::string once = FloatToShortText(v);
        const std::string twice = FloatToShortText(TextToFloat(once));
        EXPECT_EQ(once, twice) << v;
    }
}

// Blanks around the number, an optional sign, digits on either side of the point (even "." alone
// reads 0), and e or E with an optional sign are accepted; an exponent that underflows gives 0.
TEST(TextToFloat, AcceptsTheReadingRule) {
    EXPECT_DOUBLE_EQ(TextToFloat(" 1.5 "), 1.5);
    EXPECT_DOUBLE_EQ(TextToFloat("1e3"), 1000);
    EXPECT_DOUBLE_EQ(TextToFloat("1E+3"), 1000);
    EXPECT_DOUBLE_EQ(TextToFloat("2E-005"), 0.00002);
    EXPECT_DOUBLE_EQ(TextToFloat("."), 0);
    EXPECT_DOUBLE_EQ(TextToFloat("-.5"), -0.5);
    EXPECT_DOUBLE_EQ(TextToFloat("+7."), 7);
    EXPECT_DOUBLE_EQ(TextToFloat("1e-9999"), 0);
}

// Each refusal quotes the text as given; an overflowing exponent ("1e99999") is refused although
// underflow is accepted, and neither INF nor hexadecimal is read.
TEST(TextToFloat, RefusesEverythingElseQuotingTheText) {
    for (const char* text :
         {"", "1,5", "abc", "1e", "1e+", "- 1", "1.5x", "1..2", "e5", "INF", "1e99999", "--1", "0x10"})
        EXPECT_EQ(MessageOf([&] { TextToFloat(text); }),
                  std::string("'") + text + "' is not a valid floating point value");
}

// Hexadecimal takes $, x or 0x in any case, and the 32 bits are read as signed, so "$FFFFFFFF" is
// -1 and "$80000000" is the minimum; leading zeros stay decimal ("007" is 7).
TEST(TextToInt, DecimalAndHexadecimal) {
    struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"0", 0},
                 {"42", 42},
                 {" -7", -7},
                 {"+3", 3},
                 {"$FF", 255},
                 {"0xff", 255},
                 {"xFF", 255},
                 {"0XfF", 255},
                 {"-$1", -1},
                 {"$FFFFFFFF", -1},
                 {"2147483647", 2147483647},
                 {"-2147483648", -2147483647 - 1},
                 {"$80000000", -2147483647 - 1},
                 {"007", 7}};
    for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
}

// A leading blank is accepted above but a trailing one ("12 ") is not; decimal outside the int32
// range and hexadecimal beyond 32 bits are refused.
TEST(TextToInt, RefusesBadTexts) {
    for (const char* text : {"", " ", "12 ", "2147483648", "-2147483649", "$", "0x", "$1FFFFFFFF", "1.0",
                             "12a", "$G", "99999999999999999999"})
        EXPECT_EQ(MessageOf([&] { TextToInt(text); }),
                  std::string("'") + text + "' is not a valid integer value");
}

// Only the low byte is kept: 256 gives 0, and 2 stays 2 rather than becoming 1.
TEST(Boolean, KeepsTheLowByte) {
    EXPECT_EQ(TextToBoolean("1"), 1);
    EXPECT_EQ(TextToBoolean("2"), 2);
    EXPECT_EQ(TextToBoolean("256"), 0);
    EXPECT_EQ(BooleanToText(2), "2");
    EXPECT_EQ(BooleanToText(0), "0");
}

// The writer quotes a part that is empty or holds a blank, comma, tab or quote, doubling inner
// quotes; the reader splits at commas or blanks, trims blanks around unquoted parts, gives an
// empty last part after a trailing comma and takes the rest of the text for an unclosed quote.
TEST(CommaText, WritesAndReadsParts) {
    EXPECT_EQ(ListToCommaText({"Times New Roman", "12"}), "\"Times New Roman\",12");
    EXPECT_EQ(ListToCommaText({"a\"b"}), "\"a\"\"b\"");
    EXPECT_EQ(ListToCommaText({""}), "\"\"");
    EXPECT_EQ(ListToCommaText({}), "");
    EXPECT_EQ(ListToCommaText({"a", "", "b,c", "tab\there"}), "a,,\"b,c\",\"tab\there\"");

    using V = std::vector<std::string>;
    EXPECT_EQ(CommaTextToList("\"Times New Roman\",12"), (V{"Times New Roman", "12"}));
    EXPECT_EQ(CommaTextToList("\"\""), (V{""}));
    EXPECT_EQ(CommaTextToList(""), (V{}));
    EXPECT_EQ(CommaTextToList("1, 2,3"), (V{"1", "2", "3"}));
    EXPECT_EQ(CommaTextToList("1 2 3"), (V{"1", "2", "3"}));
    EXPECT_EQ(CommaTextToList("1,,3"), (V{"1", "", "3"}));
    EXPECT_EQ(CommaTextToList("1,2,"), (V{"1", "2", ""}));
    EXPECT_EQ(CommaTextToList("  a  ,  b  "), (V{"a", "b"}));
    EXPECT_EQ(CommaTextToList("\"a\"\"b\""), (V{"a\"b"}));
    EXPECT_EQ(CommaTextToList("\"open"), (V{"open"}));
    EXPECT_EQ(CommaTextToList("caf\xE9,1"), (V{"caf\xE9", "1"}));
}

// Round trips include empty parts, lone quotes and commas, padded blanks, and control and high
// bytes.
TEST(CommaText, WriterOutputReadsBackAsTheSameList) {
    const std::vector<std::vector<std::string>> lists = {
        {"Times New Roman", "12"}, {""}, {"", ""}, {"a\"", "\"", ",", " x "}, {"\x01", "\xFF"}, {"a", ""}};
    for (const auto& list : lists) EXPECT_EQ(CommaTextToList(ListToCommaText(list)), list);
}

// Three floats are read; empty text gives all zeros, a fourth part is ignored and the fourth field
// is always 0 on reading, and dropped on writing.
TEST(Coordinates, ReadAndWrite) {
    EXPECT_EQ(TextToCoordinates(""), (TCoordinates{0, 0, 0, 0}));
    EXPECT_EQ(TextToCoordinates("1,2.5,-3"), (TCoordinates{1, 2.5f, -3, 0}));
    EXPECT_EQ(TextToCoordinates("1 2 3"), (TCoordinates{1, 2, 3, 0}));
    EXPECT_EQ(TextToCoordinates("1,2,3,4"), (TCoordinates{1, 2, 3, 0}));
    EXPECT_EQ(CoordinatesToText({-1, 0, 0, 1}), "-1,0,0");
    EXPECT_EQ(CoordinatesToText({0.1f, 12.34f, 1e5f, 0}), "0.1,12.3,1E005");
}

// Too few parts report the index of the first missing one ("1,2" lacks index 2); an empty part
// fails as the float ''.
TEST(Coordinates, Failures) {
    EXPECT_EQ(MessageOf([] { TextToCoordinates("1,2"); }), "List index out of bounds (2)");
    EXPECT_EQ(MessageOf([] { TextToCoordinates("1"); }), "List index out of bounds (1)");
    EXPECT_EQ(MessageOf([] { TextToCoordinates("1,,3"); }), "'' is not a valid floating point value");
    EXPECT_EQ(MessageOf([] { TextToCoordinates("x"); }), "'x' is not a valid floating point value");
}

// An empty text gives the default font; a name alone keeps size 8; parts after the size are
// ignored and dropped on writing; a size that is not an integer is quoted in the error.
TEST(Font, ReadAndWrite) {
    EXPECT_EQ(TextToFont(""), TFont{});
    EXPECT_EQ(TextToFont("").Name, "MS Sans Serif");
    EXPECT_EQ(TextToFont("").Size, 8);
    const TFont arial = TextToFont("Arial");
    EXPECT_EQ(arial.Name, "Arial");
    EXPECT_EQ(arial.Size, 8);
    const TFont times = TextToFont("\"Times New Roman\",12,extra");
    EXPECT_EQ(times.Name, "Times New Roman");
    EXPECT_EQ(times.Size, 12);
    EXPECT_EQ(FontToText(times), "\"Times New Roman\",12");
    EXPECT_EQ(MessageOf([] { TextToFont("Arial,big"); }), "'big' is not a valid integer value");
}

// Six hex digits are written up to 0xFFFFFF and eight when the high byte is set; on reading, #
// becomes $ before the integer read, so errors quote '$...'; plain decimal and 0x also read, and
// empty text gives 0.
TEST(Color, ReadAndWrite) {
    EXPECT_EQ(ColorToText(0), "#000000");
    EXPECT_EQ(ColorToText(0xFFFFFF), "#FFFFFF");
    EXPECT_EQ(ColorToText(0xFF0000), "#FF0000");
    EXPECT_EQ(ColorToText(0x0000FF), "#0000FF");
    EXPECT_EQ(ColorToText(0x80000005), "#80000005");
    EXPECT_EQ(TextToColor("#FF0000"), 0xFF0000u);
    EXPECT_EQ(TextToColor(""), 0u);
    EXPECT_EQ(TextToColor("255"), 0xFFu);
    EXPECT_EQ(TextToColor("#ff8000"), 0xFF8000u);
    EXPECT_EQ(TextToColor("0x10"), 16u);
    EXPECT_EQ(MessageOf([] { TextToColor("#"); }), "'$' is not a valid integer value");
    EXPECT_EQ(MessageOf([] { TextToColor("#GG0000"); }), "'$GG0000' is not a valid integer value");
}

// The texts must not follow the locale: a locale with a decimal comma changes nothing.
TEST(ValueTexts, IgnoreTheLocale) {
    // The first decimal-comma locale that setlocale accepts is also set as the C++ global locale;
    // std::locale may still throw for that name, which is ignored, since the C locale alone
    // already tests the point.
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
        if (std::setlocale(LC_ALL, name)) {
            chosen = name;
            break;
        }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    try {
        std::locale::global(std::locale(chosen));
    } catch (...) {
    }
    EXPECT_EQ(FloatToShortText(12.34), "12.3");
    EXPECT_EQ(FloatToShortText(1.5e-7), "1.5E-007");
    EXPECT_DOUBLE_EQ(TextToFloat("1.5"), 1.5);
    EXPECT_EQ(MessageOf([] { TextToFloat("1,5"); }), "'1,5' is not a valid floating point value");
    EXPECT_EQ(CoordinatesToText({0.5f, -1.25f, 3, 0}), "0.5,-1.25,3");
    // Both locales go back to C, so later tests in this process do not inherit the comma.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
}

}   // namespace

// A text cut to its first characters reads as those characters: UTF-8 is cut between characters, and
// Windows-1252 (whose first bytes alone might read as UTF-8) comes back as UTF-8.
TEST(LeadingCharacters, KeepTheFirstCharactersAsTheWholeTextReadsThem) {
    // Each case gives the whole text, how many characters to keep, and the exact UTF-8 bytes
    // expected.
    const struct {
        const char* Name;
        std::string Text;
        std::size_t Count;
        std::string Kept;
    } cases[] = {
        {"short", "abc", 3, "abc"},
        {"ascii", "abcdef", 4, "abcd"},
        {"utf-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x", 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"utf-8 as long in characters", "\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
        // The first four bytes are valid UTF-8 (é twice), the last is not: all is Windows-1252.
        {"windows-1252", "\xC3\xA9\xC3\xA9\xE9", 4, "\xC3\x83\xC2\xA9\xC3\x83\xC2\xA9"},
        {"windows-1252 high", "\x80\x93x\xFF", 3, "\xE2\x82\xAC\xE2\x80\x9Cx"},
        {"none", "abc", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string kept = LeadingCharacters(c.Text, c.Count);
        EXPECT_EQ(kept, c.Kept) << c.Name;
        // The kept text must decode to the first Count characters of the decoded whole: in
        // "windows-1252" the last byte makes the whole text Windows-1252, so the first four bytes,
        // though valid UTF-8 on their own, come back re-encoded as four characters.
        EXPECT_EQ(DecodeEngineText(kept), DecodeEngineText(c.Text).substr(0, c.Count)) << c.Name;
    }
}
