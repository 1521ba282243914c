#include "app/DialogKeyboard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace ovalon {

namespace {

QDialog* AsDialogWindow(QObject* object) {
    auto* dialog = qobject_cast<QDialog*>(object);
    return dialog && dialog->isWindow() ? dialog : nullptr;
}

// A window of its own that a user works in: not a pop-up, a tool tip or a splash.
bool IsMainKindOfWindow(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow()) return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

}   // namespace

TDialogKeyboard::TDialogKeyboard(QObject* parent) : QObject(parent) {}

bool TDialogKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        if (QDialog* dialog = AsDialogWindow(watched)) {
            if (type == QEvent::Show)
                DialogShown(dialog);
            else
                DialogHidden(dialog);
        } else if (type == QEvent::Show && IsMainKindOfWindow(watched)) {
            // A window shown after the dialog went takes the keyboard itself.
            FReturnTo.clear();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDialogKeyboard::DialogShown(QWidget* dialog) {
    FReturnTo.clear();
    // The dialog is not active yet: the active window is the one it was opened from.
    QWidget* active = QApplication::activeWindow();
    FOrigins.insert(dialog, active && active != dialog ? active : nullptr);
}

void TDialogKeyboard::DialogHidden(QWidget* dialog) {
    const QPointer<QWidget> origin = FOrigins.take(dialog);
    for (QCompleter* completer : dialog->findChildren<QCompleter*>())
        if (completer->popup() && completer->popup()->isVisible()) completer->popup()->hide();
    // Only a dialog that had the keyboard gives it back (by now Qt may have let go of it already); one
    // closed while another window had the keyboard leaves it there.
    if (const QWidget* active = QApplication::activeWindow(); active && active != dialog) return;
    QWidget* target = origin ? origin.data() : nullptr;
    if (!target && dialog->parentWidget()) target = dialog->parentWidget()->window();
    if (!target || target == dialog) return;
    // Once the hide is through: until then the dialog still blocks the window as a modal one.
    FReturnTo = target;
    QTimer::singleShot(0, this, [this] {
        QWidget* target = FReturnTo.data();
        FReturnTo.clear();
        if (!target || !target->isVisible() || QApplication::activePopupWidget()) return;
        const QWidget* active = QApplication::activeWindow();
        if (active && active->isVisible()) return;   // the window system gave it to a window already
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != target) return;
        target->activateWindow();
    });
}

}   // namespace ovalon
