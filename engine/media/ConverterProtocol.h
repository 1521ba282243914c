#pragma once
// What the metafile converter program (converter/) and the loader that starts it say to each other.
// The loader hands the file's bytes over as the converter's standard input (a sealed in-memory file, so
// no path is opened twice); the arguments carry the format ("wmf" or "emf"), the loader's process id and
// the limits the converter puts on itself. The converter answers on its standard output (an in-memory
// file the loader reads once the converter has ended) with one header, then for a drawing Width * Height
// * 4 bytes of RGBA rows top to bottom, for a refusal Length bytes of the reason, and nothing more. Both
// ends are built together, so the header is in this machine's byte order.
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ovalon::picture_detail {

inline constexpr char ConverterMagic[8] = {'O', 'v', 'a', 'l', 'M', 'F', '1', '\n'};
inline constexpr char ConverterProgramName[] = "ovalon-metafile-converter";

enum : std::uint32_t { ConverterDrawing = 1, ConverterRefusal = 2 };

// Longest reason a refusal carries.
inline constexpr std::uint32_t MaxConverterMessage = 4096;

struct TConverterHeader {
    char Magic[8] = {};
    std::uint32_t Kind = 0;
    std::uint32_t Width = 0, Height = 0;   // a drawing's size
    std::uint32_t Length = 0;   // a refusal's reason
};
static_assert(sizeof(TConverterHeader) == 24);

// The converter's command line: program, format, loader's process id, processor seconds, bytes of
// address space (0: no limit).
struct TConverterArguments {
    std::string Format;
    pid_t Parent = 0;
    int CpuSeconds = 0;
    std::uint64_t AddressSpace = 0;
};

std::vector<std::string> ConverterCommandLine(const std::string& program,
                                              const TConverterArguments& arguments);

// False when the command line is not one ConverterCommandLine makes.
bool ReadConverterArguments(int argc, char** argv, TConverterArguments& arguments);

// What a converter does before it reads any input. It ends when its loader ends (a parent-death
// signal; a loader that has gone already ends it here, so no converter runs on under another parent),
// and it sets its limits: processor time (the soft limit sends SIGXCPU, the hard one a second later
// kills a converter that ignores it), address space, the size of the files it writes (no more than the
// largest answer) and no core file. A limit already tighter stays. False with the reason when a limit
// cannot be set.
bool PrepareConverterProcess(const TConverterArguments& arguments, std::string& problem);

}   // namespace ovalon::picture_detail
