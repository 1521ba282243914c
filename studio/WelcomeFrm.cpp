/*
 * Builds the welcome panel of the main window. A group box holds the program's picture, a line of
 * text and two link labels, which run the owner's New and Open actions, all over a background
 * rendered from vector artwork. The panel's height is restored from its settings key at
 * construction and stored again when the panel is destroyed.
 */
#include "studio/WelcomeFrm.h"

#include <algorithm>

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "platform/SettingsKey.h"
#include "studio/MainForm.h"

namespace ovalon {

namespace {

const QColor LinkColor(128, 128, 255);
const QColor HotLinkColor(0, 0, 160);

QFont Tahoma10() {
    return QFont(QStringLiteral("Tahoma"), 10);
}

}   // namespace

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setFont(Tahoma10());
    setCursor(Qt::PointingHandCursor);
    SetHot(false);
}

// A hot link is underlined and drawn darker; adjustSize refits the label to its changed font.
void TLinkLabel::SetHot(bool hot) {
    FHot = hot;
    QFont look = font();
    look.setUnderline(hot);
    setFont(look);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, hot ? HotLinkColor : LinkColor);
    setPalette(colours);
    adjustSize();
}

void TLinkLabel::enterEvent(QEnterEvent*) {
    SetHot(true);
}

void TLinkLabel::leaveEvent(QEvent*) {
    SetHot(false);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // Clicked fires only when the left button is released inside the label, so a press dragged off
    // the label does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Clicked();
}

TWelcomeFrm::TWelcomeFrm(TMainForm* owner) : QWidget(owner), FOwner(owner) {
    setObjectName("WelcomeFrm");
    resize(443, 153);
    FBackground = new QSvgRenderer(QStringLiteral(":/studio/backgrounds/welcome.svg"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupBox = new QGroupBox(QStringLiteral("Welcome"), this);
    GroupBox->setObjectName("GroupBox");
    GroupBox->setFlat(false);
    layout->addWidget(GroupBox);

    Image2 = new QLabel(GroupBox);
    Image2->setObjectName("Image2");
    Image2->setGeometry(16, 24, 48, 48);
    Image2->setPixmap(QIcon(QStringLiteral(":/studio/program.svg")).pixmap(48, 48));
    TextLabel = new QLabel(
        QStringLiteral(
            "To start to design your own advertisment screen select an option from below listed task"),
        GroupBox);
    TextLabel->setObjectName("TextLabel");
    TextLabel->setGeometry(80, 37, 369, 33);
    TextLabel->setWordWrap(true);
    TextLabel->setFont(Tahoma10());
    TextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NewLabel = new TLinkLabel(QStringLiteral("- Create a new project"), GroupBox);
    NewLabel->setObjectName("NewLabel");
    NewLabel->move(80, 88);
    OpenLabel = new TLinkLabel(QStringLiteral("- Open an existing project"), GroupBox);
    OpenLabel->setObjectName("OpenLabel");
    OpenLabel->move(80, 112);
    connect(NewLabel, &TLinkLabel::Clicked, this, &TWelcomeFrm::NewLabelClick);
    connect(OpenLabel, &TLinkLabel::Clicked, this, &TWelcomeFrm::OpenLabelClick);

    PropertiesStore.StorageName = GetSettingsKeyPath("Welcome");
    // The restored height is clamped between 0 and the primary screen's available height, or 4096
    // when there is no screen, so a stored value taller than the screen is cut down to fit.
    PropertiesStore.AddInteger(
        "WelcomeFrm.Height", [this] { return height(); },
        [this](int value) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const int most = screen ? screen->availableGeometry().height() : 4096;
            resize(width(), std::clamp(value, 0, std::max(0, most)));
        });
    // Restore sets only the properties added before it is called, so it comes last.
    PropertiesStore.Restore();
}

TWelcomeFrm::~TWelcomeFrm() {
    try {
        // Store can throw when the registry cannot be written, and the exception must not leave a
        // destructor.
        PropertiesStore.Store();
    } catch (const std::exception&) {
        // The program is ending; a hive that cannot be written only loses the height.
    }
}

void TWelcomeFrm::NewLabelClick() {
    FOwner->NewAction->Run();
}

void TWelcomeFrm::OpenLabelClick() {
    FOwner->OpenAction->Run();
}

void TWelcomeFrm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The window colour is filled in first, so transparent parts of the artwork show the palette
    // rather than whatever was drawn before.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    FBackground->render(&painter, QRectF(rect()));
}

}   // namespace ovalon
