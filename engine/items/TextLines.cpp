/*
 * Cuts a text into lines without copying it per line. The constructor drops everything from the
 * first NUL, counts the lines in one pass so the start table is reserved once, then stores where
 * each line begins. operator[] takes the span from one start to the next and strips the break at
 * its end. ToVector, operator== and SplitTextLines all read lines through operator[], so they see
 * the same cuts.
 */
#include "items/TextLines.h"

#include <stdexcept>

namespace ovalon {

TTextLines::TTextLines(std::string text) : FText(std::move(text)) {
    const std::size_t nul = FText.find('\0');
    if (nul != std::string::npos) FText.resize(nul);
    // Starts are stored as uint32_t, so a text this long is refused before any offset could wrap.
    if (FText.size() >= UINT32_MAX) throw std::length_error("The text is too long to be cut into lines");
    const std::string_view view(FText);
    std::size_t count = 0;   // lines: one for each break and one for a last line without a break
    for (std::size_t i = 0; i < view.size(); ++i)
        count += view[i] == '\n' || (view[i] == '\r' && (i + 1 == view.size() || view[i + 1] != '\n'));
    // The loop above counted breaks; a last line without one adds one more: "a\nb" gives 2, "a\n"
    // gives 1.
    if (!view.empty() && view.back() != '\n' && view.back() != '\r') ++count;
    FStarts.reserve(count);
    std::size_t start = 0;
    while (start < view.size()) {
        FStarts.push_back(static_cast<std::uint32_t>(start));
        const std::size_t end = view.find_first_of("\r\n", start);
        if (end == std::string_view::npos) break;
        start = end + 1;
        // CR LF is one break, so the LF is skipped rather than starting an empty line: for
        // "a\r\nb", end 1 gives start 3.
        if (view[end] == '\r' && start < view.size() && view[start] == '\n') ++start;
    }
}

std::string_view TTextLines::operator[](std::size_t index) const {
    const std::size_t start = FStarts[index];
    // The last line runs to the text's end, which may or may not hold a break.
    std::size_t end = index + 1 < FStarts.size() ? FStarts[index + 1] : FText.size();
    // A break is LF, CR or CR LF, and a line holds neither character.
    if (end > start && FText[end - 1] == '\n') --end;
    if (end > start && FText[end - 1] == '\r') --end;
    return std::string_view(FText).substr(start, end - start);
}

std::vector<std::string> TTextLines::ToVector() const {
    std::vector<std::string> strings;
    strings.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) strings.emplace_back((*this)[i]);
    return strings;
}

bool operator==(const TTextLines& lines, const std::vector<std::string>& strings) {
    if (lines.size() != strings.size()) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != strings[i]) return false;
    return true;
}

std::vector<std::string> SplitTextLines(std::string_view text) {
    return TTextLines(std::string(text)).ToVector();
}

}   // namespace ovalon
