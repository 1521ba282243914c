#pragma once
// Picture files (JPEG, BMP, ICO, WMF, EMF) read into one RGBA image for a texture.
#include <cstdint>
#include <string>
#include <vector>

#include "values/RgbaImage.h"

namespace ovalon {

// The largest side a picture may have: the largest texture the renderer takes. Readers refuse
// anything bigger before they allocate.
inline constexpr int MaxPictureSide = 16384;

// Side of the image a metafile is drawn into when the file gives no size of its own.
inline constexpr int DefaultMetafileSide = 256;

// The longest side a metafile is drawn at: the largest texture that is useful on a screen. Larger
// drawings are scaled down to it, keeping their aspect.
inline constexpr int MaxMetafileSide = 4096;

struct TPictureImage : TRgbaImage {
    bool HasAlpha = false;   // some pixel is not fully opaque
};

// Reads the picture by its extension (bmp, ico, jpg, jpeg, wmf, emf; any case). Metafiles (wmf,
// emf) are drawn by the converter program beside the running executable (media/ConverterRun.h).
// Throws ovalon::Exception:
//   "Could not open file: %s"                       the file does not exist or cannot be read
//   "Unknown picture file extension (.%s)"          no reader for the extension (as written)
//   "Invalid <format> picture <file>: <problem>"    the file is not a valid picture of its format
TPictureImage LoadPicture(const std::string& fileName);

// A descriptor (-1: none) that the drawing of a metafile watches while its converter runs: once it is
// readable, the converter is ended and the load fails at once, so that a program told to end (the
// termination signals' pipe) is not held up by a picture. It is only watched, never read.
void SetPictureLoadInterruption(int fd);

}   // namespace ovalon
