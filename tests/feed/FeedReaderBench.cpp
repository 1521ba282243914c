// Parse cost of typical and large feeds, and one GET of a feed from a local server.
#include <benchmark/benchmark.h>

#include <string>

#include "feed/FeedReader.h"
#include "feed/HttpClient.h"
#include "support/TestHttpServer.h"

namespace {

std::string RssWithItems(int count) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>"
                           "<title>News</title><link>http://example.org/</link><description>d</description>";
    for (int i = 0; i < count; ++i)
        document += "<item><title>Headline number " + std::to_string(i) +
                    "</title><link>http://example.org/" + std::to_string(i) +
                    "</link><description>Some longer text describing the entry, as feeds carry.</description>"
                    "<pubDate>Mon, 01 Jan 2024 00:00:00 GMT</pubDate></item>";
    return document + "</channel></rss>";
}

void BM_ParseRss(benchmark::State& state) {
    const std::string document = RssWithItems(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ovalon::ParseFeed(document));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_ParseRss)->Arg(20)->Arg(1000);
// The largest feed (14 MB) takes a third of a second a parse: one iteration alone would be the cold one,
// with the allocator and caches still empty. It warms up first, then runs for seconds, three times over,
// and reports each run with the mean, median and spread of the three.
BENCHMARK(BM_ParseRss)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(1.0)
    ->MinTime(4.0)
    ->Repetitions(3);

// Documents just under the size cap built to make the parser's work grow faster than their size: one
// element with 200,000 attributes, elements with as many attributes as accepted, namespace declarations
// nested as deep as accepted, and the densest plain markup. Each must be parsed or refused well within 1 s.
std::string Hostile(int shape) {
    const std::size_t cap = 16u * 1024u * 1024u - 64;
    std::string document = "<rss><channel><title>t</title><link>l</link><description>d</description>";
    if (shape == 0) {
        document += "<item";
        for (int i = 0; i < 200000; ++i) document += " a" + std::to_string(i) + "=''";
        document += "/>";
    } else if (shape == 1) {
        while (document.size() < cap - 2048) {
            document += "<item";
            for (int i = 0; i < 100; ++i) document += " a" + std::to_string(i) + "=''";
            document += "/>\n";
        }
    } else if (shape == 2) {
        for (int i = 0; i < 98; ++i) document += "<n xmlns:p" + std::to_string(i) + "='u'>\n";
        while (document.size() < cap - 2048) document += "<x/><x/><x/><x/><x/><x/><x/><x/><x/><x/>\n";
    } else {
        while (document.size() < cap - 2048) document += "<item><title>x</title></item>\n";
    }
    return document;
}

void BM_ParseHostile(benchmark::State& state) {
    const std::string document = Hostile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(ovalon::ParseFeed(document));
        } catch (const std::exception&) {
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(document.size()));
}
BENCHMARK(BM_ParseHostile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_FetchAndParse(benchmark::State& state) {
    ovalon::test::TTestHttpServer server;
    server.Serve("/feed", RssWithItems(static_cast<int>(state.range(0))));
    ovalon::THttpClient http;
    ovalon::TFeedReader reader(&http);
    for (auto _ : state) reader.LoadFromHttp(server.Url("/feed"));
}
BENCHMARK(BM_FetchAndParse)->Arg(20)->Arg(1000);

}   // namespace

BENCHMARK_MAIN();
