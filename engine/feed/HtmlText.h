#pragma once
// HTML as the text a reader sees, for feed titles that carry HTML: tags, comments and the content of
// script and style elements removed, character and entity references decoded (HTML 4's named entities),
// runs of blanks folded to one space and the ends trimmed. Text that is not a well-formed tag or a known
// reference stays as it is, so "Tom & Jerry <3" passes unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ovalon {

// The code point of an HTML 4 named entity ("eacute" gives U+00E9), or 0 for an unknown name.
std::uint32_t HtmlEntityCodePoint(std::string_view name);

// Appends the UTF-8 form of a code point; invalid ones (surrogates, above U+10FFFF, 0) give U+FFFD.
void AppendCodePoint(std::uint32_t code, std::string& out);

// What a scan of HTML cost: the characters it looked at, each look counted (a search counts every
// character it passes over). A scan looks at each character a bounded number of times, so this stays
// a small multiple of the text's length whatever the text holds.
struct THtmlScanWork {
    std::size_t Looks = 0;
};

// Whether UTF-8 text holds at least one well-formed start or end tag of a known HTML element. The
// scan's cost is added to `work` when given.
bool ContainsHtmlTag(std::string_view text, THtmlScanWork* work = nullptr);

// The visible text of UTF-8 HTML. With `knownElementsOnly`, only tags of known HTML elements are markup.
// The scan's cost is added to `work` when given.
std::string HtmlToText(std::string_view html, bool knownElementsOnly = false, THtmlScanWork* work = nullptr);

}   // namespace ovalon
