// Every value-text reader on arbitrary text; what a reader accepts must write and read back consistently.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "values/ValueTexts.h"

using namespace ovalon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Each reader gets the same text, and an Exception counts as a refusal; only a mismatch after
    // an accepted read aborts.
    try {
        const double v = TextToFloat(text);
        const std::string once = FloatToShortText(v);
        // Only finite values must round-trip, so NaN and infinities read from the text are exempt
        // from the check.
        if (std::isfinite(v) && FloatToShortText(TextToFloat(once)) != once) std::abort();
    } catch (const Exception&) {
    }
    try {
        const std::int32_t v = TextToInt(text);
        if (TextToInt(IntToText(v)) != v) std::abort();
    } catch (const Exception&) {
    }
    try {
        TextToBoolean(text);
    } catch (const Exception&) {
    }
    // CommaTextToList runs outside any try, so it must accept every text; its parts must come back
    // unchanged after ListToCommaText.
    const auto parts = CommaTextToList(text);
    if (CommaTextToList(ListToCommaText(parts)) != parts) std::abort();
    try {
        const TCoordinates c = TextToCoordinates(text);
        (void)CoordinatesToText(c);
    } catch (const Exception&) {
    }
    try {
        const TFont f = TextToFont(text);
        const TFont back = TextToFont(FontToText(f));
        // Only Name and Size have to survive the round trip; the font's other fields are not
        // compared.
        if (back.Name != f.Name || back.Size != f.Size) std::abort();
    } catch (const Exception&) {
    }
    try {
        const TColor c = TextToColor(text);
        if (TextToColor(ColorToText(c)) != c) std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
