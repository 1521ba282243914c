/*
 * Builds and checks the converter's command line and sets up the converter process before it reads
 * input. ConverterCommandLine writes the five words the loader spawns with, and
 * ReadConverterArguments accepts only that shape. PrepareConverterProcess ties the converter's
 * life to the loader, then caps processor time, address space, written file size and core files.
 * Each cap goes through Limit, which clamps the new hard limit to a finite one already set.
 */
#include "media/ConverterProtocol.h"

#include "media/PictureLoader.h"
#include "values/Exception.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace ovalon::picture_detail {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// True in an AddressSanitizer build, found by GCC's macro or Clang's __has_feature. Such a build
// skips the address-space limit below.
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

template <class T>
bool ReadNumber(const char* text, T& value) {
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    // The whole string must be one number: "12x" fails because characters are left, and "" fails
    // because nothing was read.
    return error == std::errc() && at == end && at != text;
}

// Sets the limit, or keeps one already lower.
bool Limit(int resource, rlim_t soft, rlim_t hard, const char* name, std::string& problem) {
    rlimit limit{};
    if (getrlimit(__rlimit_resource(resource), &limit) == 0) {
        // An existing finite hard limit caps the new one. If getrlimit fails, the requested hard
        // limit is used as given.
        if (limit.rlim_max != RLIM_INFINITY) hard = std::min(hard, limit.rlim_max);
    }
    limit.rlim_max = hard;
    // The soft limit never exceeds the hard one: 10 seconds under an existing hard limit of 5
    // gives soft 5 and hard 5.
    limit.rlim_cur = std::min(soft, hard);
    if (setrlimit(__rlimit_resource(resource), &limit) == 0) return true;
    problem = Format("the converter's %s limit cannot be set (%s)", name, std::strerror(errno));
    return false;
}

}   // namespace

std::vector<std::string> ConverterCommandLine(const std::string& program,
                                              const TConverterArguments& arguments) {
    // The order matches argv[1] to argv[4] in ReadConverterArguments, with the program as argv[0].
    return {program, arguments.Format, std::to_string(arguments.Parent), std::to_string(arguments.CpuSeconds),
            std::to_string(arguments.AddressSpace)};
}

bool ReadConverterArguments(int argc, char** argv, TConverterArguments& arguments) {
    if (argc != 5) return false;
    arguments.Format = argv[1];
    // Parent and CpuSeconds must be positive; AddressSpace may be 0, which skips the memory limit.
    return (arguments.Format == "wmf" || arguments.Format == "emf") &&
           ReadNumber(argv[2], arguments.Parent) && arguments.Parent > 0 &&
           ReadNumber(argv[3], arguments.CpuSeconds) && arguments.CpuSeconds > 0 &&
           ReadNumber(argv[4], arguments.AddressSpace);
}

bool PrepareConverterProcess(const TConverterArguments& arguments, std::string& problem) {
    // The signal comes when the thread that started the converter ends; the loader's thread waits for
    // the converter, so that is when the loader ends. The check after it closes the gap in which the
    // loader may have ended before the signal was asked for.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        problem = Format("the converter cannot be tied to its program (%s)", std::strerror(errno));
        return false;
    }
    // std::_Exit ends at once, without destructors or exit handlers.
    if (getppid() != arguments.Parent) std::_Exit(1);

    // The header plus 4 RGBA bytes per pixel of the largest square drawing. The rlim_t casts keep
    // the product from overflowing int.
    constexpr rlim_t LargestAnswer = sizeof(TConverterHeader) + rlim_t(MaxMetafileSide) * MaxMetafileSide * 4;
    const rlim_t cpu = rlim_t(arguments.CpuSeconds);
    // The hard limit lies one second past the soft one.
    if (!Limit(RLIMIT_CPU, cpu, cpu + 1, "processor-time", problem)) return false;
    if (!UnderAddressSanitizer && arguments.AddressSpace > 0 &&
        !Limit(RLIMIT_AS, arguments.AddressSpace, arguments.AddressSpace, "memory", problem))
        return false;
    // && stops at the first limit that fails, so problem holds that failure's reason.
    return Limit(RLIMIT_FSIZE, LargestAnswer, LargestAnswer, "file-size", problem) &&
           Limit(RLIMIT_CORE, 0, 0, "core-file", problem);
}

}   // namespace ovalon::picture_detail
