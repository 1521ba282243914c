#include "media/ConverterRun.h"

#include "media/ConverterProtocol.h"
#include "values/Exception.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace ovalon::picture_detail {
namespace {

using TClock = std::chrono::steady_clock;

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

std::mutex SetupLock;
TConverterSetup TestSetup;   // Program empty: the default

std::string FolderOfRunningExecutable() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    const std::string exe(path, std::size_t(n));
    const std::size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

TConverterSetup CurrentSetup() {
    {
        std::lock_guard<std::mutex> lock(SetupLock);
        if (!TestSetup.Program.empty()) return TestSetup;
    }
    return DefaultConverterSetup();
}

// A file descriptor closed on every way out.
class TFd {
public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    void Reset() {
        if (FFd >= 0) close(FFd);
        FFd = -1;
    }

private:
    int FFd;
};

// The file's bytes in a sealed in-memory file, read from its start: the converter's standard input.
int SealedInput(const TPictureInput& input) {
    const int fd = memfd_create("ovalon-metafile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const std::uint8_t* p = input.Data;
    std::size_t left = input.Size;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            return -1;
        }
        p += n;
        left -= std::size_t(n);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    if (lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The started converter: killed and reaped on every way out that has not reaped it already.
class TChild {
public:
    TChild(pid_t pid, TClock::time_point deadline) : FPid(pid), FDeadline(deadline) {
        FPidFd = int(syscall(SYS_pidfd_open, pid, 0));
    }
    ~TChild() {
        if (!FReaped) {
            kill(FPid, SIGKILL);
            Reap(false);
        }
        if (FPidFd >= 0) close(FPidFd);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Waits for the converter to end, until the deadline when `bounded`; past it the converter is
    // killed. False when it had to be killed.
    bool Reap(bool bounded) {
        const bool inTime = !bounded || WaitForEnd();
        if (!inTime) kill(FPid, SIGKILL);
        rusage usage{};
        pid_t got;
        while ((got = wait4(FPid, &FStatus, 0, &usage)) < 0 && errno == EINTR) {
        }
        FReaped = true;
        FKnown = got == FPid;   // not so where the program ignores SIGCHLD: then nobody learns it
        FCpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return inTime;
    }

    bool ExitedCleanly() const { return !FKnown || (WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == 0); }

    // Ended by the processor-time limit: the soft limit's SIGXCPU, or the hard limit's SIGKILL.
    bool RanOutOfTime(int cpuSeconds) const {
        if (!FKnown || !WIFSIGNALED(FStatus)) return false;
        return WTERMSIG(FStatus) == SIGXCPU || (WTERMSIG(FStatus) == SIGKILL && FCpuSeconds >= cpuSeconds);
    }

private:
    // True when the converter has ended (it stays to be reaped), false when the deadline passed first.
    bool WaitForEnd() const {
        while (true) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(FDeadline - TClock::now());
            if (left.count() <= 0) return false;
            if (FPidFd >= 0) {
                pollfd p{FPidFd, POLLIN, 0};
                const int ready = poll(&p, 1, int(std::min<std::int64_t>(left.count(), 1 << 30)));
                if (ready > 0) return true;
                if (ready == 0) return false;
                if (errno != EINTR) return true;   // the blocking wait that follows still ends it
                continue;
            }
            // Kernels before pidfd: look every few milliseconds.
            siginfo_t info{};
            if (waitid(P_PID, id_t(FPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno != EINTR) return true;
            } else if (info.si_pid == FPid) {
                return true;
            }
            const timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
        }
    }

    pid_t FPid;
    TClock::time_point FDeadline;
    int FPidFd = -1;
    bool FReaped = false, FKnown = false;
    int FStatus = 0;
    double FCpuSeconds = 0;
};

// Reads exactly `size` bytes at `offset` of the converter's answer.
bool ReadAt(int fd, void* data, std::size_t size, off_t offset) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = pread(fd, p, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// The pixels of a large drawing fill up to 64 MiB that was never touched: faulted in a 4 KiB page at
// a time, that costs more than drawing them (and much more in a virtual machine). Huge pages, made
// present in one call, take that down to a few faults. Both are hints; either may be refused.
void PrepareLargeBuffer(std::uint8_t* data, std::size_t size) {
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    if (size < 4 * HugePage) return;
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(HugePage - 1);
    if (end <= start) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

void Limit(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    prlimit(pid, resource, &limit, nullptr);
}

}   // namespace

TConverterSetup DefaultConverterSetup() {
    TConverterSetup setup;
    const std::string folder = FolderOfRunningExecutable();
    if (!folder.empty()) setup.Program = folder + "/" + ConverterProgramName;
    return setup;
}

void SetConverterSetupForTests(const TConverterSetup& setup) {
    std::lock_guard<std::mutex> lock(SetupLock);
    TestSetup = setup;
}

TPictureImage RunMetafileConverter(const TPictureInput& input, const char* format, const char* argument) {
    const TConverterSetup setup = CurrentSetup();
    if (setup.Program.empty()) Fail(input, format, "the metafile converter cannot be found");

    // The answer goes to an in-memory file, read once the converter has ended: no hand-over of pieces
    // through a pipe, which on a busy machine waits for the scheduler at every piece.
    TFd in(SealedInput(input)), out(memfd_create("ovalon-drawing", MFD_CLOEXEC));
    if (in.Get() < 0 || out.Get() < 0) Fail(input, format, "the converter cannot be started");

    // The converter gets its input and answer as standard input and output, no other descriptor of ours,
    // no blocked signals and every signal's default action.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.Get(), 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string program = setup.Program, formatArgument = argument;
    char* const arguments[] = {program.data(), formatArgument.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    in.Reset();
    if (spawned != 0)
        Fail(input, format,
             Format("the metafile converter %s cannot be started (%s)", program.c_str(), std::strerror(spawned)));

    TChild child(pid, TClock::now() + std::chrono::seconds(setup.WallSeconds));
    // The soft limit sends SIGXCPU; the hard one, a second later, ends a converter that ignores it. No
    // file it writes, the answer included, grows beyond the largest answer.
    constexpr rlim_t LargestAnswer = sizeof(TConverterHeader) + rlim_t(MaxMetafileSide) * MaxMetafileSide * 4;
    Limit(pid, RLIMIT_CPU, rlim_t(setup.CpuSeconds), rlim_t(setup.CpuSeconds) + 1);
    if (!UnderAddressSanitizer) Limit(pid, RLIMIT_AS, setup.AddressSpace, setup.AddressSpace);
    Limit(pid, RLIMIT_FSIZE, LargestAnswer, LargestAnswer);
    Limit(pid, RLIMIT_CORE, 0, 0);

    if (!child.Reap(true) || child.RanOutOfTime(setup.CpuSeconds)) Fail(input, format, "the converter took too long");
    constexpr const char* Garbage = "the converter failed on this file";
    if (!child.ExitedCleanly()) Fail(input, format, Garbage);

    // One header, then exactly what it announces.
    struct stat answer {};
    TConverterHeader header;
    if (fstat(out.Get(), &answer) != 0 || !ReadAt(out.Get(), &header, sizeof header, 0) ||
        std::memcmp(header.Magic, ConverterMagic, sizeof ConverterMagic) != 0)
        Fail(input, format, Garbage);
    const std::uint64_t body = std::uint64_t(answer.st_size) - sizeof header;
    if (header.Kind == ConverterRefusal) {
        std::string reason(header.Length, '\0');
        if (header.Length == 0 || header.Length > MaxConverterMessage || body != header.Length ||
            !ReadAt(out.Get(), reason.data(), reason.size(), sizeof header))
            Fail(input, format, Garbage);
        Fail(input, format, reason);
    }
    const std::int64_t width = header.Width, height = header.Height;
    if (header.Kind != ConverterDrawing || width < 1 || height < 1 || width > MaxMetafileSide ||
        height > MaxMetafileSide || width * height > input.Limits.MaxPixels || body != std::uint64_t(width * height * 4))
        Fail(input, format, Garbage);

    TPictureImage image;
    image.Width = int(width);
    image.Height = int(height);
    image.Rgba.reserve(std::size_t(body));
    PrepareLargeBuffer(image.Rgba.data(), image.Rgba.capacity());
    image.Rgba.resize(std::size_t(body));
    if (!ReadAt(out.Get(), image.Rgba.data(), image.Rgba.size(), sizeof header)) Fail(input, format, Garbage);
    UpdateHasAlpha(image);
    return image;
}

}   // namespace ovalon::picture_detail
