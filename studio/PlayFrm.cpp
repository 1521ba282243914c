#include "studio/PlayFrm.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

namespace ovalon {

namespace {
// Laid out 862 by 466: the button keeps its left edge, its top and its distance to the right edge.
constexpr int DesignWidth = 862, DesignHeight = 466;
constexpr int CloseButtonLeft = 824, CloseButtonTop = 8, CloseButtonWidth = 27, CloseButtonHeight = 25;
constexpr int CloseButtonRightGap = DesignWidth - CloseButtonLeft - CloseButtonWidth;
}   // namespace

TPlayFrm::TPlayFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("PlayFrm");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, false);   // closing hides it
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    resize(DesignWidth, DesignHeight);
    setWindowState(Qt::WindowMaximized);

    CloseButton = new QPushButton(QStringLiteral("X"), this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setAttribute(Qt::WA_NativeWindow);   // a window of its own, above the show's GL window
    CloseButton->setGeometry(CloseButtonLeft, CloseButtonTop, CloseButtonWidth, CloseButtonHeight);
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    // The window's cancel button: Esc presses it.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, CloseButton, &QPushButton::click);
}

void TPlayFrm::SetPlayPopupMenu(QMenu* menu) {
    FPlayPopupMenu = menu;
}

void TPlayFrm::CloseButtonClick() {
    close();
}

void TPlayFrm::contextMenuEvent(QContextMenuEvent* event) {
    if (FPlayPopupMenu) FPlayPopupMenu->popup(event->globalPos());
}

void TPlayFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CloseButton->setGeometry(CloseButtonLeft, CloseButtonTop,
                             std::max(0, width() - CloseButtonRightGap - CloseButtonLeft), CloseButtonHeight);
    CloseButton->raise();   // over the 3D view that a player docks into the window
}

}   // namespace ovalon
