#include "studio/PlayFrm.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include "player/PlayFormLayout.h"

namespace ovalon {

TPlayFrm::TPlayFrm(QWidget* parent) : QWidget(parent) {
    setObjectName("PlayFrm");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose, false);   // closing hides it
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    resize(PlayFormDesignWidth, PlayFormDesignHeight);
    setWindowState(Qt::WindowMaximized);

    CloseButton = new QPushButton(QStringLiteral("X"), this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setAttribute(Qt::WA_NativeWindow);   // a window of its own, above the show's GL window
    CloseButton->setGeometry(PlayCloseButtonGeometry(width()));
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

void TPlayFrm::closeEvent(QCloseEvent* event) {
    // Closing only hides the window. The close itself is taken over: one that went through would take
    // the window's native windows down, and the 3D view's GL window, built anew at the next play, no
    // longer keeps to its viewer (over the "X", and in the preview at the main window's corner).
    event->ignore();
    hide();
}

void TPlayFrm::contextMenuEvent(QContextMenuEvent* event) {
    if (FPlayPopupMenu) FPlayPopupMenu->popup(event->globalPos());
}

void TPlayFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RaisePlayCloseButtonOnShow(*CloseButton);   // over the 3D view's native window
}

void TPlayFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CloseButton->setGeometry(PlayCloseButtonGeometry(width()));
    RaisePlayCloseButton(*CloseButton);   // over the 3D view that a player docks into the window
}

}   // namespace ovalon
