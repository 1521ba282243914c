/*
 * Tests the feed reader end to end: ParseFeed on in-memory documents, TFeedReader fetching through
 * THttpClient from a local TTestHttpServer, and the HTML helpers HtmlToText and ContainsHtmlTag on
 * their own. Small builders (RssChannel, AtomFeed, Repeated and lambdas inside tests) make
 * documents whose titles are compared in document order through Titles. ParseFailure turns a
 * thrown Exception into its message so refusals can be matched by full text or by prefix. The
 * cases cover RSS, RDF, Atom and iTunes feeds, character encodings, required channel fields,
 * entity expansion and its limits, caps on size, depth and node count, HTML-to-text flattening
 * with a bounded scan cost, and HTTP errors.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "feed/FeedReader.h"
#include "feed/HtmlText.h"
#include "feed/HttpClient.h"
#include "support/PeakMemory.h"
#include "support/TestHttpServer.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::test::TTestHttpServer;
using ovalon::testing::PeakMemoryGrowth;

namespace {

// Keeps item order. An item without a title contributes an empty string, as the rss2 case expects.
std::vector<std::string> Titles(const std::vector<TFeedEntry>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item.Title);
    return titles;
}

// Only Exception is caught, so any other exception type escapes and fails the calling test. A
// successful parse yields the marker "(no failure)", which no real message matches.
std::string ParseFailure(std::string_view document) {
    try {
        ParseFeed(document);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Shows which title counts. A prefixed media:title is skipped for the plain title, and the
// surrounding whitespace and line break are trimmed. A missing title gives "", CDATA keeps its
// markup as text, and character references are decoded.
const char* const Rss2 = R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:media="http://search.yahoo.com/mrss/">
  <channel>
    <title>News</title><link>http://example.org/</link><description>All of it</description>
    <item><media:title>not this one</media:title><title>  First
    </title><link>http://example.org/1</link></item>
    <item><description>an entry without a title</description></item>
    <item><title><![CDATA[Fish & <Chips>]]></title></item>
    <item><title>Tom &amp; Jerry &#8364;</title></item>
  </channel>
</rss>)";

// The RDF items sit beside the channel, not inside it, and both are read although the channel's
// sequence lists only one.
const char* const Rdf = R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
  <channel rdf:about="http://example.org/">
    <title>RDF news</title>
    <items><rdf:Seq><rdf:li resource="http://example.org/a"/></rdf:Seq></items>
  </channel>
  <item rdf:about="http://example.org/a"><title>Alpha</title></item>
  <item rdf:about="http://example.org/b"><title>Beta</title></item>
</rdf:RDF>)";

// The xhtml title is read as the text of its nested elements, so "Two <b>bold</b>" becomes "Two
// bold".
const char* const Atom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Atom news</title>
  <entry><title>One</title><id>1</id></entry>
  <entry><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Two <b>bold</b></div></title></entry>
</feed>)";

// The itunes namespace makes the format Itunes, and itunes:title is skipped in favour of the plain
// title.
const char* const Itunes = R"(<?xml version="1.0"?>
<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" version="2.0">
  <channel><title>Cast</title><link>http://example.org</link><description>d</description>
    <itunes:author>Someone</itunes:author>
    <item><itunes:title>Ignored</itunes:title><title>Episode 1</title></item>
  </channel>
</rss>)";

// Upper-case element names are still accepted as RSS.
const char* const UpperCaseRoot = R"(<RSS><CHANNEL><TITLE>t</TITLE><LINK>l</LINK><DESCRIPTION>d</DESCRIPTION>
  <ITEM><TITLE>Shouted</TITLE></ITEM></CHANNEL></RSS>)";

// Bytes 0xE9, 0x80, 0x93, 0x94 are é, €, “, ” in windows-1252.
const char* const Windows1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                "<rss><channel><title>t</title><link>l</link><description>d</description>"
                                "<item><title>Caf\xE9 \x80 \x93quoted\x94</title></item></channel></rss>";

// Expected to read as Atom even though its root carries no Atom namespace.
const char* const Latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<feed><entry><title>na\xEFve \xE0 la carte</title></entry></feed>";

// Writes a little-endian byte-order mark, then each 16-bit unit low byte first; for example, '<'
// (0x003C) becomes 3C 00.
std::string Utf16LittleEndian(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}   // namespace

// One server serves every case under its own path, and each case gets its own reader.
TEST(FeedReader, ReadsEveryFormatOverHttpWithTitlesInDocumentOrder) {
    const struct {
        const char* Name;
        std::string Document;
        TFeedFormat Format;
        std::vector<std::string> Titles;
    } cases[] = {
        {"rss2", Rss2, TFeedFormat::Rss, {"First", "", "Fish & <Chips>", "Tom & Jerry \u20AC"}},
        {"rdf", Rdf, TFeedFormat::Rdf, {"Alpha", "Beta"}},
        {"atom", Atom, TFeedFormat::Atom, {"One", "Two bold"}},
        {"itunes", Itunes, TFeedFormat::Itunes, {"Episode 1"}},
        {"upper", UpperCaseRoot, TFeedFormat::Rss, {"Shouted"}},
        {"cp1252", Windows1252, TFeedFormat::Rss, {"Caf\u00E9 \u20AC \u201Cquoted\u201D"}},
        {"latin1", Latin1, TFeedFormat::Atom, {"na\u00EFve \u00E0 la carte"}},
        {"utf16",
         Utf16LittleEndian(
             u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><feed><entry><title>\u00C5ngstr\u00F6m "
             u"\u20AC</title></entry></feed>"),
         TFeedFormat::Atom,
         {"\u00C5ngstr\u00F6m \u20AC"}},
    };
    TTestHttpServer server;
    THttpClient http;
    for (const auto& c : cases) {
        server.Serve(std::string("/") + c.Name, c.Document);
        TFeedReader reader(&http);
        reader.LoadFromHttp(server.Url(std::string("/") + c.Name));
        EXPECT_EQ(reader.Format(), c.Format) << c.Name;
        EXPECT_EQ(Titles(reader.Items()), c.Titles) << c.Name;
    }
}

// Messages are matched exactly as the reader words them. A root written with a prefix is refused
// even when the prefix maps to the Atom namespace, and a root with no channel is refused too.
TEST(FeedReader, RefusesUnknownRootsAndIncompleteChannels) {
    const struct {
        const char* Document;
        const char* Message;
    } cases[] = {
        {"<html><body>Not a feed</body></html>", "unkown format: html"},
        {"<atom:feed xmlns:atom='http://www.w3.org/2005/Atom'/>", "unkown format: atom:feed"},
        {"<rss><channel><title>t</title><link>l</link></channel></rss>",
         "Required Field Missing. Field: description"},
        {"<rss><channel><link>l</link><description>d</description></channel></rss>",
         "Required Field Missing. Field: title"},
        {"<rss><channel><title>t</title><description>d</description></channel></rss>",
         "Required Field Missing. Field: link"},
        // A prefixed element is an extension, not the channel's own field.
        {"<rss xmlns:x='urn:x'><channel><title>t</title><link>l</link><x:description>d</x:description>"
         "</channel></rss>",
         "Required Field Missing. Field: description"},
        {"<rss version='2.0'/>", "Required Field Missing. Field: channel"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFailure(c.Document), c.Message) << c.Document;
}

// Texts that are not well-formed XML, or that name an unknown charset, must fail with some message
// that is neither of the reader's own feed errors.
TEST(FeedReader, RefusesWhatIsNotXmlWithTheParsersMessage) {
    for (const char* document : {"", "Hello, world", "<rss><channel></rss>", "<rss>&nbsp;</rss>",
                                 "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><rss/>"}) {
        const std::string message = ParseFailure(document);
        EXPECT_NE(message, "(no failure)") << document;
        EXPECT_EQ(message.find("unkown format"), std::string::npos) << message;
        EXPECT_EQ(message.find("Required Field"), std::string::npos) << message;
    }
    // Only the empty document has its parser message checked word for word.
    EXPECT_EQ(ParseFailure(""), "Document is empty (line 1)");
}

TEST(FeedReader, LoadsNothingFromOutsideTheDocument) {
    // The file name carries the process id, so concurrent runs of this test do not share the file.
    const auto secret =
        std::filesystem::temp_directory_path() / ("ovalon-feed-secret-" + std::to_string(getpid()) + ".txt");
    // The temporary stream is closed at the end of this statement, so the marker is on disk before
    // any parse.
    std::ofstream(secret) << "TOP-SECRET-MARKER";
    TTestHttpServer server;
    server.Serve("/evil.dtd", "<!ENTITY leak 'FROM-THE-NETWORK'>");
    const std::string file = "file://" + secret.string();
    const std::string head = "<?xml version='1.0'?>\n";
    const std::string channel = "<rss><channel><title>t</title><link>l</link><description>d</description>";

    // Three ways of pulling in outside content: a local file through a general entity, a network
    // DTD through a parameter entity, and a network DTD as the external subset.
    const std::string documents[] = {
        // An external general entity naming a local file.
        head + "<!DOCTYPE rss [<!ENTITY xxe SYSTEM '" + file + "'>]>" + channel +
            "<item><title>A &xxe; B</title></item></channel></rss>",
        // An external parameter entity and an external DTD on the network.
        head + "<!DOCTYPE rss [<!ENTITY % remote SYSTEM '" + server.Url("/evil.dtd") + "'> %remote;]>" +
            channel + "<item><title>A B</title></item></channel></rss>",
        head + "<!DOCTYPE rss SYSTEM '" + server.Url("/evil.dtd") + "'>" + channel +
            "<item><title>A B</title></item></channel></rss>",
    };
    for (const auto& document : documents) {
        std::string outcome;
        // A thrown message would land in outcome and fail the check below, so each document must
        // parse; the message only helps the failure output.
        try {
            outcome = ParseFeed(document).Items.at(0).Title;
        } catch (const Exception& e) {
            outcome = e.what();
        }
        // The unexpanded reference leaves nothing behind.
        EXPECT_TRUE(outcome == "A  B" || outcome == "A B") << outcome;
    }
    // No request reached the server, so neither the parameter entity nor the external subset was
    // fetched.
    EXPECT_TRUE(server.Requests().empty());
    std::filesystem::remove(secret);
}

namespace {

// The prolog goes between the XML declaration and the root, where a DOCTYPE must stand. Titles are
// inserted unescaped, so callers write references and markup exactly as they want them parsed.
std::string RssChannel(const std::string& prolog, const std::vector<std::string>& titles) {
    std::string document = "<?xml version=\"1.0\"?>\n" + prolog +
                           "<rss version=\"0.91\"><channel><title>t</title><link>l</link>"
                           "<description>d</description>";
    for (const auto& title : titles) document += "<item><title>" + title + "</title></item>";
    return document + "</channel></rss>";
}

// Each string goes inside <entry> as given, so callers pass whole title elements with their
// attributes.
std::string AtomFeed(const std::vector<std::string>& titles) {
    std::string document =
        "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\"><title>t</title>";
    for (const auto& title : titles) document += "<entry>" + title + "</entry>";
    return document + "</feed>";
}

// The public identifier that marks a document as using the RSS 0.91 DTD, whose HTML entity names
// the reader then expands.
const std::string Rss091Public = "-//Netscape Communications//DTD RSS 0.91//EN";
const std::string Rss091Doctype = "<!DOCTYPE rss PUBLIC \"" + Rss091Public +
                                  "\" \"http://my.netscape.com/publish/formats/rss-0.91.dtd\">\n";

// Serves the document from the local server and reads it back as a feed.
std::vector<std::string> TitlesOverHttp(TTestHttpServer& server, const std::string& path,
                                        const std::string& document) {
    server.Serve(path, document);
    THttpClient http;
    TFeedReader reader(&http);
    reader.LoadFromHttp(server.Url(path));
    return Titles(reader.Items());
}

}   // namespace

TEST(FeedReader, EntitiesOfTheRss091DtdAndPlainInternalEntitiesAreExpanded) {
    const struct {
        const char* Name;
        std::string Document;
        std::vector<std::string> Titles;
    } cases[] = {
        {"rss091",
         RssChannel(Rss091Doctype, {"Caf&eacute; &amp; Bar", "a&nbsp;b &euro;5 &hellip;", "&bogus;x"}),
         {"Caf\u00E9 & Bar", "a\u00A0b \u20AC5 \u2026", "x"}},
        // The system identifier alone names the DTD as well.
        {"rss091system",
         RssChannel("<!DOCTYPE rss SYSTEM \"http://www.rssboard.org/rss-0.91.dtd\">", {"Caf&eacute;"}),
         {"Caf\u00E9"}},
        // Without that DTD the HTML names mean nothing (another DTD: the reference is dropped as before).
        {"otherdtd",
         RssChannel("<!DOCTYPE rss SYSTEM \"http://example.org/other.dtd\">", {"Caf&eacute;"}),
         {"Caf"}},
        {"internal",
         RssChannel("<!DOCTYPE rss [<!ENTITY company \"Acme Inc\"><!ENTITY copy \"&#169;\">]>",
                    {"&company; news", "&copy; 2024 &company;"}),
         {"Acme Inc news", "\u00A9 2024 Acme Inc"}},
        // A declared entity wins over the HTML name.
        {"declared",
         RssChannel("<!DOCTYPE rss PUBLIC \"" + Rss091Public +
                        "\" \"rss-0.91.dtd\" [<!ENTITY eacute \"E\">]>",
                    {"Caf&eacute;"}),
         {"CafE"}},
    };
    // In the first case the unknown name &bogus; is dropped rather than refused, leaving only "x".
    TTestHttpServer server;
    for (const auto& c : cases) {
        try {
            // The catch reports a refused case by name and lets the remaining cases run.
            EXPECT_EQ(TitlesOverHttp(server, std::string("/") + c.Name, c.Document), c.Titles) << c.Name;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.Name << ": " << e.what();
        }
    }
}

// Entity e12 would expand to 10^12 copies of "lol", 3×10^12 bytes. The expected refusal names e1,
// the lowest entity whose value holds references.
TEST(FeedReader, NestedRecursiveAndOversizedEntitiesAreRefusedAtOnce) {
    std::string laughs = "<!ENTITY e0 'lol'>";
    for (int i = 1; i <= 12; ++i) {
        laughs += "<!ENTITY e" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j) laughs += "&e" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    std::string uses;   // 65 uses of a 1 KiB entity: over the budget
    // 65 references to the 1024-byte entity total 66,560 bytes, past the 65,536-byte limit in the
    // expected message.
    for (int i = 0; i < 65; ++i) uses += "&k;";
    // The "hidden markup" case uses &#60;, a character reference to '<', so markup behind a
    // reference is refused like literal markup. The parameter entity carrying a declaration is
    // refused the same way.
    const struct {
        const char* Name;
        std::string Document;
        const char* Message;   // the message begins with this
    } cases[] = {
        {"laughs",
         "<?xml version='1.0'?><!DOCTYPE feed [" + laughs +
             "]><feed><entry><title>x&e12;y</title></entry></feed>",
         "Entity 'e1' holds markup or references"},
        {"recursive", RssChannel("<!DOCTYPE rss [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>", {"&a;"}),
         "Entity 'a' holds markup or references"},
        {"markup", RssChannel("<!DOCTYPE rss [<!ENTITY b \"<b>bold</b>\">]>", {"&b;"}),
         "Entity 'b' holds markup or references"},
        {"hidden markup", RssChannel("<!DOCTYPE rss [<!ENTITY b \"&#60;b>\">]>", {"&b;"}),
         "Entity 'b' holds markup or references"},
        {"parameter", RssChannel("<!DOCTYPE rss [<!ENTITY % p \"<!ATTLIST item a CDATA 'x'>\"> %p;]>", {"x"}),
         "Entity 'p' holds markup or references"},
        {"budget", RssChannel("<!DOCTYPE rss [<!ENTITY k \"" + std::string(1024, 'k') + "\">]>", {uses}),
         "Entity references expand to more than 65536 bytes"},
    };
    // How fast they are refused is measured in the feed benchmark.
    for (const auto& c : cases) {
        const std::string message = ParseFailure(c.Document);
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the expected text.
        EXPECT_EQ(message.rfind(c.Message, 0), 0u) << c.Name << ": " << message;
    }
}

TEST(FeedReader, HtmlTitlesShowAsTheTextAReaderSees) {
    // Titles of type html are decoded twice, once as XML and once as HTML. Type text and a missing
    // type keep the markup as literal text, and the type is matched regardless of case. Script
    // content is dropped and runs of spaces collapse to one.
    const std::vector<std::string> atom = {
        R"(<title type="html">It&amp;#8217;s a &amp;#8220;test&amp;#8221;</title>)",
        R"(<title type="html"><![CDATA[<b>Bold</b> and <a href="x?a=1&b=2">a   link</a><script>alert(1)</script>]]></title>)",
        R"(<title type="html">Tom &amp;amp; Jerry &amp;lt;3 &amp; friends &lt;3</title>)",
        R"(<title type="HTML">Line&lt;br&gt;break&lt;!-- note --&gt;&amp;nbsp;end</title>)",
        R"(<title type="text">&lt;b&gt;kept&lt;/b&gt;</title>)",
        R"(<title>&lt;b&gt;kept&lt;/b&gt;</title>)",
        R"(<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Two <b>bold</b></div></title>)",
    };
    // Plain RSS titles get one HTML decoding after XML: the doubly escaped one leaves
    // "&lt;b&gt;doubly&lt;/b&gt;", known tags are removed, and "<3" or "<that>" inside CDATA
    // survive as text.
    const std::vector<std::string> rss = {
        "&lt;b&gt;Bold&lt;/b&gt; news",
        "Tom &amp; Jerry &lt;3",
        "&amp;lt;b&amp;gt;doubly&amp;lt;/b&amp;gt;",
        "&lt;p&gt;Caf&amp;eacute;   &amp;amp; &lt;i&gt;more&lt;/i&gt;&lt;/p&gt;",
        "<![CDATA[Fish & <Chips> <3]]>",
        "<![CDATA[Use <em>this</em> & <that>]]>",
    };
    TTestHttpServer server;
    EXPECT_EQ(TitlesOverHttp(server, "/atom", AtomFeed(atom)),
              (std::vector<std::string>{"It\u2019s a \u201Ctest\u201D", "Bold and a link",
                                        "Tom & Jerry <3 & friends <3", "Line break\u00A0end", "<b>kept</b>",
                                        "<b>kept</b>", "Two bold"}));
    EXPECT_EQ(TitlesOverHttp(server, "/rss", RssChannel("", rss)),
              (std::vector<std::string>{"Bold news", "Tom & Jerry <3", "&lt;b&gt;doubly&lt;/b&gt;",
                                        "Caf\u00E9 & more", "Fish & <Chips> <3", "Use this & <that>"}));
}

TEST(FeedReader, Latin1AndAsciiLabelsAreReadAsWindows1252) {
    // 0x93 0x94 are curly quotes, 0x96 a dash, 0x80 the euro sign, 0xE9 e acute in Windows-1252.
    const std::string item = "<item><title>\x93Quoted\x94 \x96 \x80"
                             "5 caf\xE9</title></item>";
    const std::vector<std::string> expected = {"\u201CQuoted\u201D \u2013 \u20AC5 caf\u00E9"};
    TTestHttpServer server;
    // Every label, US-ASCII included, gets the same Windows-1252 reading.
    for (const std::string label : {"ISO-8859-1", "iso-8859-1", "latin1", "US-ASCII", "windows-1252"}) {
        const std::string document = "<?xml version=\"1.0\" encoding=\"" + label +
                                     "\"?><rss><channel><title>t</title><link>l</link><description>d"
                                     "</description>" +
                                     item + "</channel></rss>";
        EXPECT_EQ(TitlesOverHttp(server, "/" + label, document), expected) << label;
    }
    // Other labels keep their own meaning; a byte-order mark wins over the label; bad UTF-8 stays refused.
    EXPECT_EQ(Titles(ParseFeed("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><feed><entry><title>\xA4"
                               "</title></entry></feed>")
                         .Items),
              std::vector<std::string>{"\u20AC"});
    // The leading UTF-8 byte-order mark overrides the ISO-8859-1 label, so the title's bytes are
    // read as UTF-8.
    EXPECT_EQ(
        Titles(ParseFeed("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><feed><entry><title>"
                         "\xE2\x82\xAC</title></entry></feed>")
                   .Items),
        std::vector<std::string>{"\u20AC"});
    // A lone high byte under a UTF-8 label is invalid and is refused rather than guessed at.
    EXPECT_NE(
        ParseFailure("<?xml version=\"1.0\" encoding=\"UTF-8\"?><feed><entry><title>\xE9</title></entry>"
                     "</feed>"),
        "(no failure)");
}

TEST(FeedReader, MarkupThatWouldMakeTheParseQuadraticIsRefusedQuickly) {
    // Splices the item in just before the closing "</channel></rss>", after the channel's required
    // fields.
    const auto withItem = [](const std::string& item) {
        std::string document = RssChannel("", {});
        return document.insert(document.size() - std::string("</channel></rss>").size(), item);
    };
    // One item whose own tag carries the given number of attributes.
    const auto element = [](int attributes) {
        std::string tag = "<item";
        for (int i = 0; i < attributes; ++i) tag += " a" + std::to_string(i) + "='v'";
        return tag + "><title>x</title></item>";
    };
    // An item of n nodes in all; the channel around it has 11 more (rss, its version and the version's
    // text, channel, title, link, description, their three texts, the line break after the declaration).
    const auto elements = [](int n) {
        // For example, elements(5) gives <item>, two <b/>, <title> and its text: five nodes. So
        // elements(1000001 - 11) plus the 11 nodes around it is exactly one node over the limit.
        std::string item = "<item>";
        for (int i = 0; i < n - 3; ++i) item += "<b/>";
        return item + "<title>x</title></item>";
    };
    // A document whose deepest element is depth levels down (rss, channel and item are the first three).
    const auto nestedTo = [&withItem](int depth) {
        std::string inner;
        // For depth 256 the loop wraps 253 <b> levels inside the item at level 3, so the deepest
        // one sits at level 256.
        for (int i = 3; i < depth; ++i) inner = "<b>" + inner + "</b>";
        return withItem("<item><title>x</title>" + inner + "</item>");
    };
    std::string nested;   // 101 namespace declarations in scope, one per level
    // The 101 declarations exceed the limit of 100. The elements are never closed, yet the
    // expected message is the namespace one, not a well-formedness error.
    for (int i = 0; i < 101; ++i) nested += "<n xmlns:p" + std::to_string(i) + "='urn:x'>";
    const struct {
        const char* Name;
        std::string Document;
        const char* Message;   // empty: accepted
    } cases[] = {
        {"100 attributes", withItem(element(100)), ""},
        {"101 attributes", withItem(element(101)), "An element has more than 100 attributes"},
        {"200000 attributes", withItem(element(200000)), "An element has more than 100 attributes"},
        {"namespaces", "<rss><channel>" + nested, "More than 100 namespace declarations are in scope"},
        {"256 deep", nestedTo(256), ""},
        {"257 deep", nestedTo(257), "Excessive depth in document: 256"},
        {"a million and one nodes", withItem(elements(1000001 - 11)),
         "The document has more than 1000000 nodes"},
        {"a million", withItem(elements(1000000 - 11)), ""},
        {"attribute defaults", RssChannel("<!DOCTYPE rss [<!ATTLIST item a CDATA 'x'>]>", {"t"}),
         "Attribute defaults are not accepted in a feed"},
        {"no default", RssChannel("<!DOCTYPE rss [<!ATTLIST item a (x|y) #IMPLIED>]>", {"t"}), ""},
        {"quotes in comments and values",
         withItem("<!-- '\"'\"'\" --><item a='\"\"\"\"' b=\"''''\"><title>x</title></item>"), ""},
    };
    for (const auto& c : cases) {
        const std::string message = ParseFailure(c.Document);
        // An empty expected message means the case must parse without error.
        if (*c.Message)
            EXPECT_EQ(message.rfind(c.Message, 0), 0u) << c.Name << ": " << message;
        else
            EXPECT_EQ(message, "(no failure)") << c.Name;
    }
}

namespace {

// Reserving the full length up front avoids repeated regrowth for inputs of hundreds of thousands
// of pieces.
std::string Repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

}   // namespace

// Markup left open in an HTML title is read in one pass over the title: 65,536 "<!--" without an end
// once took 24 s (each scanned the rest of the title). Unclosed constructs show as the text they are.
TEST(FeedReader, UnclosedMarkupInHtmlTitlesIsReadInOnePass) {
    // The title text is escaped, so XML hands literal "<!--" runs to the HTML scan. That scan
    // shows them as text because none is closed.
    const std::string comments = Repeated("<!--", 65536);
    const std::string escaped = Repeated("&lt;!--", 65536);
    const auto atom = AtomFeed({"<title type=\"html\">" + escaped + "</title>"});
    EXPECT_EQ(Titles(ParseFeed(atom).Items), std::vector<std::string>{comments});
    // In RSS the closed <b> tags after the unclosed comments are still removed.
    const auto rss = RssChannel("", {escaped + "&lt;b&gt;bold&lt;/b&gt;"});
    EXPECT_EQ(Titles(ParseFeed(rss).Items), std::vector<std::string>{comments + "bold"});

    // The expected texts show the whitespace handling. In "unclosed end tags" each double space
    // becomes one and the final space is trimmed, giving 4 × 200,000 − 1 characters. "Quotes that
    // hold tags" loses only its trailing space, giving 14 × 100,000 − 1.
    const struct {
        const char* Name;
        std::string Html;
        std::string Text;
    } cases[] = {
        {"comments closed at the very end", comments + "-->shown", "shown"},
        {"unclosed quotes", Repeated("<a b='", 200000), Repeated("<a b='", 200000)},
        {"quotes that hold tags", Repeated("<a b=\"<a c='\" ", 100000),
         Repeated("<a b=\"<a c='\" ", 100000).substr(0, 1400000 - 1)},
        {"unclosed end tags", Repeated("</b  ", 200000), Repeated("</b ", 200000).substr(0, 800000 - 1)},
        {"script without an end", "shown<script>" + Repeated("</scrip", 200000), "shown"},
        {"references without an end", Repeated("&#x", 200000) + Repeated("&amp", 200000),
         Repeated("&#x", 200000) + Repeated("&amp", 200000)},
        {"sections", Repeated("<![CDATA[", 100000), Repeated("<![CDATA[", 100000)},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.Html), c.Text) << c.Name;
    // None of these inputs holds a complete tag, so the answer must be false.
    EXPECT_FALSE(ContainsHtmlTag(comments + Repeated("<a b='", 200000) + Repeated("</b  ", 200000)));
}

// What an HTML scan may cost: a few looks at each character of the title, whatever it holds. Inputs made
// to send the scan back over text it has read (markup that never ends, ends that come only at the very
// end, quotes that hold tags) made it quadratic before: 65,536 "<!--" took 24 s, and a later slip took
// a title test from 0.15 s to 99 s while it still passed, which a clock cannot catch but this count does.
TEST(FeedReader, HtmlScansLookAtEachCharacterABoundedNumberOfTimes) {
    constexpr std::size_t n = 20000;
    // This 602-character tag ("<a" then 300 " b") and the 600-letter names below are the over-long
    // markup the case names refer to.
    const std::string longTag = "<a" + Repeated(" b", 300);
    const struct {
        const char* Name;
        std::string Html;
    } cases[] = {
        {"comments without an end", Repeated("<!--", n)},
        {"comments closed at the very end", Repeated("<!--", n) + "-->"},
        {"comments each closed", Repeated("<!-- x -->", n)},
        {"unclosed quotes", Repeated("<a b='", n)},
        {"quotes of both kinds", Repeated("<a b='", n) + Repeated("<a b=\"", n)},
        {"quotes that hold tags", Repeated("<a b=\"<a c='\" ", n)},
        {"unclosed end tags", Repeated("</b  ", n)},
        {"tags longer than markup may be", Repeated(longTag, n / 100)},
        {"names longer than markup may be", Repeated("<" + std::string(600, 'a'), n / 100)},
        {"script without an end", "shown<script>" + Repeated("</scrip", n)},
        {"scripts inside a script", Repeated("<script>x</scrip", n) + "</script>"},
        {"references without an end", Repeated("&#x", n) + Repeated("&amp", n) + Repeated("&#", n)},
        {"sections", Repeated("<![CDATA[", n)},
        {"all of them", Repeated("<!--<a b='</b  <a b=\"<script>&#x", n)},
    };
    for (const auto& c : cases) {
        // HtmlToText must stay within the bound in both modes, with all elements or only known
        // ones.
        for (const bool knownOnly : {false, true}) {
            THtmlScanWork work;
            HtmlToText(c.Html, knownOnly, &work);
            EXPECT_GE(work.Looks, c.Html.size()) << c.Name;   // every character is seen
            // The bound is 12 looks per character of input.
            EXPECT_LE(work.Looks, 12 * c.Html.size()) << c.Name << (knownOnly ? ", known elements" : "");
        }
        THtmlScanWork work;
        ContainsHtmlTag(c.Html, &work);
        EXPECT_LE(work.Looks, 12 * c.Html.size()) << c.Name << ", looking for a tag";
    }
}

// Every kind of node counts against the limit: a document of a million entity references, comments,
// instructions, sections or texts is refused before libxml2 builds it (16 MiB of "&e;" once took 967 MB).
TEST(FeedReader, EveryKindOfNodeCountsAgainstTheLimit) {
    // One declared entity, whose references count as nodes in the cases below.
    const std::string doctype = "<!DOCTYPE rss [<!ENTITY e \"e\">]>";
    const std::string limit = "The document has more than 1000000 nodes";
    const struct {
        const char* Name;
        std::string Document;
    } cases[] = {
        {"entity references", RssChannel(doctype, {Repeated("&e;", 1000000)})},
        {"entity references between texts", RssChannel(doctype, {Repeated("x&e;", 500000)})},
        {"comments", RssChannel("", {Repeated("<!---->", 1000000)})},
        {"instructions", RssChannel("", {Repeated("<?p?>", 1000000)})},
        {"sections", RssChannel("", {Repeated("<![CDATA[]]>", 1000000)})},
        {"texts", RssChannel("", {Repeated("<b/>x", 500000)})},
    };
    // Each kind alone reaches the limit, by a million single pieces or half a million pairs of
    // nodes.
    for (const auto& c : cases) {
        const std::string message = ParseFailure(c.Document);
        EXPECT_EQ(message.rfind(limit, 0), 0u) << c.Name << ": " << message;
    }
    // What is accepted stays bounded: just under a million nodes of the costliest kind (attributes,
    // each with the text of its value, 100 to an element).
    std::string element = "<b";
    // Each element is 201 nodes: itself plus 100 attributes, each with the text of its value.
    // 4,900 elements make 984,900; adding item, title, its text and the 11 channel nodes gives
    // 984,914, under the million.
    for (int i = 0; i < 100; ++i) element += " a" + std::to_string(i) + "='v'";
    element += "/>";
    std::string many = RssChannel("", {});
    many.insert(many.size() - std::string("</channel></rss>").size(),
                "<item><title>x</title>" + Repeated(element, 4900) + "</item>");
    EXPECT_EQ(ParseFailure(many), "(no failure)");
    // PeakMemoryGrowth reports the memory added while the parse runs, which must stay under 300 MB
    // for this accepted document.
    const std::size_t peak = PeakMemoryGrowth([&] { ParseFeed(many); });
    std::printf("peak memory of %zu bytes with 490,000 attributes: %.1f MB\n", many.size(), peak / 1e6);
    EXPECT_LT(peak, 300u * 1000 * 1000);
}

// A title above libxml2's length limit is refused with the reader's own message; the content of script
// and style elements in an xhtml title is not shown.
TEST(FeedReader, LongTitlesAreRefusedAndHiddenXhtmlIsLeftOut) {
    // A title one byte over 10,000,000 is refused with the reader's message, while one of
    // 9,999,000 bytes passes intact.
    const std::string message = ParseFailure(RssChannel("", {std::string(10000001, 'x')}));
    EXPECT_EQ(message.rfind("The document has a text of more than 10000000 bytes", 0), 0u) << message;
    EXPECT_EQ(Titles(ParseFeed(RssChannel("", {std::string(9999000, 'x')})).Items).at(0).size(), 9999000u);
    // Script and style contents are dropped whatever the case of the tag name, and the result is
    // "Two bold" with no trailing space.
    const auto xhtml =
        AtomFeed({R"(<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Two )"
                  R"(<script>alert(1)</script><b>bold</b><style>b {}</style> <SCRIPT>x</SCRIPT>)"
                  R"(</div></title>)"});
    EXPECT_EQ(Titles(ParseFeed(xhtml).Items), std::vector<std::string>{"Two bold"});
}

// A 404 from the server comes back as an Exception whose text is the response's status line.
TEST(FeedReader, HttpFailureSurfacesAsTheRequestsOwnError) {
    TTestHttpServer server;
    THttpClient http;
    TFeedReader reader(&http);
    try {
        reader.LoadFromHttp(server.Url("/nothing-here"));
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "HTTP/1.1 404 Not Found");
    }
}
