// The ELF version-note reader on arbitrary bytes: it must neither crash nor read outside the image.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact-size copy lets the sanitizer catch any read past the end.
    const std::vector<unsigned char> image(data, data + size);
    const std::string value =
        ovalon::ReadVersionInfoValueFromImage(image.data(), image.size(), "ProductName");
    if (!value.empty() &&
        (static_cast<unsigned char>(value.front()) <= 32 || static_cast<unsigned char>(value.back()) <= 32))
        std::abort();
    (void)ovalon::ReadVersionInfoValueFromImage(image.data(), image.size(), "FileVersion");
    return 0;
}
