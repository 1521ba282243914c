#pragma once
// The welcome frame of the bottom area: a greeting with two links that run the New and Open commands.
// Its height is kept in the registry under the group "Welcome": restored when the frame is created,
// written when it is destroyed.
#include <QLabel>
#include <QWidget>

#include "studio/PropertiesStore.h"

class QGroupBox;
class QSvgRenderer;

namespace ovalon {

class TMainForm;

// A label drawn as a link: red 128, green 128, blue 255, turning to red 0, green 0, blue 160 and underlined
// under the mouse; a click runs Clicked.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString& text, QWidget* parent);
    bool Hot() const { return FHot; }

signals:
    void Clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHot(bool hot);
    bool FHot = false;
};

class TWelcomeFrm : public QWidget {
    Q_OBJECT
public:
    explicit TWelcomeFrm(TMainForm* owner);
    ~TWelcomeFrm() override;

    void NewLabelClick();
    void OpenLabelClick();

    QGroupBox* GroupBox = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* TextLabel = nullptr;
    TLinkLabel* NewLabel = nullptr;
    TLinkLabel* OpenLabel = nullptr;
    TPropertiesStore PropertiesStore;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TMainForm* FOwner;
    QSvgRenderer* FBackground = nullptr;
};

}   // namespace ovalon
