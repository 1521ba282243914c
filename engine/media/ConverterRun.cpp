#include "media/ConverterRun.h"

#include "media/ConverterProtocol.h"
#include "values/Exception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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

std::mutex SetupLock;
TConverterSetup TestSetup;   // Program empty: the default
std::atomic<int> Interruption{-1};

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

// How the wait for the converter ended.
enum class TWaitEnd { Ended, TooLong, Idle, Interrupted };

// The started converter: killed and reaped on every way out that has not reaped it already.
class TChild {
public:
    TChild(pid_t pid, const TConverterSetup& setup)
        : FPid(pid), FDeadline(TClock::now() + std::chrono::seconds(setup.WallSeconds)),
          FIdle(std::chrono::seconds(setup.IdleSeconds)) {
        FPidFd = int(syscall(SYS_pidfd_open, pid, 0));
        FHasCpuClock = clock_getcpuclockid(pid, &FCpuClock) == 0;
    }
    ~TChild() {
        if (!FReaped) {
            kill(FPid, SIGKILL);
            Reap();
        }
        if (FPidFd >= 0) close(FPidFd);
    }
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    // Waits for the converter to end; a converter that does not end in time, has stopped using the
    // processor or is interrupted is killed. Then it is reaped.
    TWaitEnd Finish() {
        const TWaitEnd end = WaitForEnd();
        if (end != TWaitEnd::Ended) kill(FPid, SIGKILL);
        Reap();
        return end;
    }

    bool ExitedCleanly() const { return !FKnown || (WIFEXITED(FStatus) && WEXITSTATUS(FStatus) == 0); }

    // Ended by the processor-time limit: the soft limit's SIGXCPU, or the hard limit's SIGKILL.
    bool RanOutOfTime(int cpuSeconds) const {
        if (!FKnown || !WIFSIGNALED(FStatus)) return false;
        return WTERMSIG(FStatus) == SIGXCPU || (WTERMSIG(FStatus) == SIGKILL && FCpuSeconds >= cpuSeconds);
    }

private:
    void Reap() {
        rusage usage{};
        pid_t got;
        while ((got = wait4(FPid, &FStatus, 0, &usage)) < 0 && errno == EINTR) {
        }
        FReaped = true;
        FKnown = got == FPid;   // not so where the program ignores SIGCHLD: then nobody learns it
        FCpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }

    // Processor time the converter has used so far, in nanoseconds; -1 when it cannot be read.
    std::int64_t CpuNanoseconds() const {
        timespec used{};
        if (!FHasCpuClock || clock_gettime(FCpuClock, &used) != 0) return -1;
        return std::int64_t(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
    }

    bool HasEnded() const {
        if (FPidFd >= 0) {
            pollfd p{FPidFd, POLLIN, 0};
            return poll(&p, 1, 0) > 0;
        }
        siginfo_t info{};
        if (waitid(P_PID, id_t(FPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
        return info.si_pid == FPid;
    }

    // Wakes when the converter ends or the interruption becomes readable, and at least every quarter of a
    // second (every few milliseconds on kernels without pidfd) to look at the deadline and at the
    // converter's processor time. A converter that has used less than a hundredth of the idle time in
    // the idle time is asleep or stopped (a working one uses about all of it, and a crowded machine
    // still gives it far more than that).
    TWaitEnd WaitForEnd() const {
        using namespace std::chrono;
        auto checkpoint = TClock::now();
        std::int64_t checkpointCpu = CpuNanoseconds();
        const std::int64_t minimumProgress = duration_cast<nanoseconds>(FIdle).count() / 100;
        while (true) {
            const auto now = TClock::now();
            if (now >= FDeadline) return TWaitEnd::TooLong;
            const std::int64_t cpu = CpuNanoseconds();
            if (cpu < 0 || checkpointCpu < 0 || cpu - checkpointCpu >= minimumProgress) {
                checkpoint = now;
                checkpointCpu = cpu;
            } else if (now - checkpoint >= FIdle) {
                return HasEnded() ? TWaitEnd::Ended : TWaitEnd::Idle;
            }
            const auto left = ceil<milliseconds>(FDeadline - now);
            const int timeout = int(std::min<std::int64_t>(left.count(), FPidFd >= 0 ? 250 : 5));
            pollfd p[2] = {{FPidFd, POLLIN, 0}, {Interruption.load(), POLLIN, 0}};
            const int ready = poll(p, 2, timeout);
            if (ready < 0 && errno != EINTR)
                return TWaitEnd::Ended;   // the blocking wait that follows ends it
            if (p[0].revents & POLLIN) return TWaitEnd::Ended;
            if (FPidFd < 0 && HasEnded()) return TWaitEnd::Ended;
            if (p[1].revents & POLLIN) return HasEnded() ? TWaitEnd::Ended : TWaitEnd::Interrupted;
        }
    }

    pid_t FPid;
    TClock::time_point FDeadline;
    TClock::duration FIdle;
    int FPidFd = -1;
    clockid_t FCpuClock{};
    bool FHasCpuClock = false;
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
    TConverterArguments commandLine;
    commandLine.Format = argument;
    commandLine.Parent = getpid();
    commandLine.CpuSeconds = setup.CpuSeconds;
    commandLine.AddressSpace = setup.AddressSpace;
    std::vector<std::string> words = ConverterCommandLine(setup.Program, commandLine);
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const std::string& program = words[0];
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    in.Reset();
    if (spawned != 0)
        Fail(input, format,
             Format("the metafile converter %s cannot be started (%s)", program.c_str(), std::strerror(spawned)));

    // The converter sets its own limits before it reads anything (ConverterProtocol.h).
    TChild child(pid, setup);
    switch (child.Finish()) {
    case TWaitEnd::Ended:
        break;
    case TWaitEnd::TooLong:
        Fail(input, format, "the converter took too long");
    case TWaitEnd::Idle:
        Fail(input, format, "the converter stopped working");
    case TWaitEnd::Interrupted:
        Fail(input, format, "the conversion was interrupted");
    }
    if (child.RanOutOfTime(setup.CpuSeconds)) Fail(input, format, "the converter took too long");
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
        // The announced length is checked before anything is allocated for it.
        if (header.Length == 0 || header.Length > MaxConverterMessage || body != header.Length)
            Fail(input, format, Garbage);
        std::string reason(header.Length, '\0');
        if (!ReadAt(out.Get(), reason.data(), reason.size(), sizeof header)) Fail(input, format, Garbage);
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

namespace ovalon {

void SetPictureLoadInterruption(int fd) {
    picture_detail::Interruption.store(fd);
}

}   // namespace ovalon
