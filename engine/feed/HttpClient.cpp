#include "feed/HttpClient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "feed/CurlLibrary.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (Curl().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw Exception("HTTP request failed: the network library could not be initialised");
    });
}

[[noreturn]] void ThrowNotHttp() {
    throw Exception("HTTP request failed: only http:// addresses can be fetched");
}

struct TUrlDeleter {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};
struct TCurlTextDeleter {
    void operator()(char* text) const { Curl().free(text); }
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the address begins with a scheme ("http:/", "file:/", ...); one without means http.
bool HasScheme(const std::string& url) {
    if (url.empty() || !((url[0] | 0x20) >= 'a' && (url[0] | 0x20) <= 'z')) return false;
    for (size_t i = 1; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return i + 1 < url.size() && url[i + 1] == '/';
        if (!(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    }
    return false;
}

bool HasPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    const CURLUcode result = Curl().url_get(url, part, &text, 0);
    std::unique_ptr<char, TCurlTextDeleter> owner(text);
    return result == CURLUE_OK && text && *text;
}

// The address as the transfer gets it: blanks around it dropped, parsed by libcurl's URL parser, and only
// then judged by its scheme and its user part.
std::string CheckedUrl(const std::string& address) {
    size_t first = 0, last = address.size();
    while (first < last && IsBlank(address[first])) ++first;
    while (last > first && IsBlank(address[last - 1])) --last;
    std::string url = address.substr(first, last - first);
    if (url.empty()) throw Exception("HTTP request failed: Couldn't connect to server (no address given)");
    if (!HasScheme(url)) url = "http://" + url;

    std::unique_ptr<CURLU, TUrlDeleter> parsed(Curl().url());
    if (!parsed) throw Exception("Out of memory");
    const CURLUcode result = Curl().url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (result != CURLUE_OK)
        throw Exception(
            Format("HTTP request failed: the address is not a valid URL (%s)", Curl().url_strerror(result)));
    char* scheme = nullptr;
    Curl().url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0);
    std::unique_ptr<char, TCurlTextDeleter> schemeOwner(scheme);
    if (!scheme || std::string_view(scheme) != "http") ThrowNotHttp();
    if (HasPart(parsed.get(), CURLUPART_USER) || HasPart(parsed.get(), CURLUPART_PASSWORD) ||
        HasPart(parsed.get(), CURLUPART_OPTIONS))
        throw Exception("HTTP request failed: addresses with a user name or password are not fetched (they "
                        "would be sent as clear text)");
    char* normalised = nullptr;
    if (Curl().url_get(parsed.get(), CURLUPART_URL, &normalised, 0) != CURLUE_OK || !normalised)
        throw Exception("HTTP request failed: the address is not a valid URL");
    std::unique_ptr<char, TCurlTextDeleter> normalisedOwner(normalised);
    return normalised;
}

// A status line as a message: no control characters, and not longer than a message needs.
std::string CleanStatusLine(std::string_view line) {
    std::string clean;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        clean += c;
        if (clean.size() >= 256) break;
    }
    return clean;
}

}   // namespace

// The state of one request: written by its thread until Done, read by the owner afterwards.
struct THttpTransfer {
    std::string Url;
    THttpOptions Options;
    std::string Body;
    std::string StatusLine;
    bool Oversized = false;
    std::string Failure;   // empty after a success
    CURLM* Multi = nullptr;   // created and freed by the owner, so that waking it up is always safe
    std::atomic<bool> Abandoned{false};
    std::atomic<bool> Done{false};
    std::thread Worker;

    ~THttpTransfer() {
        if (Worker.joinable()) {
            Abandoned.store(true);
            Curl().multi_wakeup(Multi);
            Worker.join();
        }
        if (Multi) Curl().multi_cleanup(Multi);
    }

    void Run();
};

namespace {

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<THttpTransfer*>(user);
    const size_t bytes = size * count;
    if (bytes > transfer->Options.MaxDocumentSize - transfer->Body.size()) {
        transfer->Oversized = true;
        return 0;   // makes curl abort the transfer with CURLE_WRITE_ERROR
    }
    transfer->Body.append(data, bytes);
    return bytes;
}

// Keeps the status line of the response ("HTTP/1.1 404 Not Found") for the failure message.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<THttpTransfer*>(user);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.substr(0, 5) == "HTTP/") transfer->StatusLine = CleanStatusLine(line);
    return bytes;
}

// Checked by libcurl during the transfer, also while it waits: a non-zero return ends it.
int CheckAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<THttpTransfer*>(user)->Abandoned.load() ? 1 : 0;
}

