#pragma once
// The feed reader: parses an RSS (0.9x/2.0, iTunes), RDF (RSS 1.0) or Atom document into its channel and
// entries. Only entry titles are kept. The XML parser runs with network access, DTD loading and entity
// expansion switched off, so a document can make the reader load nothing but itself; the reader expands
// what a title needs itself: plain-text entities declared in the document (one level, within a budget) and,
// in feeds that name the RSS 0.91 DTD, the HTML 4 entities that DTD defines. Titles written as HTML (Atom
// type="html", escaped tags in RSS) become the text a reader sees.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ovalon {

class THttpClient;

enum class TFeedFormat { Rss, Itunes, Rdf, Atom };

struct TFeedEntry {
    std::string Title;   // UTF-8, blanks and line breaks around it trimmed
};

// The bytes that entity references may add to a document's titles, all together.
inline constexpr std::size_t FeedEntityBudget = 64 * 1024;

struct TFeed {
    TFeedFormat Format = TFeedFormat::Rss;
    std::vector<TFeedEntry> Items;   // in document order
};

// Throws ovalon::Exception: the parser's message for a document that is not XML, the markup limits'
// message for one that would make the parser's work grow faster than its size (see FeedDocument.h),
// "unkown format: <root>" for an unknown root element, "Required Field Missing. Field: <name>" for an RSS
// channel without title, link or description.
TFeed ParseFeed(std::string_view document);

// Fetches a feed through an HTTP client it does not own, then parses it.
class TFeedReader {
public:
    explicit TFeedReader(const THttpClient* http = nullptr) : FHttp(http) {}

    void SetHttpClient(const THttpClient* http) { FHttp = http; }
    // One GET of `url`, then the parse; on failure the previous entries are kept.
    void LoadFromHttp(const std::string& url);
    void LoadFromString(std::string_view document);

    const std::vector<TFeedEntry>& Items() const { return FFeed.Items; }
    TFeedFormat Format() const { return FFeed.Format; }

private:
    const THttpClient* FHttp;
    TFeed FFeed;
};

}   // namespace ovalon
