#pragma once
// How much memory a piece of work takes at its peak: the work runs in a child process (a fork of the
// suite), whose resident high-water mark is reset before the work and read after it.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The growth of the peak resident memory while `work` runs, in bytes; SIZE_MAX when the child failed
// (the work threw or crashed) or the peak cannot be read. Use it in suites without threads of their own.
inline std::size_t PeakMemoryGrowth(const std::function<void()>& work) {
    int channel[2];
    if (::pipe(channel) != 0) return SIZE_MAX;
    std::fflush(nullptr);   // or the child would print the suite's pending output again
    const pid_t child = ::fork();
    if (child < 0) return SIZE_MAX;
    if (child == 0) {
        ::close(channel[0]);
        std::size_t growth = SIZE_MAX;
        try {
            // Memory the suite freed before stays with the allocator: give it back, so that the work
            // has to take what it uses. Then "5" resets the high-water mark to the present size.
            ::malloc_trim(0);
            if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
                std::fputs("5", refs);
                std::fclose(refs);
            }
            const std::size_t before = detail::StatusBytes("VmRSS:");
            work();
            const std::size_t peak = detail::StatusBytes("VmHWM:");
            if (peak && before) growth = peak > before ? peak - before : 0;
        } catch (...) {
        }
        std::fflush(nullptr);   // what the work printed (_exit drops buffers)
        [[maybe_unused]] const ssize_t put = ::write(channel[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::size_t growth = SIZE_MAX;
    if (::read(channel[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = SIZE_MAX;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return growth;
}

}   // namespace ovalon::testing
