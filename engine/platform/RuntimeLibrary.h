#pragma once
// Shared objects loaded at run time from a full path, and the folder that system modules come from.
#include <string>

namespace ovalon {

// The folder of the system's run-time modules, ending in "/": $OVALON_SYSTEM_DIR when it is an absolute
// path (a relative one is ignored, so modules never load from wherever the program was started), else
// the folder of the running program.
std::string SystemDirectoryPath();

// A shared object opened with dlopen by its full path; released (dlclose) when destroyed.
class TRuntimeLibrary {
public:
    explicit TRuntimeLibrary(const std::string& path);
    ~TRuntimeLibrary();
    TRuntimeLibrary(const TRuntimeLibrary&) = delete;
    TRuntimeLibrary& operator=(const TRuntimeLibrary&) = delete;

    bool Loaded() const { return Handle != nullptr; }
    // The exported symbol, nullptr when it is missing or the library did not load.
    void* Symbol(const char* name) const;
    template <class F>
    F* Function(const char* name) const {
        return reinterpret_cast<F*>(Symbol(name));
    }
    // dlerror's text of a failed load, else empty.
    const std::string& LoadError() const { return Error; }

private:
    void* Handle = nullptr;
    std::string Error;
};

}   // namespace ovalon
