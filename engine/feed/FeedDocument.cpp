#include "feed/FeedDocument.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "values/Exception.h"
#include "values/Text.h"

namespace ovalon {

namespace {

// Windows-1252 above 0x7F; the five unassigned bytes keep their C1 code points, as browsers decode them.
std::string Windows1252ToUtf8(std::string_view bytes) {
    static constexpr std::uint16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        AppendUtf8(byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte, out);
    }
    return out;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return lowered;
}

struct TIconvCloser {
    iconv_t Handle;
    ~TIconvCloser() { iconv_close(Handle); }
};

std::string ConvertWithIconv(std::string_view bytes, const std::string& encoding) {
    const iconv_t handle = iconv_open("UTF-8", encoding.c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) throw Exception("Unsupported encoding " + encoding);
    TIconvCloser closer{handle};
    std::string out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    size_t used = 0;
    for (;;) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        const size_t result = iconv(handle, inLeft ? &in : nullptr, &inLeft, &outPtr, &outLeft);
        used = out.size() - outLeft;
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        throw Exception(Format("Document is not valid %s (byte %zu)", encoding.c_str(),
                               static_cast<size_t>(in - bytes.data())));
    }
    out.resize(used);
    return out;
}

// The encoding named by the XML declaration at the start of an ASCII-compatible document, or "".
std::string DeclaredEncoding(std::string_view document) {
    if (document.substr(0, 5) != "<?xml") return {};
    const auto end = document.find("?>");
    if (end == std::string_view::npos || end > 1024) return {};
    const std::string_view declaration = document.substr(0, end);
    const auto key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    size_t i = key + 8;
    const auto skipBlanks = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                          declaration[i] == '\r' || declaration[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=') return {};
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    const auto close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(i + 1, close - i - 1));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}   // namespace

std::string FeedDocumentToUtf8(std::string_view document) {
    // A byte-order mark decides; without one the first characters show the code unit.
    if (StartsWith(document, "\xEF\xBB\xBF")) return std::string(document.substr(3));
    if (StartsWith(document, std::string_view("\xFF\xFE\0\0", 4)))
        return ConvertWithIconv(document.substr(4), "UTF-32LE");
    if (StartsWith(document, std::string_view("\0\0\xFE\xFF", 4)))
        return ConvertWithIconv(document.substr(4), "UTF-32BE");
    if (StartsWith(document, "\xFF\xFE")) return ConvertWithIconv(document.substr(2), "UTF-16LE");
    if (StartsWith(document, "\xFE\xFF")) return ConvertWithIconv(document.substr(2), "UTF-16BE");
    if (StartsWith(document, std::string_view("<\0?\0", 4))) return ConvertWithIconv(document, "UTF-16LE");
    if (StartsWith(document, std::string_view("\0<\0?", 4))) return ConvertWithIconv(document, "UTF-16BE");
    if (StartsWith(document, std::string_view("<\0\0\0", 4))) return ConvertWithIconv(document, "UTF-32LE");
    if (StartsWith(document, std::string_view("\0\0\0<", 4))) return ConvertWithIconv(document, "UTF-32BE");
    if (StartsWith(document, "\x4C\x6F\xA7\x94")) throw Exception("Unsupported encoding EBCDIC");

    const std::string declared = DeclaredEncoding(document);
    const std::string name = Lowered(declared);
    if (name.empty() || name == "utf-8" || name == "utf8") return std::string(document);
    // The labels that web browsers read as Windows-1252: a feed labelled ISO-8859-1 or US-ASCII very often
    // holds Windows-1252 quotes, dashes and euro signs.
    for (const char* label :
         {"windows-1252",    "cp1252",      "x-cp1252", "iso-8859-1", "iso8859-1",  "iso_8859-1",
          "iso_8859-1:1987", "latin1",      "latin-1",  "l1",         "iso-ir-100", "cp819",
          "ibm819",          "csisolatin1", "us-ascii", "ascii",      "us",         "ansi_x3.4-1968",
          "iso646-us",       "csascii"})
        if (name == label) return Windows1252ToUtf8(document);
    if (StartsWith(name, "utf-16") || StartsWith(name, "utf16") || StartsWith(name, "utf-32") ||
        StartsWith(name, "ucs-2") || StartsWith(name, "ucs-4") || StartsWith(name, "ucs2") ||
        StartsWith(name, "ucs4"))
        throw Exception("Document labelled " + declared + " but has UTF-8 content");
    return ConvertWithIconv(document, declared);
}

namespace {

class TMarkupScanner {
public:
    explicit TMarkupScanner(std::string_view text) : S(text) {}

