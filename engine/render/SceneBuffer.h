#pragma once
// The view's buffer settings.
#include <functional>

#include "values/ValueTypes.h"

namespace ovalon {

class TGLSceneBuffer {
public:
    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor color) {
        if (color == FBackgroundColor) return;
        FBackgroundColor = color;
        if (FOnChange) FOnChange();
    }
    void SetChangeHandler(std::function<void()> handler) { FOnChange = std::move(handler); }

private:
    TColor FBackgroundColor = 0;   // black
    std::function<void()> FOnChange;
};

}   // namespace ovalon
