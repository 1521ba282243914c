#pragma once
// Whole-file reading and writing for the suites' fixtures and checks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovalon::testing {

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// Makes or replaces the file with the bytes; throws std::runtime_error when it cannot be written.
void WriteFile(const std::string& path, std::string_view bytes);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The lines of a text without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);

}   // namespace ovalon::testing