    void Run() {
        size_t i = 0;
        for (size_t text = 0; (i = S.find('<', i)) != std::string_view::npos; text = i) {
            CharacterData(text, i);
            const std::string_view rest = S.substr(i);
            if (StartsWith(rest, "<!--")) {
                CountNode(i);
                i = Sized(i, After(S.find("-->", i + 4), 3));
            } else if (StartsWith(rest, "<![CDATA[")) {
                CountNode(i);
                i = Sized(i, After(S.find("]]>", i + 9), 3));
            } else if (StartsWith(rest, "<?")) {
                if (i > 0) CountNode(i);   // the XML declaration is no node
                i = Sized(i, After(S.find("?>", i + 2), 2));
            } else if (StartsWith(rest, "<!DOCTYPE")) {
                i = Doctype(i + 9);
            } else if (StartsWith(rest, "</")) {
                if (!FScopes.empty()) {
                    FInScope -= FScopes.back();
                    FScopes.pop_back();
                }
                i = After(S.find('>', i + 2), 1);
            } else if (StartsWith(rest, "<!")) {
                i += 2;
            } else {
                i = StartTag(i + 1);
            }
        }
    }

private:
    size_t After(size_t found, size_t length) const {
        return found == std::string_view::npos ? S.size() : found + length;
    }

    int LineOf(size_t position) const {
        int line = 1;
        for (size_t i = 0; i < position && i < S.size(); ++i) line += S[i] == '\n';
        return line;
    }

    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    void CountNode(size_t at) {
        if (++FNodes > TFeedMarkupLimits::MaxNodes)
            throw Exception(Format("The document has more than %zu nodes (line %d)",
                                   TFeedMarkupLimits::MaxNodes, LineOf(at)));
    }

    // Refuses a text, comment, section or instruction that runs from `begin` to `end` when the parser
    // would refuse it for its length; returns `end`.
    size_t Sized(size_t begin, size_t end) const {
        if (end - begin > TFeedMarkupLimits::MaxTextLength)
            throw Exception(Format("The document has a text of more than %zu bytes (line %d)",
                                   TFeedMarkupLimits::MaxTextLength, LineOf(begin)));
        return end;
    }

    // The character data between two pieces of markup: a text node for each run of it, and one for each
    // entity reference that the parser keeps as a node (any but the predefined ones and character
    // references), which also splits the text around it.
    void CharacterData(size_t begin, size_t end) {
        const std::string_view data = S.substr(0, end);   // searches stop at the end of the data
        size_t run = begin;   // where the current text node began
        for (size_t amp = data.find('&', begin); amp != std::string_view::npos;
             amp = data.find('&', amp + 1)) {
            // A name runs to ';'; what stops it sooner is no reference (and bounds the search).
            const size_t semicolon = data.find_first_of(";&< \t\r\n", amp + 1);
            if (semicolon == std::string_view::npos) break;
            if (data[semicolon] != ';') continue;
            const std::string_view name = S.substr(amp + 1, semicolon - amp - 1);
            if (name.empty() || name[0] == '#' || name == "amp" || name == "lt" || name == "gt" ||
                name == "quot" || name == "apos")
                continue;
            if (amp > run) CountNode(Sized(run, amp));
            CountNode(amp);
            run = semicolon + 1;
            amp = semicolon;
        }
        if (end > run) CountNode(Sized(run, end));
    }

    // A start tag from just after its '<'; returns where scanning goes on. Every attribute has one quoted
    // value, so counting the quoted values bounds what the parser can see, whatever the syntax around them.
    size_t StartTag(size_t j) {
        const size_t tagStart = j - 1;
        CountNode(tagStart);
        size_t attributes = 0, namespaces = 0;
        std::string_view lastName;
        while (j < S.size()) {
            const char c = S[j];
            if (c == '"' || c == '\'') {
                const size_t close = S.find(c, j + 1);
                if (close == std::string_view::npos) return S.size();
                Sized(j, close);
                ++attributes;
                CountNode(tagStart);   // the attribute and the text node of its value
                CountNode(tagStart);
                if (lastName == "xmlns" || StartsWith(lastName, "xmlns:")) ++namespaces;
                lastName = {};
                if (attributes > TFeedMarkupLimits::MaxAttributesPerElement)
                    throw Exception(Format("An element has more than %zu attributes (line %d)",
                                           TFeedMarkupLimits::MaxAttributesPerElement, LineOf(tagStart)));
                if (FInScope + namespaces > TFeedMarkupLimits::MaxNamespacesInScope)
                    throw Exception(Format("More than %zu namespace declarations are in scope (line %d)",
                                           TFeedMarkupLimits::MaxNamespacesInScope, LineOf(tagStart)));
                j = close + 1;
            } else if (c == '>') {
                if (S[j - 1] != '/') {
                    if (FScopes.size() >= TFeedMarkupLimits::MaxDepth)
                        throw Exception(Format("Excessive depth in document: %zu (line %d)",
                                               TFeedMarkupLimits::MaxDepth, LineOf(tagStart)));
                    FScopes.push_back(namespaces);
                    FInScope += namespaces;
                }
                return j + 1;
            } else if (c == '<') {
                return j;   // not well-formed: the parser stops here
            } else if (IsBlank(c) || c == '=' || c == '/') {
                ++j;
            } else {
                const size_t begin = j;
                while (j < S.size() && !IsBlank(S[j]) && S[j] != '=' && S[j] != '/' && S[j] != '>' &&
                       S[j] != '<' && S[j] != '"' && S[j] != '\'')
                    ++j;
                lastName = S.substr(begin, j - begin);
            }
        }
        return j;
    }

