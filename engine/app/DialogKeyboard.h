#pragma once
// What every closed dialog leaves behind, for both programs: no pop-up of its own on the screen, and the
// keyboard back in the window it was opened from.
//
// A dialog that is made once and shown again keeps the completer of its name field (a file dialog's):
// the completer's list, open when Enter accepts the dialog, survives the dialog's hide as a top-level
// pop-up that takes every key until the user clicks somewhere. And on a display without a window manager
// nobody gives the keyboard back when a dialog goes: it stays with no window at all.
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ovalon {

// An application-wide event filter (TApplication installs one). When a dialog window shows it notes the
// window that was active; when the dialog hides it hides its completers' pop-ups and, if the dialog had
// the keyboard, makes that window (else the dialog's parent window) the active one again.
class TDialogKeyboard : public QObject {
public:
    explicit TDialogKeyboard(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DialogShown(QWidget* dialog);
    void DialogHidden(QWidget* dialog);

    QHash<QObject*, QPointer<QWidget>> FOrigins;
    // The window a hidden dialog gives the keyboard back to, once its hide is through.
    QPointer<QWidget> FReturnTo;
};

}   // namespace ovalon
