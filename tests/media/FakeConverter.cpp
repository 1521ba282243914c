// A metafile converter that misbehaves as OVALON_FAKE_CONVERTER says, for the loader's tests:
//   draw     a 2 x 1 drawing: pixel 0 holds the input's size (low, high byte), the argument's first
//            letter and 255; pixel 1 the count of open descriptors above 2, then 0, 0 and alpha 0
//   refuse   refuses with the reason "no good"
//   spin     works forever; spin-deaf the same, ignoring the processor-time signal; spin-report
//            the same, refusing with "stopped by SIGXCPU" when the processor-time signal comes
//   sleep    waits forever; stop stops itself (SIGSTOP)
//   die      crashes; fail exits 1 after a whole drawing
//   short    a 64 x 64 header, then 100 bytes; garbled 24 bytes that are no header; huge a header of
//            60000 x 60000; extra a whole drawing and one byte more; long-reason a refusal of 1 MiB;
//            lying-reason a refusal announcing 4 GiB of reason that holds 7 bytes
// Like the real converter, it ties itself to the loader and sets its limits before anything else.
//   memory   allocates until refused: a drawing when more than 1 GiB was had, else a refusal
#include "media/ConverterProtocol.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

using namespace ovalon::picture_detail;

void WriteAll(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n <= 0) std::_Exit(3);
        p += n;
        size -= std::size_t(n);
    }
}

void Header(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t length = 0) {
    TConverterHeader header;
    std::memcpy(header.Magic, ConverterMagic, sizeof header.Magic);
    header.Kind = kind;
    header.Width = width;
    header.Height = height;
    header.Length = length;
    WriteAll(&header, sizeof header);
}

void Refuse(std::string_view reason) {
    Header(ConverterRefusal, 0, 0, std::uint32_t(reason.size()));
    WriteAll(reason.data(), reason.size());
}

int OpenDescriptorsAbove2() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return 255;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) > 2 && std::atoi(entry->d_name) != dirfd(folder))
            ++count;
    closedir(folder);
    return count;
}

void Drawing(const char* argument) {
    std::size_t size = 0;
    char buffer[4096];
    for (ssize_t n; (n = read(0, buffer, sizeof buffer)) > 0;) size += std::size_t(n);
    const std::uint8_t pixels[8] = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(argument[0]), 255,
                                    std::uint8_t(OpenDescriptorsAbove2()), 0, 0, 0};
    Header(ConverterDrawing, 2, 1);
    WriteAll(pixels, sizeof pixels);
}

}   // namespace

int main(int argc, char** argv) {
    TConverterArguments arguments;
    std::string problem;
    if (!ReadConverterArguments(argc, argv, arguments)) return 2;
    if (!PrepareConverterProcess(arguments, problem)) {
        Refuse(problem);
        return 0;
    }
    const char* mode = std::getenv("OVALON_FAKE_CONVERTER");
    const std::string m = mode ? mode : "";
    const char* argument = argv[1];
    if (m == "draw") {
        Drawing(argument);
    } else if (m == "refuse") {
        Refuse("no good");
    } else if (m == "spin" || m == "spin-deaf" || m == "spin-report") {
        if (m == "spin-deaf") std::signal(SIGXCPU, SIG_IGN);
        if (m == "spin-report")
            std::signal(SIGXCPU, [](int) {
                Refuse("stopped by SIGXCPU");
                _exit(0);
            });
        volatile unsigned long turns = 0;
        while (true) turns = turns + 1;
    } else if (m == "sleep") {
        while (true) pause();
    } else if (m == "stop") {
        while (true) std::raise(SIGSTOP);
    } else if (m == "die") {
        std::raise(SIGSEGV);
    } else if (m == "fail") {
        Drawing(argument);
        return 1;
    } else if (m == "short") {
        Header(ConverterDrawing, 64, 64);
        const std::vector<char> some(100, 'x');
        WriteAll(some.data(), some.size());
    } else if (m == "garbled") {
        WriteAll("this is no header at all!", 24);
    } else if (m == "huge") {
        Header(ConverterDrawing, 60000, 60000);
    } else if (m == "extra") {
        Drawing(argument);
        WriteAll("!", 1);
    } else if (m == "lying-reason") {
        Header(ConverterRefusal, 0, 0, 0xFFFFFFFF);
        WriteAll("no good", 7);
    } else if (m == "long-reason") {
        Refuse(std::string(1 << 20, 'r'));
    } else if (m == "memory") {
        std::size_t had = 0;
        constexpr std::size_t Chunk = std::size_t(64) << 20;
        while (had < (std::size_t(8) << 30)) {
            void* block = std::malloc(Chunk);
            if (!block) break;
            std::memset(block, 1, 4096);
            had += Chunk;
        }
        if (had > (std::size_t(1) << 30))
            Drawing(argument);
        else
            Refuse("the memory limit held");
    }
    return 0;
}
