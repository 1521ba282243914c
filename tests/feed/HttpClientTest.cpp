#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
// Polls a condition until it holds or the deadline passes.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(15000)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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

TEST(HttpClient, AddressesAreParsedAndOnlyTheirSchemeAndUserPartJudged) {
    TTestHttpServer server;
    server.Serve("/feed?next=http://x/", "query");
    server.Serve("/feed", "plain");
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // A query that names another address is part of an http address; blanks around it are dropped.
    EXPECT_EQ(THttpClient().Get(base + "/feed?next=http://x/"), "query");
    EXPECT_EQ(THttpClient().Get(" \t" + base + "/feed \r\n"), "plain");
    EXPECT_EQ(THttpClient().Get("localhost:" + std::to_string(server.Port()) + "/feed"), "plain");
    const struct {
        std::string Url;
        const char* Message;
    } refused[] = {
        {"http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/feed",
         "HTTP request failed: addresses with a user name or password are not fetched (they would be sent as "
         "clear text)"},
        {"http://user@127.0.0.1:" + std::to_string(server.Port()) + "/feed",
         "HTTP request failed: addresses with a user name or password are not fetched (they would be sent as "
         "clear text)"},
        {"https://127.0.0.1/feed?x=http://y/", "HTTP request failed: only http:// addresses can be fetched"},
        {"http://127.0.0.1:" + std::to_string(server.Port()) + "/a b",
         "HTTP request failed: the address is not a valid URL"},
    };
    for (const auto& c : refused) {
        const std::string message = FailureOf(THttpClient(), c.Url);
        EXPECT_EQ(message.rfind(c.Message, 0), 0u) << c.Url << ": " << message;
    }
    EXPECT_EQ(server.RequestCount("/feed"), 2);
    for (const auto& request : server.Requests()) EXPECT_EQ(request.find("Authorization"), std::string::npos);
}

// A server that answers each connection with fixed bytes, whatever was asked.
class TRawServer {
public:
    explicit TRawServer(std::string answer) : FAnswer(std::move(answer)) {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(FListener, 4);
        socklen_t length = sizeof address;
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] {
            const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            char buffer[4096];
            std::string head;
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<size_t>(got));
            }
            (void)!send(client, FAnswer.data(), FAnswer.size(), MSG_NOSIGNAL);
            close(client);
        });
    }
    ~TRawServer() {
        shutdown(FListener, SHUT_RDWR);
        FThread.join();
        close(FListener);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/feed"; }

private:
    std::string FAnswer;
    int FListener = -1;
    int FPort = 0;
    std::thread FThread;
};

TEST(HttpClient, AnswersThatAreNotHttpAndStatusLinesWithControlCharactersAreReportedPlainly) {
    const struct {
        std::string Answer;
        std::string Message;
    } cases[] = {
        {"<rss>no status line at all</rss>",
         "HTTP request failed: the server's answer is not an HTTP response"},
        {"garbage\r\n\r\n", "HTTP request failed: the server's answer is not an HTTP response"},
        {"HTTP/1.1 404 Not\x1b[31m Found\x07\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404 Not[31m Found"},
    };
    for (const auto& c : cases) {
        TRawServer server(c.Answer);
        EXPECT_EQ(FailureOf(THttpClient(), server.Url()), c.Message);
    }
}

TEST(HttpClient, AnAbandonedRequestEndsAtOnce) {
    TTestHttpServer server;
    THttpResponse silent;
    silent.Silent = true;
    server.Route("/silent", silent);
    server.Serve("/after", "answered");
    auto request = THttpClient().Begin(server.Url("/silent"));
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount("/silent") == 1; }));
    EXPECT_FALSE(request->Finished());
    request.reset();
    // The server serves one connection at a time: it answers the next one only because the first was closed.
    EXPECT_EQ(THttpClient().Get(server.Url("/after")), "answered");
}
