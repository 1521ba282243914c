#pragma once
// Helpers of the item suites (with the shared temporary folder, file helpers and the clock set by hand):
// the widths of texts as the renderer measures them, and a one-colour bitmap file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "support/Files.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "items/StaticTextProjectItem.h"
#include "project/Project.h"

namespace ovalon::testing {

// The width of a text in the template's font as the renderer measures it (its first drawing).
inline float MeasuredWidth(TProject& project, const std::string& text) {
    TStaticTextProjectItem probe(&project, itStaticText, "probe");
    probe.Start();
    probe.Step(text);
    const float width = probe.Objects()->back()->TextWidth();
    probe.Stop();
    return width;
}

}   // namespace ovalon::testing

namespace ovalon::testing {

// A 24-bit Windows bitmap of one colour (r, g, b), written to path.
inline void WriteSolidBmp(const std::string& path, int width, int height, std::uint8_t r, std::uint8_t g,
                          std::uint8_t b) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rowBytes * height);
    std::string file;
    auto put16 = [&](std::uint32_t v) { file += char(v & 0xFF), file += char(v >> 8 & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    file += "BM";
    put32(14 + 40 + pixelBytes);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(pixelBytes);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) file += char(b), file += char(g), file += char(r);
        file.append(static_cast<std::size_t>(rowBytes - width * 3), '\0');
    }
    WriteFile(path, file);
}

}   // namespace ovalon::testing
