#include "studio/GridView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace ovalon {

TGridView::TGridView(QWidget* parent) : QTableView(parent) {}

void TGridView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex pressed = indexAt(event->position().toPoint());
    FPressedFocused = pressed.isValid() && pressed == currentIndex() ? QPersistentModelIndex(pressed)
                                                                     : QPersistentModelIndex();
    FCurrentByMouse = true;
    QTableView::mousePressEvent(event);
}

void TGridView::keyPressEvent(QKeyEvent* event) {
    FCurrentByMouse = false;
    QTableView::keyPressEvent(event);
}

void TGridView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!FCurrentByMouse) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // A partly hidden row still comes into view; the columns stay where the user clicked them.
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

bool TGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // The click on a selected row's cell that was not focused only focuses it: the delegate still gets the
    // event, but no editor opens.
    if (trigger == SelectedClicked && index != FPressedFocused)
        return QTableView::edit(index, NoEditTriggers, event);
    return QTableView::edit(index, trigger, event);
}

}   // namespace ovalon
