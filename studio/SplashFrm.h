#pragma once
// The splash window of the start-up: a borderless picture with the file version, centred on the screen.
#include <QWidget>

class QLabel;

namespace ovalon {

class TSplashFrm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashFrm(QWidget* owner);

    void FormCreate();

    QLabel* Image = nullptr;
    QLabel* VersionLabel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}   // namespace ovalon
