#pragma once
// The lines of a text file's bytes.
#include <string>
#include <string_view>
#include <vector>

namespace ovalon {

// Cuts text into lines at CR LF, CR or LF. A last line without a break is a line, a break at the
// very end adds no empty line, and a NUL byte ends the text.
std::vector<std::string> SplitTextLines(std::string_view text);

}   // namespace ovalon
