#pragma once
// How much memory a piece of work takes at its peak: the process's resident high-water mark is reset
// before the work and read after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <malloc.h>

namespace ovalon::testing {

namespace detail {
// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in bytes; 0 when absent.
inline std::size_t StatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stoull(line.substr(length)) * 1024;
    return 0;
}
}   // namespace detail

// The growth of the peak resident memory while `work` runs, in bytes; SIZE_MAX when the peak cannot be
// reset or read here.
template <class Work>
std::size_t PeakMemoryGrowth(Work&& work) {
    // Memory the suite freed before stays with the allocator: give it back, so that the work has to
    // take what it uses. Then "5" resets the high-water mark to the present size.
    ::malloc_trim(0);
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs) return SIZE_MAX;
    const bool reset = std::fputs("5", refs) >= 0;
    if (std::fclose(refs) != 0 || !reset) return SIZE_MAX;
    const std::size_t before = detail::StatusBytes("VmRSS:");
    work();
    const std::size_t peak = detail::StatusBytes("VmHWM:");
    if (!peak || !before) return SIZE_MAX;
    return peak > before ? peak - before : 0;
}

}   // namespace ovalon::testing
