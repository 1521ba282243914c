/*
 * Reads and writes whole files as raw bytes in binary mode, and splits text into lines; the
 * byte-vector WriteFile passes its bytes to the string_view one, so both throw the same way.
 */
#include "support/Files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ovalon::testing {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields no bytes here, so the result is the empty string the
    // header promises.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both a failed open and a short write, so one check reports either.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    WriteFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Removing one trailing CR gives {"a", "b"} for both "a\nb" and "a\r\nb"; a final line end
        // adds no empty line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}   // namespace ovalon::testing
