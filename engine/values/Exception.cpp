/*
 * Builds the engine's message texts: Format sizes a printf-style result with a measuring vsnprintf
 * pass before writing it, and ReadableMessage escapes NUL bytes.
 */
#include "values/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ovalon {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass consumes its va_list, so it runs on a copy and the original stays usable
    // for the writing pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    // A length of 0, or a negative one on a format error, leaves the result empty.
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return result;
}

std::string Exception::ReadableMessage(const std::string& message) {
    if (message.find('\0') == std::string::npos) return message;
    std::string readable;
    readable.reserve(message.size() + 8);
    for (const char c : message) {
        if (c == '\0')
            readable += "\\x00";
        else
            readable += c;
    }
    return readable;
}

void ThrowListIndexError(long long index) {
    throw Exception(Format("List index out of bounds (%lld)", index));
}

}   // namespace ovalon
