#pragma once
// Value types shared by the value texts, the parameter lists and the scene graph.
#include <cstdint>
#include <string>

namespace ovalon {

// A 32-bit Windows colour value: low byte red, then green, then blue.
using TColor = std::uint32_t;

// A coordinate value of four 32-bit floats (x, y, z, w); the scene graph's coordinate objects hold one.
struct TCoordinates {
    float X = 0, Y = 0, Z = 0, W = 0;
    friend bool operator==(const TCoordinates&, const TCoordinates&) = default;
};

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

inline constexpr const char* DefaultFontName = "MS Sans Serif";
inline constexpr int DefaultFontSize = 8;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;

// A font description: the face name and point size are the parts the value texts carry.
struct TFont {
    std::string Name = DefaultFontName;
    int Size = DefaultFontSize;
    TFontStyles Style = 0;
    std::uint8_t Charset = DEFAULT_CHARSET;
    TColor Color = 0;
    friend bool operator==(const TFont&, const TFont&) = default;
};

}   // namespace ovalon
