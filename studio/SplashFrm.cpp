/*
 * Builds the splash window at a fixed 505 by 242 pixels, with no frame and always on top. The
 * picture fills the whole window, and a right-aligned label shows the program's version text. Each
 * time the window is shown, it moves to the centre of its screen.
 */
#include "studio/SplashFrm.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QScreen>

#include "platform/QtText.h"
#include "platform/VersionInfo.h"

namespace ovalon {

TSplashFrm::TSplashFrm(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashFrm");
    setFixedSize(505, 242);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    Image = new QLabel(this);
    Image->setObjectName("Image");
    Image->setPixmap(QIcon(QStringLiteral(":/studio/splash.svg")).pixmap(505, 242));
    Image->setGeometry(0, 0, 505, 242);
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName("VersionLabel");
    VersionLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    VersionLabel->setGeometry(394, 104, 90, VersionLabel->sizeHint().height());
    FormCreate();
}

void TSplashFrm::FormCreate() {
    VersionLabel->setText(QStringLiteral("%1 version").arg(DecodeText(GetProgramVersionText())));
}

void TSplashFrm::showEvent(QShowEvent* event) {
    // Falls back to the primary screen while the window has no screen yet; with neither, the
    // window stays where it is.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->geometry().center() - rect().center());
    QWidget::showEvent(event);
}

}   // namespace ovalon
