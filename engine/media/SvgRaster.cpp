// Metafiles reach us as SVG text from their converters; Qt SVG draws it into the picture. Both run
// in one child process.
#include "media/IsolatedRun.h"
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QThreadPool>

#include <algorithm>
#include <cstring>

namespace ovalon::picture_detail {
namespace {

constexpr std::size_t SizeHeader = 2 * sizeof(std::int32_t);

// Draws the SVG and returns the size (two 32-bit integers) and the RGBA rows.
bool Render(const TMetafileDrawing& drawing, std::string& output, std::string& problem) {
    const int width = drawing.Width, height = drawing.Height;
    if (width < 1 || height < 1 || width > MaxMetafileSide || height > MaxMetafileSide) {
        problem = "the drawing has no usable size";
        return false;
    }
    QSvgRenderer renderer(QByteArray::fromRawData(drawing.Svg.data(), qsizetype(drawing.Svg.size())));
    if (!renderer.isValid()) {
        problem = "the converted drawing cannot be read";
        return false;
    }
    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        problem = "there is not enough memory for the picture";
        return false;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    canvas.convertTo(QImage::Format_RGBA8888);
    const std::int32_t size[2] = {width, height};
    output.reserve(SizeHeader + std::size_t(width) * height * 4);
    output.assign(reinterpret_cast<const char*>(size), SizeHeader);
    for (int y = 0; y < height; ++y)
        output.append(reinterpret_cast<const char*>(canvas.constScanLine(y)), std::size_t(width) * 4);
    return true;
}

}   // namespace

TPictureImage DrawMetafile(const TPictureInput& input, const char* format,
                           const TMetafileConverter& convert) {
    // Text in the drawing needs the font database, which exists only with a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        Fail(input, format, "metafiles can only be drawn inside a GUI application");
    // The child has only the thread that forks it: Qt's painting hands work to the global thread
    // pool, which must not list threads of ours that the child lacks, so the pool lets its idle
    // threads go first. The font list is read here once, not again in every child.
    QThreadPool::globalInstance()->waitForDone();
    static const bool fontsRead = !QFontDatabase::families().isEmpty();
    (void)fontsRead;

    const TIsolatedResult drawn = RunIsolated([&](std::string& output, std::string& problem) {
        TMetafileDrawing drawing;
        return convert(drawing, problem) && Render(drawing, output, problem);
    });
    if (!drawn.Ok) Fail(input, format, drawn.Problem);
    std::int32_t size[2] = {0, 0};
    if (drawn.Output.size() >= SizeHeader) std::memcpy(size, drawn.Output.data(), SizeHeader);
    const std::size_t bytes = std::size_t(std::max(size[0], 0)) * std::size_t(std::max(size[1], 0)) * 4;
    if (size[0] < 1 || size[1] < 1 || drawn.Output.size() != SizeHeader + bytes)
        Fail(input, format, "the converter failed on this file");

    TPictureImage image;
    image.Width = size[0];
    image.Height = size[1];
    image.Rgba.assign(drawn.Output.begin() + SizeHeader, drawn.Output.end());
    UpdateHasAlpha(image);
    return image;
}

}   // namespace ovalon::picture_detail
