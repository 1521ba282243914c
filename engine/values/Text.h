#pragma once
// The engine's two conventions for text bytes: names compare with only the letters a-z folded, and bytes
// turn into characters as UTF-8 when they are valid UTF-8, else as Windows-1252.
#include <string>
#include <string_view>

namespace ovalon {

// Compares with only the letters a-z folded to upper case, every other byte exactly.
bool SameTextAZ(std::string_view a, std::string_view b);
// The text with only the letters a-z folded to upper case: two texts are SameTextAZ exactly when their
// folds are equal, so folds serve as keys of a set or a map of names.
std::string FoldTextAZ(std::string_view text);

// The characters of engine text: strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF)
// when the bytes are valid UTF-8, else Windows-1252 (its five unassigned bytes keep their C1 code points).
std::u32string DecodeEngineText(std::string_view bytes);

}   // namespace ovalon
