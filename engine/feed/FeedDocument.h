#pragma once
// What the feed reader does to a document before the XML parser sees it: the text is brought to UTF-8 by
// our own rules (byte-order mark, then the declared encoding; ISO-8859-1 and US-ASCII labels read as
// Windows-1252, as web browsers do), and the markup is checked against limits that keep the parser's work
// proportional to the document's size.
#include <cstddef>
#include <string>
#include <string_view>

namespace ovalon {

// The markup limits. libxml2 compares each attribute of an element with every earlier one and looks each
// name's prefix up through every namespace declaration in scope, so either count, unbounded, makes the
// parse quadratic; defaulted attributes and entities that carry markup multiply work beyond the bytes.
struct TFeedMarkupLimits {
    static constexpr std::size_t MaxAttributesPerElement = 100;
    static constexpr std::size_t MaxNamespacesInScope = 100;
    static constexpr std::size_t MaxDepth = 256;   // libxml2's own limit, checked here before it parses
    // Nodes of the whole document: elements, attributes (two each: the attribute and its value's text),
    // texts (each run of character data, split by the entity references kept as nodes), entity
    // references, comments, CDATA sections and processing instructions. A real feed of the largest size
    // accepted (16 MiB) has a few hundred thousand; markup packed denser than that is no feed, and
    // building its tree would take libxml2 over a second.
    static constexpr std::size_t MaxNodes = 1000000;
    // The longest text, comment, CDATA section, processing instruction or attribute value, in bytes:
    // libxml2's own limit, checked here so that the refusal says what it is.
    static constexpr std::size_t MaxTextLength = 10000000;
};

// The document as UTF-8 without a byte-order mark. Throws ovalon::Exception for an encoding that cannot be
// decoded ("Unsupported encoding <name>") or bytes that are not valid in it.
std::string FeedDocumentToUtf8(std::string_view document);

// Checks UTF-8 markup against the limits. Throws ovalon::Exception for an element with too many
// attributes, too many namespace declarations in scope, more nodes in all than MaxNodes, a text longer
// than MaxTextLength, nesting deeper than libxml2 accepts, an
// attribute-list declaration with a default value, and an internal entity whose value holds markup or
// references (only plain-text entities are accepted, which also refuses nested and recursive ones).
void CheckFeedMarkup(std::string_view utf8);

}   // namespace ovalon
