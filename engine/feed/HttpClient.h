#pragma once
// A blocking HTTP GET for fetching feed documents: plain http:// only, HTTP/1.1, no proxy, no credentials,
// redirects not followed. Unlike a bare client it never waits for ever: a silent server is cut off by the
// time-outs, and a document larger than the cap is refused rather than buffered.
#include <chrono>
#include <cstddef>
#include <string>

namespace ovalon {

struct THttpOptions {
    std::chrono::milliseconds ConnectTimeout{10'000};
    std::chrono::milliseconds TotalTimeout{30'000};
    std::size_t MaxDocumentSize = 16u * 1024u * 1024u;
};

class THttpClient {
public:
    explicit THttpClient(THttpOptions options = {});

    THttpOptions& Options() { return FOptions; }
    const THttpOptions& Options() const { return FOptions; }

    // One GET of `url`; returns the body of a 2xx response. Every other outcome (no connection, unknown host,
    // a non-2xx status such as a redirect, a time-out, an oversized body, a scheme other than http) throws
    // ovalon::Exception with a message that names the cause.
    std::string Get(const std::string& url) const;

private:
    THttpOptions FOptions;
};

}   // namespace ovalon
