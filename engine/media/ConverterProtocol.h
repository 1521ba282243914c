#pragma once
// What the metafile converter program (converter/) and the loader that starts it say to each other.
// The loader hands the file's bytes over as the converter's standard input (a sealed in-memory file, so
// no path is opened twice) and its format as the one argument ("wmf" or "emf"). The converter answers
// on its standard output (an in-memory file the loader reads once the converter has ended) with one
// header, then for a drawing Width * Height * 4 bytes of RGBA rows top to bottom, for a refusal Length
// bytes of the reason, and nothing more. Both ends are built together, so the header is in this
// machine's byte order.
#include <cstdint>

namespace ovalon::picture_detail {

inline constexpr char ConverterMagic[8] = {'O', 'v', 'a', 'l', 'M', 'F', '1', '\n'};
inline constexpr char ConverterProgramName[] = "ovalon-metafile-converter";

enum : std::uint32_t { ConverterDrawing = 1, ConverterRefusal = 2 };

// Longest reason a refusal carries.
inline constexpr std::uint32_t MaxConverterMessage = 4096;

struct TConverterHeader {
    char Magic[8] = {};
    std::uint32_t Kind = 0;
    std::uint32_t Width = 0, Height = 0;   // a drawing's size
    std::uint32_t Length = 0;   // a refusal's reason
};
static_assert(sizeof(TConverterHeader) == 24);

}   // namespace ovalon::picture_detail
