// Texts from feeds and files are laid out as glyph outlines: any bytes must decode and lay out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fontconfig/fontconfig.h>

#include "render/TextOutlines.h"
#include "values/Text.h"

// fontconfig keeps blocks of reading its XML configuration past FcFini in this process (with the render
// library's Qt loaded beside it); its frames carry no frame pointers, so the suppression names the library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

// Faces are resolved and opened once per process; do it before the run so that fontconfig's
// lasting caches are not taken for leaks of the first input that needs them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* name : {"Arial", "DejaVu Sans"}) {
        for (int style = 0; style < 4; ++style) {
            ovalon::TFont font;
            font.Name = name;
            font.Style = static_cast<ovalon::TFontStyles>(style);
            ovalon::TGlyphCache::Instance().Measure("warm", font);
        }
    }
    std::atexit(FcFini);   // fontconfig keeps its configuration until FcFini
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 200));
    ovalon::TFont font;
    font.Name = (control & 1) ? "Arial" : "DejaVu Sans";
    font.Style = static_cast<ovalon::TFontStyles>((control >> 1) & 3);
    ovalon::TGLTextAdjust adjust{static_cast<ovalon::THorizontalAlignment>(control >> 3 & 3),
                                 static_cast<ovalon::TVerticalAlignment>(control >> 5 & 3)};
    auto& cache = ovalon::TGlyphCache::Instance();
    ovalon::TTextLayout layout = cache.Layout(text, font, (control & 0x80) ? 0.25f : 0.0f, adjust);
    ovalon::TGLTextMetrics metrics = cache.Measure(text, font);
    if (layout.Metrics.Width != metrics.Width || layout.Metrics.Height != metrics.Height) std::abort();
    for (const auto& glyph : layout.Glyphs)
        if (!glyph.Mesh || glyph.Mesh->Vertices.size() % 18 != 0) std::abort();
    if (cache.MeshCount() > 20000) cache.Clear();   // bounded memory over a long run

    // What a moving text keeps of a longer text reads as the longer text's first characters.
    const std::string_view whole(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t count = control & 0x3F;
    const std::u32string kept = ovalon::DecodeEngineText(ovalon::LeadingCharacters(whole, count));
    const std::u32string all = ovalon::DecodeEngineText(whole);
    if (kept != all.substr(0, count)) std::abort();
    return 0;
}
