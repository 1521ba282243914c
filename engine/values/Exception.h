#pragma once
// The engine's one exception class: every failure carries an English message, and wrappers that add
// context catch it and throw a new one with their prefix.
#include <stdexcept>
#include <string>

namespace ovalon {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(ReadableMessage(message)) {}

    // The message is handed on as a C string (what()), which ends at its first NUL byte: a NUL inside
    // (one from a value in a file, say) is shown as "\x00", so that the bytes after it stay in the message.
    static std::string ReadableMessage(const std::string& message);
};

// "List index out of bounds (%d)": the failure of every indexed list access.
[[noreturn]] void ThrowListIndexError(long long index);

// printf-style formatting into a std::string (used for the system's message texts).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}   // namespace ovalon
