#include "feed/HtmlText.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <iterator>

#include "values/Text.h"

namespace ovalon {

namespace {

// HTML 4.01 and the common HTML5 elements.
constexpr std::string_view KnownElements[] = {
    "a",          "abbr",   "acronym",  "address",  "applet",   "area",    "article",  "aside",
    "audio",      "b",      "base",     "basefont", "bdi",      "bdo",     "big",      "blink",
    "blockquote", "body",   "br",       "button",   "canvas",   "caption", "center",   "cite",
    "code",       "col",    "colgroup", "data",     "dd",       "del",     "details",  "dfn",
    "dialog",     "dir",    "div",      "dl",       "dt",       "em",      "embed",    "fieldset",
    "figcaption", "figure", "font",     "footer",   "form",     "frame",   "frameset", "h1",
    "h2",         "h3",     "h4",       "h5",       "h6",       "head",    "header",   "hr",
    "html",       "i",      "iframe",   "img",      "input",    "ins",     "kbd",      "label",
    "legend",     "li",     "link",     "main",     "map",      "mark",    "menu",     "meta",
    "meter",      "nav",    "nobr",     "noframes", "noscript", "object",  "ol",       "optgroup",
    "option",     "output", "p",        "param",    "picture",  "pre",     "progress", "q",
    "rp",         "rt",     "ruby",     "s",        "samp",     "script",  "section",  "select",
    "small",      "source", "span",     "strike",   "strong",   "style",   "sub",      "summary",
    "sup",        "table",  "tbody",    "td",       "textarea", "tfoot",   "th",       "thead",
    "time",       "title",  "tr",       "tt",       "u",        "ul",      "var",      "video",
    "wbr",
};

// Elements a reader sees as a break between words.
constexpr std::string_view BreakingElements[] = {
    "address", "article", "blockquote", "br", "dd",     "div", "dl", "dt", "footer",  "h1", "h2",
    "h3",      "h4",      "h5",         "h6", "header", "hr",  "li", "p",  "section", "td", "tr"};

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return lowered;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The text a scan reads. Every character it looks at is counted, a search counting each one it passes
// over, so that what a scan costs can be reported (and a scan that reads the same text again and again
// shows it).
class TScanText {
public:
    TScanText(std::string_view text, std::size_t& looks) : FText(text), FLooks(&looks) {}

    size_t size() const { return FText.size(); }
    char operator[](size_t i) const {
        ++*FLooks;
        return FText[i];
    }
    size_t find(char c, size_t from) const { return Counted(FText.find(c, from), from, 1); }
    size_t find(std::string_view what, size_t from) const {
        return Counted(FText.find(what, from), from, what.size());
    }
    // Text for comparing with a name: its characters count as looked at.
    std::string_view substr(size_t from, size_t length) const {
        const std::string_view part = FText.substr(std::min(from, FText.size()), length);
        *FLooks += part.size();
        return part;
    }
    // The first `length` characters, counted with this text.
    TScanText First(size_t length) const { return TScanText(FText.substr(0, length), *FLooks); }

private:
    size_t Counted(size_t found, size_t from, size_t length) const {
        const size_t end = found == std::string_view::npos ? FText.size() : found + length;
        if (end > from) *FLooks += end - from;
        return found;
    }

