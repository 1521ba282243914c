/*
 * Finds the folder that system modules load from, and wraps dlopen, dlsym and dlclose so a library
 * stays open for as long as its TRuntimeLibrary lives.
 */
#include "platform/RuntimeLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <system_error>

namespace ovalon {

std::string SystemDirectoryPath() {
    std::string folder;
    if (const char* env = std::getenv("OVALON_SYSTEM_DIR"); env && env[0] == '/') {
        folder = env;
    } else {
        std::error_code ec;
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        // Falls back to the root folder when /proc/self/exe cannot be read.
        folder = ec ? std::string("/") : exe.parent_path().string();
    }
    // Adds the trailing '/' so that callers can append a file name directly.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

TRuntimeLibrary::TRuntimeLibrary(const std::string& path) {
    // Only full paths: a bare name would make dlopen search the library path.
    if (path.empty() || path.front() != '/') {
        Error = "not a full path: " + path;
        return;
    }
    // RTLD_NOW resolves every symbol at load, so unresolved symbols fail here rather than at first
    // call. RTLD_LOCAL keeps this library's symbols out of lookups by libraries loaded later.
    Handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        const char* e = ::dlerror();
        Error = e ? e : "dlopen failed";
    }
}

TRuntimeLibrary::~TRuntimeLibrary() {
    if (Handle) ::dlclose(Handle);
}

void* TRuntimeLibrary::Symbol(const char* name) const {
    if (!Handle) return nullptr;
    return ::dlsym(Handle, name);
}

}   // namespace ovalon
