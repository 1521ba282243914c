#pragma once
// What the metafile converter program does with the bytes it is handed: the file's records are checked
// again, converted to SVG by libwmf or libemf2svg, and the SVG is drawn by Qt SVG. Each step returns
// false with `problem` set (the reason the loader shows after "Invalid <format> picture <file>: ") when
// it refuses the file; the record checks throw ovalon::Exception. Drawing needs a QGuiApplication.
#include "media/PictureReaders.h"

#include <QImage>

#include <string>

namespace ovalon::picture_detail {

// SVG text and the pixel size to draw it at.
struct TMetafileDrawing {
    std::string Svg;
    int Width = 0, Height = 0;
};

bool ConvertWmf(const TPictureInput& input, TMetafileDrawing& drawing, std::string& problem);
bool ConvertEmf(const TPictureInput& input, TMetafileDrawing& drawing, std::string& problem);

// Draws the SVG into `canvas`, which it makes when it is null, or else must be Width x Height in
// Format_RGBA8888_Premultiplied with rows of Width * 4 bytes (on memory of the caller's, say). After it
// the canvas is Format_RGBA8888, not premultiplied, on the same memory.
bool DrawSvg(const TMetafileDrawing& drawing, QImage& canvas, std::string& problem);

}   // namespace ovalon::picture_detail
