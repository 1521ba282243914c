// Metafiles reach us as SVG text from their converters; Qt SVG draws it into the picture.
#include "media/PictureReaders.h"

#include "values/Exception.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstring>

namespace ovalon::picture_detail {

TPictureImage RenderSvg(const TPictureInput& input, const char* format, const std::string& svg, int width,
                        int height) {
    CheckSize(input, format, width, height);
    // Text in the drawing needs the font database, which exists only with a GUI application.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        Fail(input, format, "metafiles can only be drawn inside a GUI application");

    QSvgRenderer renderer(QByteArray::fromRawData(svg.data(), qsizetype(svg.size())));
    if (!renderer.isValid()) Fail(input, format, "the converted drawing cannot be read");

    QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) Fail(input, format, "there is not enough memory for the picture");
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    canvas.convertTo(QImage::Format_RGBA8888);

    TPictureImage image;
    image.Width = width;
    image.Height = height;
    image.Rgba.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.Rgba.data() + std::size_t(y) * width * 4, canvas.constScanLine(y),
                    std::size_t(width) * 4);
    UpdateHasAlpha(image);
    return image;
}

}   // namespace ovalon::picture_detail
