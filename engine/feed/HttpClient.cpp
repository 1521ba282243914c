#include "feed/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "values/Exception.h"

namespace ovalon {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception("HTTP request failed: the network library could not be initialised");
    });
}

struct TTransfer {
    std::string Body;
    std::string StatusLine;
    std::size_t Limit = 0;
    bool Oversized = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    if (bytes > transfer->Limit - transfer->Body.size()) {
        transfer->Oversized = true;
        return 0;   // makes curl abort the transfer with CURLE_WRITE_ERROR
    }
    transfer->Body.append(data, bytes);
    return bytes;
}

// Keeps the status line of the response ("HTTP/1.1 404 Not Found") for the failure message.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        transfer->StatusLine = line;
    }
    return bytes;
}

bool IsHttpScheme(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos)
        return true;   // no scheme given: curl's default protocol (http) applies
    if (separator != 4) return false;
    const char* http = "http";
    for (size_t i = 0; i < 4; ++i)
        if ((url[i] | 0x20) != http[i]) return false;
    return true;
}

[[noreturn]] void ThrowNotHttp() {
    throw Exception("HTTP request failed: only http:// addresses can be fetched");
}

struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

}   // namespace

THttpClient::THttpClient(THttpOptions options) : FOptions(options) {}

std::string THttpClient::Get(const std::string& url) const {
    if (url.empty()) throw Exception("HTTP request failed: Couldn't connect to server (no address given)");
    if (!IsHttpScheme(url)) ThrowNotHttp();

    InitCurlOnce();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl) throw Exception("HTTP request failed: the network library could not be initialised");

    TTransfer transfer;
    transfer.Limit = FOptions.MaxDocumentSize;
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();

    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Plain HTTP only, for the request and for anything a redirect might name.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // An empty proxy switches off the proxy environment variables too.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; Ovalon)");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FOptions.ConnectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(FOptions.TotalTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(FOptions.MaxDocumentSize));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(handle);
    if (transfer.Oversized || result == CURLE_FILESIZE_EXCEEDED)
        throw Exception(
            Format("HTTP request failed: the document is larger than %zu bytes", FOptions.MaxDocumentSize));
    if (result == CURLE_UNSUPPORTED_PROTOCOL) ThrowNotHttp();
    if (result != CURLE_OK)
        throw Exception(Format("HTTP request failed: %s", error[0] ? error : curl_easy_strerror(result)));

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        if (!transfer.StatusLine.empty()) throw Exception(transfer.StatusLine);
        throw Exception(Format("HTTP request failed: status %ld", status));
    }
    return std::move(transfer.Body);
}

}   // namespace ovalon
