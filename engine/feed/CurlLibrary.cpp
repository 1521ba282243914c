/*
 * Loads libcurl at run time and looks up each function it uses into a TCurlLibrary. Curl() keeps
 * the outcome in a function-local static, so loading happens once, even when first calls race on
 * several threads. A failed load is kept as an empty optional, so it is never retried and every
 * call throws the same exception.
 */
#include "feed/CurlLibrary.h"

#include <dlfcn.h>

#include <optional>

#include "values/Exception.h"

namespace ovalon {

namespace {

// The shared object of the ABI the headers describe, found on the system's library path.
constexpr const char* CurlSoname = "libcurl.so.4";

template <typename TFunction>
bool Resolve(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    return function != nullptr;
}

std::optional<TCurlLibrary> Load() {
    // RTLD_NOW binds every symbol at open, so a missing dependency fails here, not at the first
    // call; RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen(CurlSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    TCurlLibrary c{};
    // The && chain stops at the first missing name, so a half-filled table is never handed out.
    const bool complete =
        Resolve(library, "curl_global_init", c.global_init) && Resolve(library, "curl_free", c.free) &&
        Resolve(library, "curl_url", c.url) && Resolve(library, "curl_url_cleanup", c.url_cleanup) &&
        Resolve(library, "curl_url_get", c.url_get) && Resolve(library, "curl_url_set", c.url_set) &&
        Resolve(library, "curl_url_strerror", c.url_strerror) &&
        Resolve(library, "curl_easy_init", c.easy_init) && Resolve(library, "curl_easy_cleanup", c.easy_cleanup) &&
        Resolve(library, "curl_easy_setopt", c.easy_setopt) &&
        Resolve(library, "curl_easy_getinfo", c.easy_getinfo) &&
        Resolve(library, "curl_easy_strerror", c.easy_strerror) &&
        Resolve(library, "curl_multi_init", c.multi_init) &&
        Resolve(library, "curl_multi_cleanup", c.multi_cleanup) &&
        Resolve(library, "curl_multi_add_handle", c.multi_add_handle) &&
        Resolve(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
        Resolve(library, "curl_multi_perform", c.multi_perform) &&
        Resolve(library, "curl_multi_poll", c.multi_poll) &&
        Resolve(library, "curl_multi_wakeup", c.multi_wakeup) &&
        Resolve(library, "curl_multi_info_read", c.multi_info_read) &&
        Resolve(library, "curl_multi_strerror", c.multi_strerror);
    if (!complete) {
        // Nothing from the library is kept, so it is unloaded again.
        dlclose(library);
        return std::nullopt;
    }
    return c;   // the library stays loaded: its functions are used until the process ends
}

}   // namespace

const TCurlLibrary& Curl() {
    static const std::optional<TCurlLibrary> library = Load();
    if (!library) throw Exception("HTTP request failed: the network library could not be loaded");
    return *library;
}

}   // namespace ovalon
