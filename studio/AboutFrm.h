#pragma once
// The about frame of the main area: the program picture, the logo and the file version.
#include <QWidget>

class QLabel;

namespace ovalon {

class TAboutFrm : public QWidget {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* owner);

    QLabel* Image3 = nullptr;
    QLabel* LogoImage = nullptr;
    QLabel* VersionLabel = nullptr;
};

}   // namespace ovalon
