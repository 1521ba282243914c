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
    canvas = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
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
    if (canvas.isNull() || canvas.bytesPerLine() != qsizetype(width) * 4) {
        problem = "there is not enough memory for the picture";
        return false;
    }
    return true;
}

}   // namespace ovalon::picture_detail
