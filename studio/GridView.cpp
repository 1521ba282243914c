#include "studio/GridView.h"

#include <QMouseEvent>

namespace ovalon {

TGridView::TGridView(QWidget* parent) : QTableView(parent) {}

void TGridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    FPressedFocused = pressed.isValid() && pressed == currentIndex() ? QPersistentModelIndex(pressed)
                                                                     : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The click on a selected row's cell that was not focused only focuses it: the delegate still gets the
    // event, but no editor opens.
    if (trigger == SelectedClicked && index != FPressedFocused)
        return QTableView::edit(index, NoEditTriggers, event);
    return QTableView::edit(index, trigger, event);
}

}   // namespace ovalon
