#pragma once
// The engine's one image layout: Width * Height * 4 bytes, R G B A, rows top to bottom. Picture files read
// into it, textures upload from it and off-screen frames read back into it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovalon {

struct TRgbaImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;

    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // Pixel (x, y) with y from the top: the bytes R, G, B, A.
    const std::uint8_t* Pixel(int x, int y) const {
        return &Rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)) *
                     4];
    }
};

}   // namespace ovalon
