#pragma once
// A splitter bar of the main window: dragging it changes the width (vertical bar) or the height
// (horizontal bar) of the control it resizes, never below MinSize, and never so far that the control on
// its other side would become narrower than MinSize. Its hot zone, drawn in the middle, shows the grip.
#include <QPointer>
#include <QWidget>

namespace ovalon {

class TSplitter : public QWidget {
    Q_OBJECT
public:
    // Qt::Vertical: a bar between two controls side by side, resizing the one on its left.
    // Qt::Horizontal: a bar above a bottom-docked control, resizing that control.
    TSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The resized control (its fixed width or height is what the drag changes) and the one that gives way.
    void SetControls(QWidget* resized, QWidget* other);
    QWidget* ResizedControl() const { return FResized; }
    int MinSize = 30;

    // The size the resized control may take when the drag asks for wanted.
    int ClampSize(int wanted) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int Along(const QPoint& p) const;
    int ResizedSize() const;
    void SetResizedSize(int size);

    Qt::Orientation FOrientation;
    QPointer<QWidget> FResized;
    QPointer<QWidget> FOther;
    bool FDragging = false;
    bool FHot = false;
    int FDragStart = 0;
    int FSizeAtStart = 0;
};

}   // namespace ovalon
