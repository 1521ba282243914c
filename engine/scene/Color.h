#pragma once
// Colours with alpha, and their conversion to and from the 32-bit Windows colour value.
#include <functional>

#include <glm/vec4.hpp>

#include "values/ValueTypes.h"

namespace ovalon {

// r = (c & 0xFF)/255, g = (c >> 8 & 0xFF)/255, b = (c >> 16 & 0xFF)/255, alpha as given.
glm::vec4 ConvertWinColor(TColor color, float alpha = 1.0f);
// Each channel rounded to 8 bits (half to even, values clamped to 0..1); alpha dropped.
TColor ConvertColorVector(const glm::vec4& color);

class TGLColor {
public:
    TGLColor() = default;
    TGLColor(float r, float g, float b, float a = 1) : FColor(r, g, b, a) {}
    TGLColor(const TGLColor& other) : FColor(other.FColor) {}
    TGLColor& operator=(const TGLColor& other) {
        SetColor(other.FColor);
        return *this;
    }

    float Red() const { return FColor.r; }
    float Green() const { return FColor.g; }
    float Blue() const { return FColor.b; }
    float Alpha() const { return FColor.a; }
    void SetAlpha(float a);

    const glm::vec4& Color() const { return FColor; }
    void SetColor(const glm::vec4& c);
    void SetColor(float r, float g, float b, float a = 1) { SetColor(glm::vec4(r, g, b, a)); }

    // The Windows colour value of red, green and blue (alpha dropped).
    TColor AsWinColor() const { return ConvertColorVector(FColor); }
    // Red, green and blue from the Windows colour value; alpha becomes 1.
    void SetAsWinColor(TColor c) { SetColor(ConvertWinColor(c, 1.0f)); }

    void SetChangeHandler(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    glm::vec4 FColor{0, 0, 0, 1};
    std::function<void()> FOnChange;
};

}   // namespace ovalon
