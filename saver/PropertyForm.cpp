#include "saver/PropertyForm.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

#include "app/EventGuard.h"
#include "platform/Registry.h"
#include "platform/VersionInfo.h"
#include "platform/QtText.h"

namespace ovalon {

namespace {

// A push button that shows, enables and runs an action, as a button bound to an action does.
void BindButton(QPushButton* button, QAction* action) {
    const auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

}   // namespace

TPropertyFrm::TPropertyFrm(QWidget* parent) : QDialog(parent) {
    setObjectName("PropertyFrm");
    // A fixed dialog border: a title with the system menu and the close button, no maximise or minimise
    // button, and a size that the window manager is told cannot change.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(336, 393);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    PageControl->setGeometry(9, 9, 316, 340);
    auto* projectSheet = new QWidget;
    projectSheet->setObjectName("ProjectSheet");
    PageControl->addTab(projectSheet, QStringLiteral("Project"));

    auto* image1 = new QLabel(projectSheet);
    image1->setObjectName("Image1");
    image1->setGeometry(16, 8, 48, 48);
    // The style may hold the icon only in smaller sizes; the picture fills its 48 by 48 all the same.
    const QSize pictureSize(48, 48);
    QPixmap picture = style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(pictureSize);
    if (picture.deviceIndependentSize().toSize() != pictureSize)
        picture = picture.scaled(pictureSize * picture.devicePixelRatio(), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    image1->setPixmap(picture);
    image1->setAlignment(Qt::AlignCenter);
    auto* label2 = new QLabel(
        QStringLiteral("Specify your project file that should be played by the screensaver"), projectSheet);
    label2->setObjectName("Label2");
    label2->setGeometry(72, 18, 226, 39);
    label2->setWordWrap(true);
    auto* projectFileLabel = new QLabel(QStringLiteral("Project file:"), projectSheet);
    projectFileLabel->setObjectName("ProjectFileLabel");
    projectFileLabel->move(16, 68);
    ProjectFileEdit = new QLineEdit(projectSheet);
    ProjectFileEdit->setObjectName("ProjectFileEdit");
    ProjectFileEdit->setGeometry(16, 84, 281, ProjectFileEdit->sizeHint().height());

    OkAction = new QAction(QStringLiteral("Ok"), this);
    OkAction->setObjectName("OkAction");
    CancelAction = new QAction(QStringLiteral("Cancel"), this);
    CancelAction->setObjectName("CancelAction");
    BrowseAction = new QAction(QStringLiteral("Browse"), this);
    BrowseAction->setObjectName("BrowseAction");
    connect(OkAction, &QAction::triggered, this, GuardedSlot([this] {
        OkActionUpdate();
        if (OkAction->isEnabled()) OkActionExecute();
    }));
    connect(CancelAction, &QAction::triggered, this, GuardedSlot([this] { CancelActionExecute(); }));
    connect(BrowseAction, &QAction::triggered, this, GuardedSlot([this] { BrowseActionExecute(); }));
    connect(ProjectFileEdit, &QLineEdit::textChanged, this, [this] { OkActionUpdate(); });

    Button1 = new QPushButton(projectSheet);
    Button1->setObjectName("Button1");
    Button1->setGeometry(223, 112, 75, 25);
    Button1->setAutoDefault(false);
    BindButton(Button1, BrowseAction);
    OkButton = new QPushButton(this);
    OkButton->setObjectName("OkButton");
    OkButton->setGeometry(160, 356, 75, 25);
    OkButton->setDefault(true);
    BindButton(OkButton, OkAction);
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(248, 356, 75, 25);
    CancelButton->setAutoDefault(false);
    BindButton(CancelButton, CancelAction);

    // The path is what the user comes to type: the keyboard starts in its edit.
    ProjectFileEdit->setFocus();
    FormCreate();
}

QFileDialog* TPropertyFrm::OpenDialog() {
    if (!FOpenDialog) {
        FOpenDialog = new QFileDialog(this, QStringLiteral("Open project..."));
        FOpenDialog->setObjectName("OpenDialog");
        FOpenDialog->setDefaultSuffix(QStringLiteral("ovp"));
        FOpenDialog->setNameFilter(QStringLiteral("Ovalon Studio Project (*.ovp)"));
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    }
    return FOpenDialog;
}

std::string TPropertyFrm::ProjectFile() const {
    // A file name is bytes: a path restored from the registry and left as it was is the stored bytes,
    // whatever their encoding.
    return EncodeText(ProjectFileEdit->text(), RestoredPath);
}

void TPropertyFrm::FormCreate() {
    RestoreProperties();
    OkActionUpdate();
    setWindowTitle(DecodeText(GetProgramProductName() + " "));
}

void TPropertyFrm::OkActionUpdate() {
    OkAction->setEnabled(!ProjectFileEdit->text().isEmpty());
}

void TPropertyFrm::OkActionExecute() {
    // A path that cannot be stored is reported and the dialog stays, so the choice is not lost unseen.
    if (!Guarded([this] { StoreProperties(); })) return;
    accept();
}

void TPropertyFrm::CancelActionExecute() {
    reject();
}

void TPropertyFrm::BrowseActionExecute() {
    // The dialog does not start from the edit's path.
    QFileDialog* dialog = OpenDialog();
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        ProjectFileEdit->setText(QFileInfo(dialog->selectedFiles().front()).absoluteFilePath());
}

void TPropertyFrm::RestoreProperties() {
    TRegistry registry;
    if (registry.OpenKey(SaverSettingsKey, false))
        if (auto path = registry.ReadString(SaverProjectFileValue)) {
            RestoredPath = *path;
            ProjectFileEdit->setText(DecodeText(*path));
        }
}

void TPropertyFrm::StoreProperties() {
    // The key is written anew in one write: the old path stays until the new one is stored.
    TRegistry().ReplaceKey(SaverSettingsKey, {{SaverProjectFileValue, ProjectFile()}});
}

}   // namespace ovalon
