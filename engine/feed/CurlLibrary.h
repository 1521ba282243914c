#pragma once
// libcurl, loaded when the first feed is fetched rather than with the program: a show that starts
// with texts and pictures draws its first frame without loading and relocating libcurl and the
// libraries it needs (TLS, compression, name lookup, authentication).
#include <curl/curl.h>

namespace ovalon {

struct TCurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_free) free;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_strerror) url_strerror;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_multi_init) multi_init;
    decltype(&curl_multi_cleanup) multi_cleanup;
    decltype(&curl_multi_add_handle) multi_add_handle;
    decltype(&curl_multi_remove_handle) multi_remove_handle;
    decltype(&curl_multi_perform) multi_perform;
    decltype(&curl_multi_poll) multi_poll;
    decltype(&curl_multi_wakeup) multi_wakeup;
    decltype(&curl_multi_info_read) multi_info_read;
    decltype(&curl_multi_strerror) multi_strerror;
};

// The library's functions, loaded on the first call (from any thread) and kept for the process's
// life. Throws "HTTP request failed: the network library could not be loaded" when libcurl or one
// of its functions is missing (every later call throws the same).
const TCurlLibrary& Curl();

}   // namespace ovalon
