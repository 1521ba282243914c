/*
 * A black QFrame whose palette's window colour fills its background as the preview's surface.
 */
#include "studio/PreviewFrm.h"

namespace ovalon {

TPreviewFrm::TPreviewFrm(QWidget* owner) : QFrame(owner) {
    setObjectName("PreviewFrm");
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

}   // namespace ovalon
