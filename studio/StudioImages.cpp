/*
 * Supplies the studio's pictures from the compiled-in resources, registering those resources
 * before any picture is loaded. TImageList gives a null icon or pixmap for an index outside the
 * list. The item icons are built once, in a function-local static. The property background is
 * rendered from its vector artwork on every call.
 */
#include "studio/StudioImages.h"

#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library; naming their initialisers keeps the linker from dropping them.
static void InitStudioImages() {
    // A function-local static is initialised once, so repeated calls register the resources only
    // the first time.
    static const bool done = [] {
        Q_INIT_RESOURCE(StudioImages);
        Q_INIT_RESOURCE(studio);
        return true;
    }();
    (void)done;
}

namespace ovalon {

void InitStudioResources() {
    InitStudioImages();
}

QIcon TImageList::Icon(int index) const {
    if (index < 0 || index >= Count()) return {};
    return FIcons[static_cast<std::size_t>(index)];
}

QPixmap TImageList::Pixmap(int index, QSize size) const {
    if (index < 0 || index >= Count()) return {};
    return FIcons[static_cast<std::size_t>(index)].pixmap(size);
}

const TImageList& ProjectItemImageList() {
    InitStudioImages();
    static const TImageList list(
        QSize(16, 16), {QIcon(":/studio/items/feed.svg"), QIcon(":/studio/items/static-text.svg"),
                        QIcon(":/studio/items/text-file.svg"), QIcon(":/studio/items/free-form.svg"),
                        QIcon(":/studio/items/sleep.svg"), QIcon(":/studio/items/picture.svg")});
    return list;
}

QIcon LargeProjectIcon() {
    InitStudioImages();
    return QIcon(":/studio/large/9.svg");   // picture 9 of the large pictures
}

QPixmap PropertyBackgroundPicture(QSize size) {
    InitStudioImages();
    // Sized at least 1 by 1, so an empty size still yields a pixmap. IgnoreAspectRatio stretches
    // the artwork over the whole picture.
    QPixmap picture(size.expandedTo(QSize(1, 1)));
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/studio/property-background.svg"));
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

}   // namespace ovalon
