#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "feed/FeedReader.h"
#include "feed/HttpClient.h"
#include "support/TestHttpServer.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::test::TTestHttpServer;

namespace {

std::vector<std::string> Titles(const std::vector<TFeedEntry>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) titles.push_back(item.Title);
    return titles;
}

std::string ParseFailure(std::string_view document) {
    try {
        ParseFeed(document);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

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

const char* const Rdf = R"(<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
  <channel rdf:about="http://example.org/">
    <title>RDF news</title>
    <items><rdf:Seq><rdf:li resource="http://example.org/a"/></rdf:Seq></items>
  </channel>
  <item rdf:about="http://example.org/a"><title>Alpha</title></item>
  <item rdf:about="http://example.org/b"><title>Beta</title></item>
</rdf:RDF>)";

const char* const Atom = R"(<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom">
  <title>Atom news</title>
  <entry><title>One</title><id>1</id></entry>
  <entry><title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">Two <b>bold</b></div></title></entry>
</feed>)";

const char* const Itunes = R"(<?xml version="1.0"?>
<rss xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" version="2.0">
  <channel><title>Cast</title><link>http://example.org</link><description>d</description>
    <itunes:author>Someone</itunes:author>
    <item><itunes:title>Ignored</itunes:title><title>Episode 1</title></item>
  </channel>
</rss>)";

const char* const UpperCaseRoot = R"(<RSS><CHANNEL><TITLE>t</TITLE><LINK>l</LINK><DESCRIPTION>d</DESCRIPTION>
  <ITEM><TITLE>Shouted</TITLE></ITEM></CHANNEL></RSS>)";

// Bytes 0xE9, 0x80, 0x93, 0x94 are é, €, “, ” in windows-1252.
const char* const Windows1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
                                "<rss><channel><title>t</title><link>l</link><description>d</description>"
                                "<item><title>Caf\xE9 \x80 \x93quoted\x94</title></item></channel></rss>";

const char* const Latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                           "<feed><entry><title>na\xEFve \xE0 la carte</title></entry></feed>";

std::string Utf16LittleEndian(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

}   // namespace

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

TEST(FeedReader, RefusesWhatIsNotXmlWithTheParsersMessage) {
    for (const char* document : {"", "Hello, world", "<rss><channel></rss>", "<rss>&nbsp;</rss>",
                                 "<?xml version=\"1.0\" encoding=\"no-such-charset\"?><rss/>"}) {
        const std::string message = ParseFailure(document);
        EXPECT_NE(message, "(no failure)") << document;
        EXPECT_EQ(message.find("unkown format"), std::string::npos) << message;
        EXPECT_EQ(message.find("Required Field"), std::string::npos) << message;
    }
    EXPECT_EQ(ParseFailure(""), "Document is empty (line 1)");
}

TEST(FeedReader, LoadsNothingFromOutsideTheDocument) {
    const auto secret =
        std::filesystem::temp_directory_path() / ("ovalon-feed-secret-" + std::to_string(getpid()) + ".txt");
    std::ofstream(secret) << "TOP-SECRET-MARKER";
    TTestHttpServer server;
    server.Serve("/evil.dtd", "<!ENTITY leak 'FROM-THE-NETWORK'>");
    const std::string file = "file://" + secret.string();
    const std::string head = "<?xml version='1.0'?>\n";
    const std::string channel = "<rss><channel><title>t</title><link>l</link><description>d</description>";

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
        try {
            outcome = ParseFeed(document).Items.at(0).Title;
        } catch (const Exception& e) {
            outcome = e.what();
        }
        // The unexpanded reference leaves nothing behind.
        EXPECT_TRUE(outcome == "A  B" || outcome == "A B") << outcome;
    }
    EXPECT_TRUE(server.Requests().empty());
    std::filesystem::remove(secret);
}

TEST(FeedReader, NestedEntitiesAreNotExpanded) {
    std::string dtd = "<!ENTITY e0 'lol'>";
    for (int i = 1; i <= 12; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " '";
        for (int j = 0; j < 10; ++j) dtd += "&e" + std::to_string(i - 1) + ";";
        dtd += "'>";
    }
    const std::string document = "<?xml version='1.0'?><!DOCTYPE feed [" + dtd +
                                 "]><feed><entry><title>x&e12;y</title></entry></feed>";
    std::string outcome;
    try {
        outcome = ParseFeed(document).Items.at(0).Title;
    } catch (const Exception& e) {
        outcome = e.what();
    }
    // Either the parser refuses the document or the reference is dropped; it never grows.
    EXPECT_TRUE(outcome == "xy" || outcome.find("entity") != std::string::npos) << outcome;
}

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
