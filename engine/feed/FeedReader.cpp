#include "feed/FeedReader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <memory>
#include <mutex>

#include "feed/HttpClient.h"
#include "values/Exception.h"
#include "values/Text.h"

namespace ovalon {

namespace {

// Nothing outside the document is ever loaded: no external DTD, no external entity, whatever it names.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Some failures (bad bytes for the declared encoding) go to the generic handler, which prints to stderr;
// the parser context keeps them for the message anyway.
void IgnoreGenericError(void*, const char*, ...) {}

void InitXmlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
    });
}

struct TDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

std::string_view NameOf(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

std::string QualifiedName(const xmlNode* node) {
    std::string name;
    if (node->ns && node->ns->prefix) {
        name = reinterpret_cast<const char*>(node->ns->prefix);
        name += ':';
    }
    name += NameOf(node);
    return name;
}

// Feed elements are the unprefixed ones; prefixed extensions (itunes:title, media:title, dc:...) never match.
bool IsFeedElement(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && !(node->ns && node->ns->prefix) &&
           SameTextAZ(NameOf(node), name);
}

const xmlNode* FindChild(const xmlNode* parent, std::string_view name) {
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (IsFeedElement(child, name)) return child;
    return nullptr;
}

// The character data under a node. Entity references are not expanded (only the predefined entities and
// character references, which the parser turns into text itself, come through).
void AppendText(const xmlNode* node, std::string& text) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            AppendText(child, text);
        }
    }
}

std::string Trimmed(std::string text) {
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void AddEntries(const xmlNode* parent, std::string_view entryName, TFeed& feed) {
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (!IsFeedElement(child, entryName)) continue;
        TFeedEntry entry;
        if (const xmlNode* title = FindChild(child, "title")) {
            AppendText(title, entry.Title);
            entry.Title = Trimmed(std::move(entry.Title));
        }
        feed.Items.push_back(std::move(entry));
    }
}

bool HasItunesMark(const xmlNode* root) {
    for (const xmlNs* ns = root->nsDef; ns; ns = ns->next)
        if (ns->prefix && SameTextAZ(reinterpret_cast<const char*>(ns->prefix), "itunes")) return true;
    for (const xmlAttr* attribute = root->properties; attribute; attribute = attribute->next)
        if (SameTextAZ(reinterpret_cast<const char*>(attribute->name), "itunes")) return true;
    return false;
}

[[noreturn]] void ThrowMissing(const char* field) {
    throw Exception(std::string("Required Field Missing. Field: ") + field);
}

std::string ParserMessage(const xmlParserCtxt* context) {
    const xmlError* error = xmlCtxtGetLastError(const_cast<xmlParserCtxt*>(context));
    if (!error || !error->message) return "Document is empty";
    std::string message = Trimmed(error->message);
    if (error->line > 0) message += Format(" (line %d)", error->line);
    return message;
}

}   // namespace

TFeed ParseFeed(std::string_view document) {
    InitXmlOnce();
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);   // per thread in libxml2
    if (document.size() > static_cast<size_t>(INT_MAX)) throw Exception("Document is too large");

    std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
    if (!context) throw Exception("Out of memory");
    // No network, no DTD loading, no entity substitution; errors are collected here, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, TDocDeleter> doc(xmlCtxtReadMemory(
        context.get(), document.data(), static_cast<int>(document.size()), nullptr, nullptr, options));
    if (!doc) throw Exception(ParserMessage(context.get()));
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw Exception("Document is empty");

    TFeed feed;
    const std::string rootName = QualifiedName(root);
    if (SameTextAZ(rootName, "rss")) {
        feed.Format = HasItunesMark(root) ? TFeedFormat::Itunes : TFeedFormat::Rss;
        const xmlNode* channel = FindChild(root, "channel");
        if (!channel) ThrowMissing("channel");
        for (const char* field : {"title", "link", "description"})
            if (!FindChild(channel, field)) ThrowMissing(field);
        AddEntries(channel, "item", feed);
    } else if (SameTextAZ(rootName, "rdf:rdf")) {
        feed.Format = TFeedFormat::Rdf;
        AddEntries(root, "item", feed);
    } else if (SameTextAZ(rootName, "feed")) {
        feed.Format = TFeedFormat::Atom;
        AddEntries(root, "entry", feed);
    } else {
        throw Exception("unkown format: " + rootName);
    }
    return feed;
}

void TFeedReader::LoadFromHttp(const std::string& url) {
    if (!FHttp) throw Exception("The feed reader has no HTTP client");
    LoadFromString(FHttp->Get(url));
}

void TFeedReader::LoadFromString(std::string_view document) {
    FFeed = ParseFeed(document);
}

}   // namespace ovalon
