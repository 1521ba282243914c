/*
 * Draws the studio's hint call-outs and routes the application's tool-tip events to them.
 * THintStyleController filters every event of the application. On a ToolTip event it picks the
 * text (a TAction's ShortHint, another action's tool tip, or the widget's own tool tip), keeps the
 * widget and its global area, and has THintWindow::ShowHint place the call-out and fade it in. A
 * single-shot timer, or leaving the area, a click, a key, the wheel or deactivation, hides it
 * again. ShowHint keeps the pointer side, tip offset and text rectangle that paintEvent reuses, so
 * the outline that is painted matches the window mask.
 */
#include "studio/HintStyle.h"

#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "studio/Actions.h"

namespace ovalon {

namespace {

constexpr int Radius = 6;
constexpr int Arrow = 8;   // height of the call-out's pointer
constexpr int Padding = 6;
constexpr int IconSize = 16;
constexpr int HideAfter = 6000;

// Unites the rounded body with a triangle on its top or bottom edge. The tip's x is clamped so
// that the triangle's base clears the rounded corners: for a body spanning x 0 to 100, x stays
// within 14 to 86.
QPainterPath Outline(const QRect& body, bool pointsUp, int tipX) {
    QPainterPath path;
    path.addRoundedRect(QRectF(body), Radius, Radius);
    QPainterPath pointer;
    const qreal x = std::clamp(tipX, body.left() + Radius + Arrow, body.right() - Radius - Arrow);
    if (pointsUp) {
        // The base runs from x-8 to x+4 and starts one pixel inside the body, so the union leaves
        // no seam along the edge.
        pointer.moveTo(x - Arrow, body.top() + 1);
        pointer.lineTo(x, body.top() - Arrow);
        pointer.lineTo(x + Arrow / 2.0, body.top() + 1);
    } else {
        pointer.moveTo(x - Arrow, body.bottom() - 1);
        pointer.lineTo(x, body.bottom() + Arrow);
        pointer.lineTo(x + Arrow / 2.0, body.bottom() - 1);
    }
    pointer.closeSubpath();
    return path.united(pointer);
}

}   // namespace

// A frameless tool-tip window that is shown without activation keeps the keyboard focus where it
// was.
THintWindow::THintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName("HintWindow");
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setAttribute(Qt::WA_ShowWithoutActivating);
    FFade = new QPropertyAnimation(this, "windowOpacity", this);
    FFade->setDuration(200);
    FFade->setStartValue(0.0);
    FFade->setEndValue(1.0);
}

void THintWindow::ShowHint(const QString& text, const QPoint& tip) {
    FText = text;
    const QFontMetrics metrics(font());
    // Text wraps at 300 pixels; a 120-pixel line gives a body 6*3+16+120 = 154 pixels wide.
    const QRect textSize = metrics.boundingRect(QRect(0, 0, 300, 1000), Qt::TextWordWrap, text);
    const int bodyWidth = Padding * 3 + IconSize + textSize.width();
    const int bodyHeight = Padding * 2 + std::max(IconSize, textSize.height());
    const QScreen* screen = QGuiApplication::screenAt(tip);
    // If no screen lies under the point, a 4096-pixel square stands in as the usable area.
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 4096, 4096);
    // Below the pointer when there is room, above it otherwise.
    FPointsUp = tip.y() + Arrow + bodyHeight <= desktop.bottom();
    // The tip sits 2*Arrow+Radius = 22 pixels in from the body's left edge, clamped to keep the
    // body on screen. The max keeps the range valid when the body is wider than the screen.
    int left = std::clamp(tip.x() - 2 * Arrow - Radius, desktop.left(),
                          std::max(desktop.left(), desktop.right() - bodyWidth));
    const int top = FPointsUp ? tip.y() : tip.y() - bodyHeight - Arrow;
    // One extra pixel each way leaves room for the 1-pixel pen on the right and bottom edges.
    setGeometry(left, top, bodyWidth + 1, bodyHeight + Arrow + 1);
    // Stored in window coordinates; Outline clamps it again.
    FTipX = tip.x() - left;
    const QRect body =
        FPointsUp ? QRect(0, Arrow, bodyWidth, bodyHeight) : QRect(0, 0, bodyWidth, bodyHeight);
    FTextRect = QRect(body.left() + Padding * 2 + IconSize, body.top() + Padding, textSize.width(),
                      textSize.height());
    // The rounded shape also without a compositing window manager.
    setMask(QRegion(Outline(body, FPointsUp, FTipX).toFillPolygon().toPolygon()));
    // Opacity is zeroed before show so the window never flashes fully opaque before the fade.
    setWindowOpacity(0.0);
    show();
    // Stopping first makes a hint that replaces a visible one fade in from zero again.
    FFade->stop();
    FFade->start();
    update();
}

void THintWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // width()-1 and height()-Arrow-1 give back the bodyWidth and bodyHeight that ShowHint used, so
    // this outline matches the mask.
    const QRect body = FPointsUp ? QRect(0, Arrow, width() - 1, height() - Arrow - 1)
                                 : QRect(0, 0, width() - 1, height() - Arrow - 1);
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(255, 255, 255));
    fill.setColorAt(1, QColor(228, 236, 247));
    painter.setBrush(fill);
    painter.setPen(QPen(QColor(118, 118, 118), 1));
    painter.drawPath(Outline(body, FPointsUp, FTipX));
    const QIcon info(QStringLiteral(":/studio/hint-info.svg"));
    info.paint(&painter, QRect(body.left() + Padding, body.top() + Padding, IconSize, IconSize));
    painter.setPen(QColor(0, 0, 0));
    painter.drawText(FTextRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, FText);
}

// The window has no parent; the destructor deletes it. The filter on qApp sees the events of every
// object in the application.
THintStyleController::THintStyleController(QObject* parent) : QObject(parent) {
    FWindow = new THintWindow;
    FHideTimer = new QTimer(this);
    FHideTimer->setSingleShot(true);
    connect(FHideTimer, &QTimer::timeout, this, &THintStyleController::HideHint);
    qApp->installEventFilter(this);
}

THintStyleController::~THintStyleController() {
    qApp->removeEventFilter(this);
    delete FWindow;
}

// Stopping the timer keeps an old timeout from hiding a later hint; clearing FOver stops later
// Leave events from matching it.
void THintStyleController::HideHint() {
    FHideTimer->stop();
    FWindow->hide();
    FOver = nullptr;
}

// Returns true for each ToolTip it handles, so Qt shows no tip of its own; every other event
// passes on.
bool THintStyleController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) break;
        auto* help = static_cast<QHelpEvent*>(event);
        QString text;
        QRect area = widget->rect();
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            QAction* action = menu->actionAt(help->pos());
            // Over a separator or a gap the event is swallowed and nothing is shown.
            if (!action) return true;
            auto* studioAction = qobject_cast<TAction*>(action);
            text = studioAction ? studioAction->ShortHint() : action->toolTip();
            // The area is this action's rectangle, so moving onto another action hides the hint on
            // the next MouseMove.
            area = menu->actionGeometry(action);
        } else if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction()) {
            auto* studioAction = qobject_cast<TAction*>(button->defaultAction());
            text = studioAction ? studioAction->ShortHint() : button->defaultAction()->toolTip();
        } else {
            text = widget->toolTip();
            if (text.isEmpty()) return false;   // Qt's own handling (for instance item views' rows)
        }
        // An action without a hint hides any current hint and still swallows the event.
        if (text.isEmpty()) {
            HideHint();
            return true;
        }
        FOver = widget;
        FArea = QRect(widget->mapToGlobal(area.topLeft()), area.size());
        // The tip is placed 18 pixels below the cursor.
        FWindow->ShowHint(text, help->globalPos() + QPoint(0, 18));
        // Each new hint restarts the six-second countdown.
        FHideTimer->start(HideAfter);
        return true;
    }
    case QEvent::MouseMove:
        // MouseMove reaches the filter from any object, so leaving the area anywhere hides the
        // hint.
        if (FWindow->isVisible() && !FArea.contains(QCursor::pos())) HideHint();
        break;
    case QEvent::Leave:
        // Only the widget that owns the hint hides it on leaving.
        if (FWindow->isVisible() && watched == FOver) HideHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
        if (FWindow->isVisible()) HideHint();
        break;
    default:
        break;
    }
    return false;
}

}   // namespace ovalon
