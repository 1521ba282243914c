// Feed documents come from any server: the reader must refuse bad ones with an exception, never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "feed/FeedReader.h"
#include "values/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const ovalon::TFeed feed =
            ovalon::ParseFeed(std::string_view(reinterpret_cast<const char*>(data), size));
        std::size_t total = 0;
        for (const auto& item : feed.Items) total += item.Title.size();
        if (total > size * 4 + 16)   // titles are taken from the document, never expanded beyond it
            __builtin_trap();
    } catch (const ovalon::Exception&) {
    }
    return 0;
}
