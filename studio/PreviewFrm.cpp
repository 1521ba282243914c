#include "studio/PreviewFrm.h"

namespace ovalon {

TPreviewFrm::TPreviewFrm(QWidget* parent) : QFrame(parent) {
    setObjectName("PreviewFrm");
    setAutoFillBackground(true);   // black, not the parent's colour
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

}   // namespace ovalon
