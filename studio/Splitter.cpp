/*
 * Implements the drag of a splitter bar. A left press records where the pointer is along the bar's
 * axis and how large the resized control is. Each move then sets that control's fixed size to the
 * start size plus or minus the pointer's travel, limited by ClampSize. A release ends the drag.
 * Entering and leaving only switch the hot look that paintEvent draws.
 */
#include "studio/Splitter.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace ovalon {

TSplitter::TSplitter(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), FOrientation(orientation) {
    // A vertical bar sits between side-by-side controls, so it is 8 pixels wide and moves along x;
    // a horizontal bar is 8 pixels high and moves along y.
    if (orientation == Qt::Vertical) {
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(8);
        setCursor(Qt::SplitVCursor);
    }
    setAttribute(Qt::WA_Hover);
}

void TSplitter::SetControls(QWidget* resized, QWidget* other) {
    FResized = resized;
    FOther = other;
}

int TSplitter::Along(const QPoint& p) const {
    return FOrientation == Qt::Vertical ? p.x() : p.y();
}

// Returns 0 when no control was set or the control has since been destroyed, since FResized is a
// QPointer.
int TSplitter::ResizedSize() const {
    if (!FResized) return 0;
    return FOrientation == Qt::Vertical ? FResized->width() : FResized->height();
}

void TSplitter::SetResizedSize(int size) {
    if (!FResized) return;
    if (FOrientation == Qt::Vertical)
        FResized->setFixedWidth(size);
    else
        FResized->setFixedHeight(size);
}

// Shrinking goes down to MinSize, but a control already below MinSize is not forced larger: with
// MinSize 30, current 20 and wanted 10, the result is 20. Growing is limited by what the other
// control can give up: with current 100, other 200 and its least size 50, most is 250, so wanted
// 300 gives 250. When most is below current, the size stays at current. Without another control,
// wanted is taken as it is.
int TSplitter::ClampSize(int wanted) const {
    const int current = ResizedSize();
    if (wanted <= current) return std::max(wanted, std::min(MinSize, current));
    int most = wanted;
    if (FOther) {
        const int other = FOrientation == Qt::Vertical ? FOther->width() : FOther->height();
        // The other control's least size is the larger of its minimum size hint and its set
        // minimum, and is never below MinSize.
        const QSize least = FOther->minimumSizeHint().expandedTo(FOther->minimumSize());
        const int otherLeast =
            std::max(MinSize, FOrientation == Qt::Vertical ? least.width() : least.height());
        most = current + other - otherLeast;
    }
    return std::min(wanted, std::max(current, most));
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FResized) return;
    FDragging = true;
    // Positions are taken in the parent's coordinates, because the bar itself moves as the control
    // resizes and would shift coordinates local to it.
    FDragStart = Along(mapToParent(event->position().toPoint()));
    FSizeAtStart = ResizedSize();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!FDragging) return;
    // Measured from the size at the press, in the parent's coordinates, so that the bar follows the pointer.
    const int delta = Along(mapToParent(event->position().toPoint())) - FDragStart;
    // The left control grows with a drag to the right; the bottom control grows with a drag upwards.
    SetResizedSize(ClampSize(FOrientation == Qt::Vertical ? FSizeAtStart + delta : FSizeAtStart - delta));
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FDragging = false;
}

void TSplitter::enterEvent(QEnterEvent*) {
    FHot = true;
    update();
}

void TSplitter::leaveEvent(QEvent*) {
    FHot = false;
    update();
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(236, 239, 244));
    // The hot zone: a rounded strip in the middle with a row of grip dots and two arrow heads.
    const bool vertical = FOrientation == Qt::Vertical;
    // The hot zone is at most 70 pixels long, shorter when the bar is, and inset 1 pixel on each
    // side across the bar.
    const int length = std::min(70, vertical ? height() : width());
    QRectF zone = vertical ? QRectF(1, (height() - length) / 2.0, width() - 2, length)
                           : QRectF((width() - length) / 2.0, 1, length, height() - 2);
    QLinearGradient gradient(zone.topLeft(), vertical ? zone.topRight() : zone.bottomLeft());
    gradient.setColorAt(0, FHot ? QColor(150, 190, 240) : QColor(196, 206, 222));
    gradient.setColorAt(1, FHot ? QColor(70, 120, 200) : QColor(150, 162, 184));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(zone, 3, 3);
    painter.setBrush(Qt::white);
    const QPointF centre = zone.center();
    // Draws five dots 5 pixels apart, centred on the zone.
    for (int i = -2; i <= 2; ++i) {
        const QPointF dot = vertical ? centre + QPointF(0, i * 5) : centre + QPointF(i * 5, 0);
        painter.drawEllipse(dot, 1.1, 1.1);
    }
    QPainterPath arrows;
    if (vertical) {
        const qreal top = zone.top() + 4, bottom = zone.bottom() - 4;
        arrows.moveTo(centre.x() - 2, top + 3);
        arrows.lineTo(centre.x() + 2, top);
        arrows.lineTo(centre.x() + 2, top + 6);
        arrows.closeSubpath();
        arrows.moveTo(centre.x() + 2, bottom - 3);
        arrows.lineTo(centre.x() - 2, bottom);
        arrows.lineTo(centre.x() - 2, bottom - 6);
        arrows.closeSubpath();
    } else {
        const qreal left = zone.left() + 4, right = zone.right() - 4;
        arrows.moveTo(left + 3, centre.y() - 2);
        arrows.lineTo(left, centre.y() + 2);
        arrows.lineTo(left + 6, centre.y() + 2);
        arrows.closeSubpath();
        arrows.moveTo(right - 3, centre.y() + 2);
        arrows.lineTo(right, centre.y() - 2);
        arrows.lineTo(right - 6, centre.y() - 2);
        arrows.closeSubpath();
    }
    painter.drawPath(arrows);
}

}   // namespace ovalon
