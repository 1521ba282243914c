#include <gtest/gtest.h>

#include <cstdlib>

#include "feed/HttpClient.h"
#include "support/TestHttpServer.h"
#include "values/Exception.h"

using namespace ovalon;
using ovalon::test::THttpResponse;
using ovalon::test::TTestHttpServer;

namespace {

std::string FailureOf(const THttpClient& client, const std::string& url) {
    try {
        client.Get(url);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// A port on 127.0.0.1 on which nothing listens.
int ClosedPort() {
    int port;
    {
        TTestHttpServer probe;
        port = probe.Port();
    }
    return port;
}

}   // namespace

TEST(HttpClient, GetsTheBodyWithOneHttp11Get) {
    TTestHttpServer server;
    server.Serve("/feed.xml", "<rss/>");
    EXPECT_EQ(THttpClient().Get(server.Url("/feed.xml")), "<rss/>");
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    EXPECT_EQ(request.rfind("GET /feed.xml HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:" + std::to_string(server.Port())), std::string::npos) << request;
    EXPECT_EQ(request.find("Authorization"), std::string::npos);
}

TEST(HttpClient, NonSuccessStatusesFailNamingTheStatusAndRedirectsAreNotFollowed) {
    TTestHttpServer server;
    server.Serve("/target", "<rss/>");
    THttpResponse moved;
    moved.Status = 301;
    moved.Reason = "Moved Permanently";
    moved.Headers.emplace_back("Location", server.Url("/target"));
    server.Route("/moved", moved);
    THttpResponse found = moved;
    found.Status = 302;
    found.Reason = "Found";
    server.Route("/found", found);
    THttpResponse error;
    error.Status = 500;
    error.Reason = "Internal Server Error";
    error.Body = "<rss/>";
    server.Route("/error", error);

    const struct {
        const char* Path;
        const char* Message;
    } cases[] = {
        {"/missing", "HTTP/1.1 404 Not Found"},
        {"/moved", "HTTP/1.1 301 Moved Permanently"},
        {"/found", "HTTP/1.1 302 Found"},
        {"/error", "HTTP/1.1 500 Internal Server Error"},
    };
    for (const auto& c : cases) EXPECT_EQ(FailureOf(THttpClient(), server.Url(c.Path)), c.Message) << c.Path;
    EXPECT_EQ(server.RequestCount("/target"), 0);
}

TEST(HttpClient, OnlyPlainHttpIsFetched) {
    TTestHttpServer server;
    server.Serve("/", "<rss/>");
    const std::string port = std::to_string(server.Port());
    const std::string urls[] = {
        "https://127.0.0.1:" + port + "/",
        "ftp://127.0.0.1:" + port + "/",
        "file:///etc/hostname",
        "FILE:///etc/hostname",
        "file:/etc/hostname",
        "gopher://127.0.0.1:" + port + "/",
        "dict://127.0.0.1:" + port + "/",
    };
    for (const auto& url : urls)
        EXPECT_EQ(FailureOf(THttpClient(), url), "HTTP request failed: only http:// addresses can be fetched")
            << url;
    EXPECT_TRUE(server.Requests().empty());
    // Upper-case scheme and a missing scheme both mean http.
    EXPECT_EQ(THttpClient().Get("HTTP://127.0.0.1:" + port + "/"), "<rss/>");
    EXPECT_EQ(THttpClient().Get("127.0.0.1:" + port + "/"), "<rss/>");
}

TEST(HttpClient, UnreachableAndEmptyAddressesFail) {
    const std::string refused =
        FailureOf(THttpClient(), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/");
    EXPECT_EQ(refused.rfind("HTTP request failed: ", 0), 0u) << refused;
    const std::string empty = FailureOf(THttpClient(), "");
    EXPECT_EQ(empty.rfind("HTTP request failed: ", 0), 0u) << empty;
}

TEST(HttpClient, SilentServerIsCutOffByTheTimeOut) {
    TTestHttpServer server;
    THttpResponse silent;
    silent.Silent = true;
    server.Route("/silent", silent);
    THttpClient client;
    client.Options().TotalTimeout = std::chrono::milliseconds(300);
    const std::string message = FailureOf(client, server.Url("/silent"));
    EXPECT_NE(message.find("timed out"), std::string::npos) << message;
    EXPECT_EQ(server.RequestCount("/silent"), 1);
}

TEST(HttpClient, DocumentsAboveTheCapAreRefused) {
    TTestHttpServer server;
    for (const bool withLength : {true, false}) {
        THttpResponse big;
        big.GeneratedBytes = 20u * 1024 * 1024;
        big.SendLength = withLength;
        server.Route(withLength ? "/sized" : "/unsized", big);
    }
    for (const char* path : {"/sized", "/unsized"})
        EXPECT_EQ(FailureOf(THttpClient(), server.Url(path)),
                  "HTTP request failed: the document is larger than 16777216 bytes")
            << path;

    // The boundary, with a lowered cap: exactly the cap is accepted, one byte more is not.
    THttpClient small;
    small.Options().MaxDocumentSize = 1000;
    for (const bool withLength : {true, false}) {
        for (const std::size_t size : {1000u, 1001u}) {
            THttpResponse response;
            response.GeneratedBytes = size;
            response.SendLength = withLength;
            const std::string path = "/" + std::to_string(size) + (withLength ? "s" : "u");
            server.Route(path, response);
            if (size == 1000)
                EXPECT_EQ(small.Get(server.Url(path)).size(), 1000u) << path;
            else
                EXPECT_NE(FailureOf(small, server.Url(path)).find("larger than 1000 bytes"),
                          std::string::npos)
                    << path;
        }
    }
}

TEST(HttpClient, ProxyEnvironmentIsIgnored) {
    TTestHttpServer server, proxy;
    server.Serve("/feed", "direct");
    proxy.Serve(server.Url("/feed"), "via proxy");
    for (const char* name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"})
        setenv(name, proxy.Url("").c_str(), 1);
    const std::string body = THttpClient().Get(server.Url("/feed"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(name);
    EXPECT_EQ(body, "direct");
    EXPECT_TRUE(proxy.Requests().empty());
}
