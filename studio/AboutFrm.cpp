/*
 * Builds the about frame on a white background: the program icon at 48 by 48, the logo at 467 by
 * 46, and a label showing the program's version text.
 */
#include "studio/AboutFrm.h"

#include <QIcon>
#include <QLabel>

#include "platform/QtText.h"
#include "platform/VersionInfo.h"

namespace ovalon {

TAboutFrm::TAboutFrm(QWidget* owner) : QWidget(owner) {
    setObjectName("AboutFrm");
    resize(559, 270);
    // Without auto-fill, the white Window colour set below would never be painted behind the
    // labels.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    Image3 = new QLabel(this);
    Image3->setObjectName("Image3");
    Image3->setGeometry(16, 16, 48, 48);
    Image3->setPixmap(QIcon(QStringLiteral(":/studio/program.svg")).pixmap(48, 48));
    LogoImage = new QLabel(this);
    LogoImage->setObjectName("LogoImage");
    LogoImage->setPixmap(QIcon(QStringLiteral(":/studio/logo.svg")).pixmap(467, 46));
    LogoImage->setGeometry(80, 16, 467, 46);
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName("VersionLabel");
    VersionLabel->setFont(QFont(QStringLiteral("Tahoma"), 10));
    VersionLabel->move(80, 61);
    VersionLabel->setText(QStringLiteral("Version: ") + DecodeText(GetProgramVersionText()));
    // Only the label's position was set, so this sizes it to fit the version text.
    VersionLabel->adjustSize();
}

}   // namespace ovalon