struct TCurlDeleter {
    void operator()(CURL* curl) const { Curl().easy_cleanup(curl); }
};

}   // namespace

void THttpTransfer::Run() {
    std::unique_ptr<CURL, TCurlDeleter> curl(Curl().easy_init());
    if (!curl) {
        Failure = "HTTP request failed: the network library could not be initialised";
        Done.store(true);
        return;
    }
    char error[CURL_ERROR_SIZE] = {};
    CURL* handle = curl.get();
    Curl().easy_setopt(handle, CURLOPT_URL, Url.c_str());
    // Plain HTTP only, for the request and for anything a redirect might name.
    Curl().easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    Curl().easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    Curl().easy_setopt(handle, CURLOPT_DEFAULT_PROTOCOL, "http");
    Curl().easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // An empty proxy switches off the proxy environment variables too.
    Curl().easy_setopt(handle, CURLOPT_PROXY, "");
    Curl().easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    Curl().easy_setopt(handle, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; Ovalon)");
    Curl().easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // An abandoned request does not wait for a name look-up still under way.
    Curl().easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    Curl().easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Options.ConnectTimeout.count()));
    Curl().easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(Options.TotalTimeout.count()));
    Curl().easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Options.MaxDocumentSize));
    Curl().easy_setopt(handle, CURLOPT_WRITEFUNCTION, WriteBody);
    Curl().easy_setopt(handle, CURLOPT_WRITEDATA, this);
    Curl().easy_setopt(handle, CURLOPT_HEADERFUNCTION, ReadHeader);
    Curl().easy_setopt(handle, CURLOPT_HEADERDATA, this);
    Curl().easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckAbandoned);
    Curl().easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    Curl().easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    CURLcode result = CURLE_OK;
    Curl().multi_add_handle(Multi, handle);
    for (int running = 1; running && !Abandoned.load();) {
        CURLMcode code = Curl().multi_perform(Multi, &running);
        // The owner's wake-up ends the wait at once when it abandons the request.
        if (code == CURLM_OK && running) code = Curl().multi_poll(Multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK) {
            Failure = Format("HTTP request failed: %s", Curl().multi_strerror(code));
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(Multi, &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    long status = 0;
    Curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    Curl().multi_remove_handle(Multi, handle);
    curl.reset();

    if (!Failure.empty() || Abandoned.load()) {
    } else if (Oversized || result == CURLE_FILESIZE_EXCEEDED) {
        Failure =
            Format("HTTP request failed: the document is larger than %zu bytes", Options.MaxDocumentSize);
    } else if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_WEIRD_SERVER_REPLY) {
        // The address was http (checked before), so this is the server's answer: HTTP/0.9 or no HTTP at all.
        Failure = "HTTP request failed: the server's answer is not an HTTP response";
    } else if (result != CURLE_OK) {
        Failure = Format("HTTP request failed: %s", error[0] ? error : Curl().easy_strerror(result));
    } else if (status < 200 || status > 299) {
        Failure = !StatusLine.empty() ? StatusLine : Format("HTTP request failed: status %ld", status);
    }
    if (!Failure.empty()) Body.clear();
    Done.store(true);
}

THttpRequest::THttpRequest(std::unique_ptr<THttpTransfer> transfer) : FTransfer(std::move(transfer)) {}

THttpRequest::~THttpRequest() = default;

bool THttpRequest::Finished() const {
    return FTransfer->Done.load();
}

void THttpRequest::Wait() {
    if (FTransfer->Worker.joinable()) FTransfer->Worker.join();
}

std::string THttpRequest::TakeBody() {
    Wait();
    if (!FTransfer->Failure.empty()) throw Exception(FTransfer->Failure);
    return std::move(FTransfer->Body);
}

THttpClient::THttpClient(THttpOptions options) : FOptions(options) {}

std::unique_ptr<THttpRequest> THttpClient::Begin(const std::string& url) const {
    InitCurlOnce();
    auto transfer = std::make_unique<THttpTransfer>();
    transfer->Url = CheckedUrl(url);
    transfer->Options = FOptions;
    transfer->Multi = Curl().multi_init();
    if (!transfer->Multi)
        throw Exception("HTTP request failed: the network library could not be initialised");
    THttpTransfer* running = transfer.get();
    transfer->Worker = std::thread([running] { running->Run(); });
    return std::unique_ptr<THttpRequest>(new THttpRequest(std::move(transfer)));
}

std::string THttpClient::Get(const std::string& url) const {
    return Begin(url)->TakeBody();
}

}   // namespace ovalon
