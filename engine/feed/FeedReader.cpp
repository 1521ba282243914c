#include "feed/FeedReader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

#include "feed/FeedDocument.h"
#include "feed/HtmlText.h"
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

// What taking a title's text needs beyond its nodes.
struct TTextContext {
    const xmlDoc* Doc = nullptr;
    bool HtmlEntities = false;   // the document names the RSS 0.91 DTD, which defines HTML 4's entities
    size_t EntityBudget = FeedEntityBudget;   // bytes that entity references may still add
};

// An entity reference in a title: a plain-text internal entity of the document is expanded (the reader
// refuses any other internal entity before parsing, so this is one level); in an RSS 0.91 feed an
// undeclared HTML entity gives its character; anything else (an external entity) gives nothing.
void AppendEntity(const xmlNode* reference, std::string& text, TTextContext& context) {
    const xmlEntity* entity = xmlGetDocEntity(context.Doc, reference->name);
    if (entity) {
        if (entity->etype != XML_INTERNAL_GENERAL_ENTITY || !entity->content) return;
        const std::string_view value = reinterpret_cast<const char*>(entity->content);
        if (value.find_first_of("<&") != std::string_view::npos) return;
        if (value.size() > context.EntityBudget)
            throw Exception(Format("Entity references expand to more than %zu bytes", FeedEntityBudget));
        context.EntityBudget -= value.size();
        text += value;
        return;
    }
    if (context.HtmlEntities)
        if (const std::uint32_t code = HtmlEntityCodePoint(NameOf(reference))) AppendCodePoint(code, text);
}

// Elements whose content a reader never sees (in an xhtml title).
bool IsHiddenElement(const xmlNode* node) {
    return SameTextAZ(NameOf(node), "script") || SameTextAZ(NameOf(node), "style");
}

// The character data under a node, with entity references as AppendEntity takes them; the content of
// script and style elements is left out.
void AppendText(const xmlNode* node, std::string& text, TTextContext& context) {
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content) text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            if (!IsHiddenElement(child)) AppendText(child, text, context);
        } else if (child->type == XML_ENTITY_REF_NODE) {
            AppendEntity(child, text, context);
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

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    return text;
}

// Atom says how its title is written: type="html" (or Atom 0.3's "text/html") is escaped HTML, shown as
// the text a reader sees; "text", "xhtml" and no type are taken as they are.
bool IsHtmlAtomTitle(const xmlNode* title) {
    xmlChar* type = xmlGetNoNsProp(title, reinterpret_cast<const xmlChar*>("type"));
    if (!type) return false;
    const std::string value = Lowered(Trimmed(reinterpret_cast<const char*>(type)));
    xmlFree(type);
    return value == "html" || value == "text/html";
}

std::string TitleOf(const xmlNode* title, TFeedFormat format, TTextContext& context) {
    std::string text;
    AppendText(title, text, context);
    if (format == TFeedFormat::Atom)
        return IsHtmlAtomTitle(title) ? HtmlToText(text) : Trimmed(std::move(text));
    // RSS titles are plain text, but many feeds put escaped HTML into them: text that holds a well-formed
    // tag of a known HTML element is taken as HTML, anything else ("Tom & Jerry <3") as it is.
    if (ContainsHtmlTag(text)) return HtmlToText(text, true);
    return Trimmed(std::move(text));
}

void AddEntries(const xmlNode* parent, std::string_view entryName, TFeed& feed, TTextContext& context) {
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (!IsFeedElement(child, entryName)) continue;
        TFeedEntry entry;
        if (const xmlNode* title = FindChild(child, "title"))
            entry.Title = TitleOf(title, feed.Format, context);
        feed.Items.push_back(std::move(entry));
    }
}

bool NamesRss091Dtd(const xmlDoc* doc) {
    const xmlDtd* dtd = doc->intSubset;
    if (!dtd) return false;
    if (dtd->ExternalID && std::string_view(reinterpret_cast<const char*>(dtd->ExternalID)) ==
                               "-//Netscape Communications//DTD RSS 0.91//EN")
        return true;
    if (!dtd->SystemID) return false;
    const std::string system = Lowered(reinterpret_cast<const char*>(dtd->SystemID));
    const std::string_view file = "rss-0.91.dtd";
    return system.size() >= file.size() &&
           system.compare(system.size() - file.size(), file.size(), file) == 0;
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
    if (document.size() > static_cast<size_t>(INT_MAX) / 4) throw Exception("Document is too large");
    // The parser gets UTF-8 that has passed the markup limits, so its work stays bounded.
    const std::string utf8 = FeedDocumentToUtf8(document);
    if (utf8.size() > static_cast<size_t>(INT_MAX)) throw Exception("Document is too large");
    CheckFeedMarkup(utf8);

    std::unique_ptr<xmlParserCtxt, TContextDeleter> context(xmlNewParserCtxt());
    if (!context) throw Exception("Out of memory");
    // No network, no DTD loading, no entity substitution, the encoding declaration already taken into
    // account; errors are collected here, not printed.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
    std::unique_ptr<xmlDoc, TDocDeleter> doc(xmlCtxtReadMemory(
        context.get(), utf8.data(), static_cast<int>(utf8.size()), nullptr, "UTF-8", options));
    if (!doc) throw Exception(ParserMessage(context.get()));
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root) throw Exception("Document is empty");

    TFeed feed;
    TTextContext text;
    text.Doc = doc.get();
    text.HtmlEntities = NamesRss091Dtd(doc.get());
    const std::string rootName = QualifiedName(root);
    if (SameTextAZ(rootName, "rss")) {
        feed.Format = HasItunesMark(root) ? TFeedFormat::Itunes : TFeedFormat::Rss;
        const xmlNode* channel = FindChild(root, "channel");
        if (!channel) ThrowMissing("channel");
        for (const char* field : {"title", "link", "description"})
            if (!FindChild(channel, field)) ThrowMissing(field);
        AddEntries(channel, "item", feed, text);
    } else if (SameTextAZ(rootName, "rdf:rdf")) {
        feed.Format = TFeedFormat::Rdf;
        AddEntries(root, "item", feed, text);
    } else if (SameTextAZ(rootName, "feed")) {
        feed.Format = TFeedFormat::Atom;
        AddEntries(root, "entry", feed, text);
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
