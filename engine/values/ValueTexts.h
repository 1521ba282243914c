#pragma once
// The short texts in which every value of a project lives, in project files and in the property grid.
// Nothing here depends on the locale.
#include <cstdint>
#include <string>
#include <vector>

#include "values/Exception.h"
#include "values/ValueTypes.h"

namespace ovalon {

// Real numbers: at most three significant digits, trailing zeros dropped ("12.3", "1.2E004", "2E-005").
std::string FloatToShortText(double value);
// The real-number reading rule; throws "'%s' is not a valid floating point value".
double TextToFloat(const std::string& text);

// Reals kept in single precision (scene coordinates, colours' alpha, camera lengths): the real-number
// reading rule, where a value beyond the single range fails as an unreadable one does ("'%s' is not a
// valid floating point value") instead of turning infinite, so that whatever loads can be saved and read
// back. The vector form reads like TextToCoordinates and quotes the part that does not fit.
float TextToSingle(const std::string& text);
TCoordinates TextToSingleCoordinates(const std::string& text);

// Integers: signed decimal; reading also takes "$", "x", "X", "0x", "0X" hexadecimal as a 32-bit pattern.
std::string IntToText(std::int32_t value);
// The integer reading rule; throws "'%s' is not a valid integer value".
std::int32_t TextToInt(const std::string& text);

// Booleans: the decimal text of the stored byte; reading keeps the low eight bits (0 is off).
std::string BooleanToText(std::uint8_t value);
std::uint8_t TextToBoolean(const std::string& text);

// Comma text: the list writer and reader.
std::string ListToCommaText(const std::vector<std::string>& parts);
std::vector<std::string> CommaTextToList(const std::string& text);

// 3D vectors: "x,y,z"; empty reads as 0,0,0; fewer than three parts throws "List index out of bounds (%d)".
TCoordinates TextToCoordinates(const std::string& text);
std::string CoordinatesToText(const TCoordinates& coordinates);

// Fonts: face name and point size; missing parts keep the default font's.
TFont TextToFont(const std::string& text);
std::string FontToText(const TFont& font);

// Colours: "#" and at least six upper-case hexadecimal digits of the Windows colour value.
std::string ColorToText(TColor color);
TColor TextToColor(const std::string& text);

}   // namespace ovalon
