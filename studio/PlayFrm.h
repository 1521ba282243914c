#pragma once
// The studio's full-screen play window: borderless, staying on top, maximised and black, with the "X"
// button near its top-right corner (Esc presses it) and the play menu as its context menu. Closing it only
// hides it; a player on it stops when it hides.
#include <QPointer>
#include <QWidget>

class QMenu;
class QPushButton;

namespace ovalon {

class TPlayFrm : public QWidget {
    Q_OBJECT
public:
    // A window of its own, owned by parent (the main window).
    explicit TPlayFrm(QWidget* parent = nullptr);

    // The play menu (Play, Pause, Stop, Exit), owned by whoever made it; shown over the window outside the
    // 3D view (the player gives the view the same menu).
    void SetPlayPopupMenu(QMenu* menu);
    QMenu* PlayPopupMenu() const { return FPlayPopupMenu.data(); }

    void CloseButtonClick();

    QPushButton* CloseButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<QMenu> FPlayPopupMenu;
};

}   // namespace ovalon
