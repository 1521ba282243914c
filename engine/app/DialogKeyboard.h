#pragma once
// Where the keyboard goes when windows come and go, for both programs: a window that opens while the
// program has no window with the keyboard takes it; a closed dialog leaves no pop-up of its own on the
// screen; and a window that goes with the keyboard gives it back to the window it was opened from.
//
// A dialog that is made once and shown again keeps the completer of its name field (a file dialog's):
// the completer's list, open when Enter accepts the dialog, survives the dialog's hide as a top-level
// pop-up that takes every key until the user clicks somewhere. And on a display without a window manager
// nobody gives the keyboard to a window that opens (only a modal one is given it, by Qt), nor back when a
// window goes: it stays with no window at all.
#include <QHash>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ovalon {

// An application-wide event filter (TApplication installs one). It watches the windows a user works in
// (dialogs and normal windows; not pop-ups, tool tips or splashes). When one shows it notes the window that
// was active and, once the show is through, makes the new one active if no window of the program is. When
// one hides, a dialog's completers' pop-ups hide with it and, if it had the keyboard, the window it was
// opened from (else its parent window) becomes the active one again.
class TDialogKeyboard : public QObject {
public:
    explicit TDialogKeyboard(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WindowShown(QWidget* window);
    void WindowHidden(QWidget* window);

    QHash<QObject*, QPointer<QWidget>> FOrigins;
    // The window a hidden window gives the keyboard back to, once its hide is through.
    QPointer<QWidget> FReturnTo;
};

}   // namespace ovalon
