#pragma once
// Picture files (JPEG, BMP, ICO, WMF, EMF) read into one RGBA image for a texture.
#include <cstdint>
#include <string>
#include <vector>

namespace ovalon {

// The largest side a picture may have: the largest texture the renderer takes. Readers refuse
// anything bigger before they allocate.
inline constexpr int MaxPictureSide = 16384;

// Side of the image a metafile is drawn into when the file gives no size of its own.
inline constexpr int DefaultMetafileSide = 256;

struct TPictureImage {
    int Width = 0;
    int Height = 0;
    bool HasAlpha = false;             // some pixel is not fully opaque (or the format carries alpha)
    std::vector<std::uint8_t> Rgba;    // Width * Height * 4 bytes, R G B A, rows top to bottom

    bool IsEmpty() const { return Width == 0 || Height == 0; }
};

// Reads the picture by its extension (bmp, ico, jpg, jpeg, wmf, emf; any case).
// Throws ovalon::Exception:
//   "Could not open file: %s"                  the file does not exist or cannot be read
//   "Unknown picture file extension (.%s)"     no reader for the extension (as written)
//   "<file>: <what is wrong>"                  the file is not a valid picture of its format
TPictureImage LoadPicture(const std::string& fileName);

// The readers on bytes in memory, for the loader and for fuzzing. `name` is used in messages.
TPictureImage ReadBmp(const std::uint8_t* data, std::size_t size, const std::string& name);
TPictureImage ReadIco(const std::uint8_t* data, std::size_t size, const std::string& name);
TPictureImage ReadJpeg(const std::uint8_t* data, std::size_t size, const std::string& name);
TPictureImage ReadWmf(const std::uint8_t* data, std::size_t size, const std::string& name);
TPictureImage ReadEmf(const std::uint8_t* data, std::size_t size, const std::string& name);

} // namespace ovalon