    std::string_view FText;
    std::size_t* FLooks;
};

struct TTag {
    size_t Length = 0;   // 0: no tag here
    std::string Name;   // lower case; for a comment, "!--"
    bool End = false;
};

// Longer tags are not taken for markup: it keeps the work at each '<' bounded.
constexpr size_t MaxTagLength = 512;

// Where the first "-->" at or after a place begins, for places taken from the start of a text to its end:
// one search serves every "<!--" before the end it found (or all of them when there is none), so finding
// the ends of all comments costs one pass over the text.
class TCommentEnds {
public:
    explicit TCommentEnds(const TScanText& text) : S(text) {}
    size_t From(size_t place) {
        if (!FSearched || (FEnd != std::string_view::npos && FEnd < place)) {
            FEnd = S.find("-->", place);
            FSearched = true;
        }
        return FEnd;
    }

private:
    TScanText S;
    bool FSearched = false;
    size_t FEnd = std::string_view::npos;
};

// A well-formed tag at `i` (which holds '<'): <name attr attr=value attr="value" ...>, <name/>,
// </name>, or a comment <!-- ... --> (of any length).
//
// Apart from comments, the work is linear in the text over all the places a scan asks about: a tag's
// name, the blanks after it and each attribute end where only that tag can end them (names stop at
// '<', and a quoted value ends at the first quote of its kind), so two tags never read the same
// attribute, and quoted values of one kind never overlap.
TTag TagAt(const TScanText& text, size_t i, TCommentEnds& comments) {
    TTag tag;
    size_t j = i + 1;
    if (text.substr(i, 4) == "<!--") {
        const size_t end = comments.From(i + 4);
        if (end == std::string_view::npos) return tag;
        tag.Name = "!--";
        tag.Length = end + 3 - i;
        return tag;
    }
    const TScanText s = text.First(std::min(text.size(), i + MaxTagLength));
    if (j < s.size() && s[j] == '/') {
        tag.End = true;
        ++j;
    }
    const size_t nameStart = j;
    if (j >= s.size() || !IsLetter(s[j])) return tag;
    while (j < s.size() && (IsLetter(s[j]) || IsDigit(s[j]))) ++j;
    tag.Name = Lowered(s.substr(nameStart, j - nameStart));
    for (;;) {
        const size_t beforeBlanks = j;
        while (j < s.size() && IsBlank(s[j])) ++j;
        if (j >= s.size()) return {};
        if (s[j] == '>') break;
        if (!tag.End && s[j] == '/' && j + 1 < s.size() && s[j + 1] == '>') {
            ++j;
            break;
        }
        if (tag.End || j == beforeBlanks) return {};   // attributes need a blank before them
        const size_t attributeStart = j;
        while (j < s.size() && !IsBlank(s[j]) && s[j] != '=' && s[j] != '>' && s[j] != '/' && s[j] != '"' &&
               s[j] != '\'' && s[j] != '<')
            ++j;
        if (j == attributeStart) return {};
        size_t k = j;
        while (k < s.size() && IsBlank(s[k])) ++k;
        if (k < s.size() && s[k] == '=') {
            ++k;
            while (k < s.size() && IsBlank(s[k])) ++k;
            if (k >= s.size()) return {};
            if (s[k] == '"' || s[k] == '\'') {
                const size_t close = s.find(s[k], k + 1);
                if (close == std::string_view::npos) return {};
                j = close + 1;
            } else {
                const size_t valueStart = k;
                while (k < s.size() && !IsBlank(s[k]) && s[k] != '>' && s[k] != '"' && s[k] != '\'' &&
                       s[k] != '<' && s[k] != '=' && s[k] != '`')
                    ++k;
                if (k == valueStart) return {};
                j = k;
            }
        }
    }
    tag.Length = j + 1 - i;
    return tag;
}

bool IsKnown(const std::string& name) {
    return std::find(std::begin(KnownElements), std::end(KnownElements), name) != std::end(KnownElements);
}

// A reference at `i` (which holds '&'): its length and the decoded text, or length 0.
size_t ReferenceAt(const TScanText& s, size_t i, std::string& decoded) {
    size_t j = i + 1;
    if (j < s.size() && s[j] == '#') {
        ++j;
        const bool hex = j < s.size() && (s[j] == 'x' || s[j] == 'X');
        if (hex) ++j;
        const size_t digits = j;
        std::uint32_t code = 0;
        while (j < s.size() && j - digits < 8) {
            const char d = s[j];
            if (IsDigit(d))
                code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d - '0');
            else if (hex && (d | 0x20) >= 'a' && (d | 0x20) <= 'f')
                code = code * 16 + static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
            else
                break;
            ++j;
        }
        if (j == digits || j >= s.size() || s[j] != ';') return 0;
        AppendCodePoint(code, decoded);
        return j + 1 - i;
    }
    const size_t nameStart = j;
    while (j < s.size() && j - nameStart < 16 && (IsLetter(s[j]) || IsDigit(s[j]))) ++j;
    if (j == nameStart || j >= s.size() || s[j] != ';') return 0;
    const std::uint32_t code = HtmlEntityCodePoint(s.substr(nameStart, j - nameStart));
    if (code == 0) return 0;
    AppendCodePoint(code, decoded);
    return j + 1 - i;
}

}   // namespace

std::uint32_t HtmlEntityCodePoint(std::string_view name) {
    if (name.empty() || name.size() > 16) return 0;
    const std::string zeroEnded(name);
    const htmlEntityDesc* entity = htmlEntityLookup(reinterpret_cast<const xmlChar*>(zeroEnded.c_str()));
    return entity ? entity->value : 0;
}

void AppendCodePoint(std::uint32_t c, std::string& out) {
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    AppendUtf8(c, out);
}

bool ContainsHtmlTag(std::string_view text, THtmlScanWork* work) {
    THtmlScanWork own;
    const TScanText scanned(text, (work ? *work : own).Looks);
    TCommentEnds comments(scanned);
    for (size_t i = scanned.find('<', 0); i != std::string_view::npos; i = scanned.find('<', i + 1)) {
        const TTag tag = TagAt(scanned, i, comments);
        if (tag.Length && tag.Name != "!--" && IsKnown(tag.Name)) return true;
    }
    return false;
}

std::string HtmlToText(std::string_view source, bool knownElementsOnly, THtmlScanWork* work) {
    THtmlScanWork own;
    const TScanText html(source, (work ? *work : own).Looks);
    TCommentEnds comments(html);
    std::string text;
    text.reserve(html.size());
    bool blank = false;   // a blank is due before the next visible character
    const auto put = [&](std::string_view visible) {
        if (blank && !text.empty()) text += ' ';
        blank = false;
        text += visible;
    };
    for (size_t i = 0; i < html.size();) {
        const char c = html[i];
        if (IsBlank(c)) {
            blank = true;
            ++i;
            continue;
        }
        if (c == '<') {
            const TTag tag = TagAt(html, i, comments);
            if (tag.Length && (tag.Name == "!--" || !knownElementsOnly || IsKnown(tag.Name))) {
                i += tag.Length;
                if (!tag.End && (tag.Name == "script" || tag.Name == "style")) {
                    // Their content is never shown: skip to the matching end tag (or the end).
                    size_t end = i;
                    for (; (end = html.find("</", end)) != std::string_view::npos; end += 2)
                        if (Lowered(html.substr(end + 2, tag.Name.size())) == tag.Name) break;
                    if (end == std::string_view::npos) break;
                    const TTag close = TagAt(html, end, comments);
                    i = end + (close.Length ? close.Length : tag.Name.size() + 2);
                }
                if (std::find(std::begin(BreakingElements), std::end(BreakingElements), tag.Name) !=
                    std::end(BreakingElements))
                    blank = true;
                continue;
            }
        } else if (c == '&') {
            std::string decoded;
            if (const size_t length = ReferenceAt(html, i, decoded)) {
                if (decoded.size() == 1 && IsBlank(decoded[0]))
                    blank = true;
                else
                    put(decoded);
                i += length;
                continue;
            }
        }
        put(source.substr(i, 1));
        ++i;
    }
    return text;
}

}   // namespace ovalon
