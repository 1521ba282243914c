#pragma once
// The property grid's table view: a cell's editor does not open on the click that focuses the cell; a
// click on the cell that already has the focus opens it (as do a double click and typing). The value
// delegate still sees every click, so the painted ellipsis button of the current row answers at once.
// A click never scrolls the grid sideways: the cell under the pointer stays where it was, so that the
// next click lands on it (keys still scroll a cell they move to into view).
#include <QTableView>

namespace ovalon {

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // The cell under the last press, when it had the focus before that press.
    QPersistentModelIndex FPressedFocused;
    // The current cell came from the mouse: the view's own scroll to it (which it makes a moment after
    // the press) keeps the sideways offset.
    bool FCurrentByMouse = false;
};

}   // namespace ovalon
