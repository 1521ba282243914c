#include "studio/PlayFrm.h"

namespace ovalon {

TPlayFrm::TPlayFrm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("PlayFrm");
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

}   // namespace ovalon
