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

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void AppendUtf8(char32_t c, std::string& out);

// The first `count` characters of engine text, as text that reads as just those characters: the bytes
// unchanged when they hold no more, else their first characters (as UTF-8 when the bytes were
// Windows-1252, whose first bytes alone might read as UTF-8).
std::string LeadingCharacters(std::string_view bytes, std::size_t count);

}   // namespace ovalon
