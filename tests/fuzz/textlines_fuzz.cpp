// The line cutter of the text file item on arbitrary bytes: no line keeps a break or a NUL, and
// the lines, each ended by LF, cut into the same lines again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "items/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lines = ovalon::SplitTextLines(text);
    std::string joined;
    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
        joined += line;
        joined += '\n';
    }
    if (joined.size() > size + 1) std::abort();
    if (ovalon::SplitTextLines(joined) != lines) std::abort();
    return 0;
}
