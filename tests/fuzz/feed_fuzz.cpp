// Feed documents come from any server: the reader must refuse bad ones with an exception, never crash or
// hang. Besides whole documents, the input's tail is tried as an RSS title carrying escaped HTML and as an
// Atom HTML title, and its head as an internal entity, so the title and entity paths get hostile text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "feed/FeedReader.h"
#include "feed/HtmlText.h"
#include "values/Exception.h"

namespace {

void Parse(std::string_view document, std::size_t budget) {
    try {
        const ovalon::TFeed feed = ovalon::ParseFeed(document);
        std::size_t total = 0;
        for (const auto& item : feed.Items) total += item.Title.size();
        // Titles come from the document (a byte can become at most four, a reference its character) plus
        // what entity references may add.
        if (total > budget * 4 + 16 + ovalon::FeedEntityBudget) __builtin_trap();
    } catch (const ovalon::Exception&) {
    }
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

}   // namespace

// Hostile documents are larger than libFuzzer's default 4 KiB: let inputs grow to 1 MiB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::string maxLen = "-max_len=1048576";
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static char** extended = new char*[static_cast<std::size_t>(*argc) + 2];
    for (int i = 0; i < *argc; ++i) extended[i] = (*argv)[i];
    extended[*argc] = maxLen.data();
    extended[*argc + 1] = nullptr;
    ++*argc;
    *argv = extended;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Parse(input, size);

    const std::string escaped = Escaped(input);
    const std::size_t split = size / 2;
    const std::string entity = Escaped(input.substr(0, split));
    std::string rss =
        "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" \"rss-0.91.dtd\" "
        "[<!ENTITY e \"" +
        entity +
        "\">]><rss><channel><title>t</title><link>l</link>"
        "<description>d</description><item><title>&e;" +
        Escaped(input.substr(split)) + "&eacute;</title></item></channel></rss>";
    Parse(rss, rss.size());
    const std::string atom = "<feed><entry><title type=\"html\">" + escaped + "</title></entry></feed>";
    Parse(atom, atom.size());

    // The HTML text functions on their own, with raw bytes.
    const std::string text = ovalon::HtmlToText(input);
    if (text.size() > size * 4 + 16) __builtin_trap();
    (void)ovalon::ContainsHtmlTag(input);
    return 0;
}
