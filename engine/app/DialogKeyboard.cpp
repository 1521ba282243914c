#include "app/DialogKeyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace ovalon {

namespace {

// A window of its own that a user works in: a dialog (whatever its window type) or a normal window; not
// a pop-up, a tool tip or a splash.
QWidget* AsUserWindow(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow()) return nullptr;
    if (qobject_cast<QDialog*>(widget)) return widget;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog ? widget : nullptr;
}

// A window that may be given the keyboard when it opens: not one that asks to show without it, nor one
// that lives inside a window of another program (the saver's preview).
bool TakesKeyboardOnShow(const QWidget* window) {
    if (window->testAttribute(Qt::WA_ShowWithoutActivating)) return false;
    if (window->windowFlags() & Qt::WindowDoesNotAcceptFocus) return false;
    const QWindow* handle = window->windowHandle();
    return !handle || !handle->parent();
}

// No window of the program has the keyboard (the window system gave it to none, or to one now hidden).
bool NoWindowHasKeyboard() {
    const QWidget* active = QApplication::activeWindow();
    return !active || !active->isVisible();
}

}   // namespace

TDialogKeyboard::TDialogKeyboard(QObject* parent) : QObject(parent) {}

bool TDialogKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        if (QWidget* window = AsUserWindow(watched)) {
            if (type == QEvent::Show)
                WindowShown(window);
            else
                WindowHidden(window);
            if (type == QEvent::Show && !event->spontaneous() && TakesKeyboardOnShow(window)) {
                // Once the show is through: a window manager gives the keyboard to the window that
                // opens; without one, nobody does.
                QTimer::singleShot(0, this, [window = QPointer<QWidget>(window)] {
                    if (!window || !window->isVisible() || QApplication::activePopupWidget()) return;
                    if (!NoWindowHasKeyboard()) return;
                    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) return;
                    window->activateWindow();
                });
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDialogKeyboard::WindowShown(QWidget* window) {
    // A window shown after another went takes the keyboard itself.
    FReturnTo.clear();
    // The window is not active yet: the active window is the one it was opened from.
    QWidget* active = QApplication::activeWindow();
    FOrigins.insert(window, active && active != window ? active : nullptr);
}

void TDialogKeyboard::WindowHidden(QWidget* window) {
    const QPointer<QWidget> origin = FOrigins.take(window);
    if (qobject_cast<QDialog*>(window))
        for (QCompleter* completer : window->findChildren<QCompleter*>())
            if (completer->popup() && completer->popup()->isVisible()) completer->popup()->hide();
    // Only a window that had the keyboard gives it back (by now Qt may have let go of it already); one
    // closed while another window had the keyboard leaves it there.
    if (const QWidget* active = QApplication::activeWindow(); active && active != window) return;
    QWidget* target = origin ? origin.data() : nullptr;
    if (!target && window->parentWidget()) target = window->parentWidget()->window();
    if (!target || target == window) return;
    // Once the hide is through: until then a modal window still blocks the one it was opened from.
    FReturnTo = target;
    QTimer::singleShot(0, this, [this] {
        QWidget* target = FReturnTo.data();
        FReturnTo.clear();
        if (!target || !target->isVisible() || QApplication::activePopupWidget()) return;
        if (!NoWindowHasKeyboard()) return;   // the window system gave it to a window already
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != target) return;
        target->activateWindow();
    });
}

}   // namespace ovalon
