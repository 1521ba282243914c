/*
 * Runs a function in a forked child and collects its one string result through a pipe, within a
 * time limit and an output cap. The child puts crash signals back to their defaults, caps its
 * address space, runs the work and writes one status byte ('Y' or 'N'), then the output or the
 * problem text, and exits. The parent reads until end of file, the deadline or the cap, kills the
 * child on a timeout or an overflow, always reaps it, and turns the exit status and first byte
 * into a TIsolatedResult.
 */
#include "media/IsolatedRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovalon::picture_detail {
namespace {

// The deadline covers the whole read loop, from just after the fork; the child is killed once it
// passes.
constexpr int TimeLimitMs = 5000;   // no sane metafile takes this long
// The received buffer may hold MaxOutput + 1 bytes: the status byte plus at most MaxOutput bytes
// of text.
constexpr std::size_t MaxOutput = std::size_t(256) << 20;   // SVG text handed back
constexpr std::uint64_t ExtraAddressSpace = std::uint64_t(1) << 30;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// Loops because a write may take fewer bytes than asked; EINTR is retried, and a failed or zero
// write gives false, so the child exits with 1.
bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The child's address space may grow by ExtraAddressSpace beyond what it inherited. (The
// address sanitizer reserves terabytes up front, so it is left unlimited there.)
void LimitChildMemory() {
    if (UnderAddressSanitizer) return;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (!statm) return;
    // The first field of statm is the process size in pages: 50000 pages of 4096 bytes give a
    // limit of about 195 MiB plus 1 GiB.
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read) return;
    const std::uint64_t limit =
        std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE)) + ExtraAddressSpace;
    // Soft and hard limits are equal, so the work cannot raise its own limit.
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
}

[[noreturn]] void RunChild(int fd, const std::function<bool(std::string&, std::string&)>& work) {
    // A crash must end the child quietly, not run the parent's crash handlers.
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE}) std::signal(sig, SIG_DFL);
    LimitChildMemory();
    std::string output, problem;
    bool ok = false;
    try {
        ok = work(output, problem);
    } catch (...) {
        problem = "the converter failed";
    }
    const std::string& text = ok ? output : problem;
    const char status = ok ? 'Y' : 'N';
    const bool sent = WriteAll(fd, &status, 1) && WriteAll(fd, text.data(), text.size());
    // _exit skips the atexit handlers and static destructors of the child's copy of the parent;
    // status 1 makes the parent report a failure.
    _exit(sent ? 0 : 1);
}

}   // namespace

TIsolatedResult RunIsolated(const std::function<bool(std::string& output, std::string& problem)>& work) {
    TIsolatedResult result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.Problem = "the converter cannot be started";
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        result.Problem = "the converter cannot be started";
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        RunChild(fds[1], work);
    }
    // The parent drops its copy of the write end so that read sees end of file once the child has
    // exited.
    close(fds[1]);

    std::string received;
    bool tooLong = false, timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeLimitMs);
    char buffer[65536];
    while (true) {
        // The time left is worked out again on each pass, so the deadline holds across many reads.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll error other than EINTR ends the loop without counting as a timeout.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means end of file: the child has closed its end, normally by exiting.
        if (n <= 0) break;
        if (received.size() + std::size_t(n) > MaxOutput + 1) {
            tooLong = true;
            break;
        }
        received.append(buffer, std::size_t(n));
    }
    close(fds[0]);
    // Only a child that may still be running is killed; in every case waitpid reaps it, so no
    // zombie is left.
    if (timedOut || tooLong) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    // Timeout and overflow win over the exit status; then a crash, a non-zero exit or no bytes at
    // all. A child that writes "Nbad header" and exits 0 gives Problem "bad header".
    if (timedOut)
        result.Problem = "the converter took too long";
    else if (tooLong)
        result.Problem = "the converted drawing is too large";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty())
        result.Problem = "the converter failed on this file";
    else if (received[0] != 'Y')
        result.Problem = received.substr(1);
    else {
        result.Ok = true;
        result.Output = received.substr(1);
    }
    return result;
}

}   // namespace ovalon::picture_detail
