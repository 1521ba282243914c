#pragma once
// HTTP GET for fetching feed documents: plain http:// only, HTTP/1.1, no proxy, no credentials, redirects
// not followed. Unlike a bare client it never waits for ever: a silent server is cut off by the time-outs,
// and a document larger than the cap is refused rather than buffered. A request can run in the background
// (THttpRequest) so that the program goes on handling input while the server takes its time.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace ovalon {

struct THttpOptions {
    std::chrono::milliseconds ConnectTimeout{10'000};
    std::chrono::milliseconds TotalTimeout{30'000};
    std::size_t MaxDocumentSize = 16u * 1024u * 1024u;
};

struct THttpTransfer;

// One GET running on a thread of its own, which touches nothing but the request's own state. The owner
// polls Finished() and then takes the outcome with TakeBody(); destroying the request before it has
// finished abandons it at once (the connection is closed, nothing waits for the server).
class THttpRequest {
public:
    ~THttpRequest();
    THttpRequest(const THttpRequest&) = delete;
    THttpRequest& operator=(const THttpRequest&) = delete;

    bool Finished() const;
    // Blocks until the request has finished.
    void Wait();
    // After Finished(): the body of a 2xx response, or throws ovalon::Exception naming the cause.
    std::string TakeBody();

private:
    friend class THttpClient;
    explicit THttpRequest(std::unique_ptr<THttpTransfer> transfer);
    std::unique_ptr<THttpTransfer> FTransfer;
};

class THttpClient {
public:
    explicit THttpClient(THttpOptions options = {});

    THttpOptions& Options() { return FOptions; }
    const THttpOptions& Options() const { return FOptions; }

    // Starts one GET of `url` in the background. An address without a scheme means http. Throws
    // ovalon::Exception at once for an address that is not a well-formed URL, names another scheme than
    // http, or holds a user name or password (the client sends no credentials).
    std::unique_ptr<THttpRequest> Begin(const std::string& url) const;

    // One GET of `url`, waiting for it; returns the body of a 2xx response. Every other outcome (no
    // connection, unknown host, a non-2xx status such as a redirect, an answer that is not HTTP, a
    // time-out, an oversized body, a refused address) throws ovalon::Exception with a message that names
    // the cause.
    std::string Get(const std::string& url) const;

private:
    THttpOptions FOptions;
};

}   // namespace ovalon
