#pragma once
// The property grid's table view: a cell's editor does not open on the click that focuses the cell; a
// click on the cell that already has the focus opens it (as do a double click and typing). The value
// delegate still sees every click, so the painted ellipsis button of the current row answers at once.
#include <QTableView>

namespace ovalon {

class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    // The cell under the last press, when it had the focus before that press.
    QPersistentModelIndex FPressedFocused;
};

}   // namespace ovalon
