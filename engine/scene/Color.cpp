/*
 * Converts between a packed colour value, with red in the low byte, and float RGBA. TGLColor runs
 * its change handler only when a setter actually changes the value.
 */
#include "scene/Color.h"

#include <cmath>

namespace ovalon {

// Example: 0x0080FF gives r 1, g 128/255 ≈ 0.502, b 0.
glm::vec4 ConvertWinColor(TColor color, float alpha) {
    return {static_cast<float>(color & 0xFF) / 255.0f, static_cast<float>((color >> 8) & 0xFF) / 255.0f,
            static_cast<float>((color >> 16) & 0xFF) / 255.0f, alpha};
}

namespace {
TColor Channel(float v) {
    if (!(v > 0)) return 0;   // also NaN
    if (v >= 1) return 255;
    // nearbyint rounds half to even under the default rounding mode.
    return static_cast<TColor>(std::nearbyint(static_cast<double>(v) * 255.0));
}
}   // namespace

TColor ConvertColorVector(const glm::vec4& c) {
    return Channel(c.r) | (Channel(c.g) << 8) | (Channel(c.b) << 16);
}

// Exact float compare: an identical value fires no handler.
void TGLColor::SetAlpha(float a) {
    if (FColor.a == a) return;
    FColor.a = a;
    if (FOnChange) FOnChange();
}

void TGLColor::SetColor(const glm::vec4& c) {
    if (FColor == c) return;
    FColor = c;
    if (FOnChange) FOnChange();
}

}   // namespace ovalon
