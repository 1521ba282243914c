#include "media/ConverterRun.h"

#include "media/ConverterProtocol.h"
#include "values/Exception.h"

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
#include <sys/syscall.h>
#include <sys/wait.h>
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

    pid_t Pid() const { return FPid; }

    // Waits for the converter to end, until the deadline when `bounded`; past it the converter is
    // killed. False when it had to be killed.
    bool Reap(bool bounded) {
        bool inTime = true;
        if (bounded && FPidFd >= 0) {
            while (true) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(FDeadline - TClock::now());
                pollfd p{FPidFd, POLLIN, 0};
                const int ready = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
                if (ready < 0 && errno == EINTR) continue;
                if (ready == 0) {
                    inTime = false;
                    kill(FPid, SIGKILL);
                }
                break;
            }
        }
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
    pid_t FPid;
    TClock::time_point FDeadline;
    int FPidFd = -1;
    bool FReaped = false, FKnown = false;
    int FStatus = 0;
    double FCpuSeconds = 0;
};

enum class TRead { Done, Ended, TimedOut, Failed };

// Reads exactly `size` bytes into `data`, unless the converter ends, fails or the deadline passes.
TRead ReadExactly(int fd, void* data, std::size_t size, TClock::time_point deadline) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TClock::now());
        if (left.count() <= 0) return TRead::TimedOut;
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(std::min<std::int64_t>(left.count(), 1 << 30)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return TRead::Failed;
        if (polled == 0) return TRead::TimedOut;
        const ssize_t n = read(fd, p, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) return TRead::Failed;
        if (n == 0) return TRead::Ended;
        p += n;
        size -= std::size_t(n);
    }
    return TRead::Done;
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

    TFd in(SealedInput(input));
    int pipeEnds[2];
    if (in.Get() < 0 || pipe2(pipeEnds, O_CLOEXEC) != 0) Fail(input, format, "the converter cannot be started");
    TFd out(pipeEnds[0]), outChild(pipeEnds[1]);
    // Fewer, larger reads for the pixels; the default size stays where the system refuses.
    fcntl(out.Get(), F_SETPIPE_SZ, 1 << 20);

    // The converter gets its input and output as standard input and output, no other descriptor of ours,
    // no blocked signals and every signal's default action.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.Get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outChild.Get(), 1);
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
    outChild.Reset();
    if (spawned != 0)
        Fail(input, format,
             Format("the metafile converter %s cannot be started (%s)", program.c_str(), std::strerror(spawned)));

    const auto deadline = TClock::now() + std::chrono::seconds(setup.WallSeconds);
    TChild child(pid, deadline);
    // The soft limit sends SIGXCPU; the hard one, a second later, ends a converter that ignores it.
    Limit(pid, RLIMIT_CPU, rlim_t(setup.CpuSeconds), rlim_t(setup.CpuSeconds) + 1);
    if (!UnderAddressSanitizer) Limit(pid, RLIMIT_AS, setup.AddressSpace, setup.AddressSpace);
    Limit(pid, RLIMIT_CORE, 0, 0);

    // The problem when the answer stops short (TRead::Ended), the deadline passes, reading fails or the
    // answer is garbage (TRead::Failed). A converter that ended is reaped first, so that how it ended
    // (by the processor-time limit, say) names the problem; any other is killed.
    const auto failure = [&](TRead read) -> std::string {
        out.Reset();
        if (read != TRead::Ended) {
            kill(child.Pid(), SIGKILL);
            child.Reap(false);
            return read == TRead::TimedOut ? "the converter took too long" : "the converter failed on this file";
        }
        if (!child.Reap(true) || child.RanOutOfTime(setup.CpuSeconds)) return "the converter took too long";
        return "the converter failed on this file";
    };

    TConverterHeader header;
    TRead read = ReadExactly(out.Get(), &header, sizeof header, deadline);
    if (read != TRead::Done) Fail(input, format, failure(read));
    if (std::memcmp(header.Magic, ConverterMagic, sizeof ConverterMagic) != 0)
        Fail(input, format, failure(TRead::Failed));

    if (header.Kind == ConverterRefusal && header.Length <= MaxConverterMessage) {
        std::string reason(header.Length, '\0');
        read = ReadExactly(out.Get(), reason.data(), reason.size(), deadline);
        if (read != TRead::Done || reason.empty()) Fail(input, format, failure(read));
        Fail(input, format, reason);
    }
    const std::int64_t width = header.Width, height = header.Height;
    if (header.Kind != ConverterDrawing || width < 1 || height < 1 || width > MaxMetafileSide ||
        height > MaxMetafileSide || width * height > input.Limits.MaxPixels)
        Fail(input, format, failure(TRead::Failed));

    TPictureImage image;
    image.Width = int(width);
    image.Height = int(height);
    image.Rgba.resize(std::size_t(width * height * 4));
    read = ReadExactly(out.Get(), image.Rgba.data(), image.Rgba.size(), deadline);
    if (read != TRead::Done) Fail(input, format, failure(read));
    // The converter ends right after the pixels; anything more is garbage.
    char extra;
    read = ReadExactly(out.Get(), &extra, 1, deadline);
    if (read != TRead::Ended) Fail(input, format, failure(read == TRead::Done ? TRead::Failed : read));
    out.Reset();
    if (!child.Reap(true)) Fail(input, format, "the converter took too long");
    if (!child.ExitedCleanly()) Fail(input, format, "the converter failed on this file");
    UpdateHasAlpha(image);
    return image;
}

}   // namespace ovalon::picture_detail