    // The end of a quoted literal starting at j, or the end of the text.
    size_t Literal(size_t j) const { return After(S.find(S[j], j + 1), 1); }

    // Skips to just after the '>' that ends a declaration, quoted literals included; `quoted` tells
    // whether the declaration held any.
    size_t DeclarationEnd(size_t j, bool* quoted = nullptr) const {
        while (j < S.size() && S[j] != '>') {
            if (S[j] == '"' || S[j] == '\'') {
                if (quoted) *quoted = true;
                j = Literal(j);
            } else {
                ++j;
            }
        }
        return j < S.size() ? j + 1 : j;
    }

    // Character data an internal entity may hold: no markup, no entity or parameter-entity reference, and
    // no character reference that stands for one of those characters.
    bool IsPlainText(std::string_view value) const {
        for (size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '<' || c == '%') return false;
            if (c != '&') continue;
            if (i + 1 >= value.size() || value[i + 1] != '#') return false;
            const bool hex = i + 2 < value.size() && value[i + 2] == 'x';
            size_t k = i + (hex ? 3 : 2);
            std::uint32_t code = 0;
            const size_t digits = k;
            for (; k < value.size() && k - digits < 8; ++k) {
                const char d = value[k];
                if (d >= '0' && d <= '9')
                    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d - '0');
                else if (hex && ((d | 0x20) >= 'a' && (d | 0x20) <= 'f'))
                    code = code * 16 + static_cast<std::uint32_t>((d | 0x20) - 'a' + 10);
                else
                    break;
            }
            if (k == digits || k >= value.size() || value[k] != ';') return false;
            if (code == '<' || code == '&' || code == '%') return false;
            i = k;
        }
        return true;
    }

    size_t EntityDeclaration(size_t j, size_t declarationStart) {
        while (j < S.size() && IsBlank(S[j])) ++j;
        if (j < S.size() && S[j] == '%') {
            ++j;
            while (j < S.size() && IsBlank(S[j])) ++j;
        }
        const size_t nameStart = j;
        while (j < S.size() && !IsBlank(S[j]) && S[j] != '>' && S[j] != '"' && S[j] != '\'') ++j;
        const std::string name(S.substr(nameStart, j - nameStart));
        while (j < S.size() && IsBlank(S[j])) ++j;
        if (j < S.size() && (S[j] == '"' || S[j] == '\'')) {
            const size_t end = Literal(j);
            const std::string_view value = S.substr(j + 1, end > j + 1 ? end - j - 2 : 0);
            if (!IsPlainText(value))
                throw Exception(Format("Entity '%s' holds markup or references: only plain-text entities are "
                                       "accepted (line %d)",
                                       name.c_str(), LineOf(declarationStart)));
            j = end;
        }
        return DeclarationEnd(j);
    }

    size_t Doctype(size_t j) {
        while (j < S.size() && S[j] != '>' && S[j] != '[') {
            if (S[j] == '"' || S[j] == '\'')
                j = Literal(j);
            else
                ++j;
        }
        if (j >= S.size() || S[j] == '>') return j + 1;
        ++j;   // the internal subset
        while (j < S.size() && S[j] != ']') {
            const std::string_view rest = S.substr(j);
            if (StartsWith(rest, "<!--")) {
                j = After(S.find("-->", j + 4), 3);
            } else if (StartsWith(rest, "<?")) {
                j = After(S.find("?>", j + 2), 2);
            } else if (StartsWith(rest, "<!ENTITY")) {
                j = EntityDeclaration(j + 8, j);
            } else if (StartsWith(rest, "<!ATTLIST")) {
                bool defaults = false;
                const size_t start = j;
                j = DeclarationEnd(j + 9, &defaults);
                // In an attribute-list declaration only a default value is quoted.
                if (defaults)
                    throw Exception(
                        Format("Attribute defaults are not accepted in a feed (line %d)", LineOf(start)));
            } else if (S[j] == '<') {
                j = DeclarationEnd(j + 1);
            } else if (S[j] == '"' || S[j] == '\'') {
                j = Literal(j);
            } else {
                ++j;
            }
        }
        return DeclarationEnd(j);
    }

    std::string_view S;
    std::vector<size_t> FScopes;   // namespace declarations of each open element
    size_t FInScope = 0;
    size_t FNodes = 0;
};

}   // namespace

void CheckFeedMarkup(std::string_view utf8) {
    TMarkupScanner(utf8).Run();
}

}   // namespace ovalon
