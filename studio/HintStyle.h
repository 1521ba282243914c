#pragma once
// The studio's hints: rounded call-outs with a small information icon, fading in, in MS Sans Serif 8 pt.
// An action's hint is its short hint (an action without one shows none); any other widget shows its tool tip.
#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QTimer;

namespace ovalon {

class THintWindow : public QWidget {
    Q_OBJECT
public:
    THintWindow();
    // Shows the call-out with its tip at the point (global coordinates), fading in.
    void ShowHint(const QString& text, const QPoint& tip);
    const QString& Text() const { return FText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FText;
    QRect FTextRect;
    bool FPointsUp = true;
    int FTipX = 0;
    QPropertyAnimation* FFade = nullptr;
};

// Installed on the application while it lives; takes over the tool-tip events of the studio's widgets.
class THintStyleController : public QObject {
    Q_OBJECT
public:
    explicit THintStyleController(QObject* parent);
    ~THintStyleController() override;

    THintWindow* HintWindow() const { return FWindow; }
    void HideHint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    THintWindow* FWindow = nullptr;   // a top-level window, freed with the controller
    QPointer<QWidget> FOver;
    QRect FArea;   // where the mouse may stay (global coordinates) while the hint shows
    QTimer* FHideTimer = nullptr;
};

}   // namespace ovalon
