#include "values/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ovalon {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        result.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    return result;
}

void ThrowListIndexError(long long index) {
    throw Exception(Format("List index out of bounds (%lld)", index));
}

}   // namespace ovalon
