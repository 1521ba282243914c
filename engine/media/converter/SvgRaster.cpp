// Metafiles reach us as SVG text from their converters; Qt SVG draws it into the picture.
#include "converter/MetafileDrawing.h"

#include <QByteArray>
#include <QPainter>
#include <QSvgRenderer>

namespace ovalon::picture_detail {

bool DrawSvg(const TMetafileDrawing& drawing, QImage& canvas, std::string& problem) {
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
    // The drawing is scaled from the SVG's own size to the picture's. A side of less than a unit, or
    // scales that differ a hundredfold, come only from damaged size fields; they blow text and lines up
    // to millions of pixels, which takes Qt many seconds to fill.
    const QRectF box = renderer.viewBoxF();
    const double scaleX = width / box.width(), scaleY = height / box.height();
    if (!(box.width() >= 1 && box.height() >= 1 && scaleX <= 100 * scaleY && scaleY <= 100 * scaleX)) {
        problem = "the converted drawing has no usable size";
        return false;
    }
    if (canvas.isNull()) canvas = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull() || canvas.width() != width || canvas.height() != height ||
        canvas.format() != QImage::Format_RGBA8888_Premultiplied || canvas.bytesPerLine() != qsizetype(width) * 4) {
        problem = "there is not enough memory for the picture";
        return false;
    }
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    // In place, so that a canvas on the caller's memory stays there (a conversion would copy it).
    uchar* pixel = canvas.bits();
    for (qsizetype i = 0, n = qsizetype(width) * height; i < n; ++i, pixel += 4) {
        if (pixel[3] == 0 || pixel[3] == 255) continue;
        const QRgb plain = qUnpremultiply(qRgba(pixel[0], pixel[1], pixel[2], pixel[3]));
        pixel[0] = uchar(qRed(plain));
        pixel[1] = uchar(qGreen(plain));
        pixel[2] = uchar(qBlue(plain));
    }
    canvas.reinterpretAsFormat(QImage::Format_RGBA8888);
    return true;
}

}   // namespace ovalon::picture_detail
