/*
 * Counts the blank override cursors it pushes, so that Show and the destructor pop only its own.
 */
#include "platform/CursorControl.h"

#include <QCursor>
#include <QGuiApplication>

namespace ovalon {

QPoint TSystemCursorSource::Pos() const {
    return QCursor::pos();
}

TCursorHider::~TCursorHider() {
    while (Hides > 0) Show();
}

void TCursorHider::Hide() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    ++Hides;
}

void TCursorHider::Show() {
    if (Hides == 0) return;
    --Hides;
    // Without an application object the count still drops.
    if (QGuiApplication::instance()) QGuiApplication::restoreOverrideCursor();
}

}   // namespace ovalon
