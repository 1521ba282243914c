#pragma once
// The lines of a text file's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovalon {

// The lines of a text, cut at CR LF, CR or LF. A last line without a break is a line, a break at the
// very end adds no empty line, and a NUL byte ends the text. The text is kept once with where each line
// begins in it (4 bytes a line), so that a file of many short lines costs little more than its size.
class TTextLines {
public:
    TTextLines() = default;
    explicit TTextLines(std::string text);

    std::size_t size() const { return FStarts.size(); }
    bool empty() const { return FStarts.empty(); }
    // Without its line break.
    std::string_view operator[](std::size_t index) const;
    std::string_view front() const { return (*this)[0]; }
    std::vector<std::string> ToVector() const;

    friend bool operator==(const TTextLines& lines, const std::vector<std::string>& strings);

private:
    std::string FText;
    std::vector<std::uint32_t> FStarts;   // a line ends with its break, just before the next line
};

// The lines of text as strings, cut as TTextLines cuts them.
std::vector<std::string> SplitTextLines(std::string_view text);

}   // namespace ovalon
