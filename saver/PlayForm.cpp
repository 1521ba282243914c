#include "saver/PlayForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QShortcut>
#include <filesystem>

#include "app/EventGuard.h"
#include "project/ProjectFile.h"
#include "player/Play.h"
#include "player/PlayFormLayout.h"
#include "project/Project.h"
#include "saver/PropertyForm.h"
#include "saver/ScreenSaver.h"
#include "values/Exception.h"

namespace ovalon {

TPlayFrm::TPlayFrm(TPropertyFrm* propertyFrm, const TPrepareSaver& prepare, QWidget* parent)
    : QWidget(parent), FPropertyFrm(propertyFrm) {
    setObjectName("PlayFrm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    resize(PlayFormDesignWidth, PlayFormDesignHeight);
    setWindowState(Qt::WindowMaximized);

    CloseButton = new QPushButton(QStringLiteral("X"), this);
    CloseButton->setObjectName("CloseButton");
    CloseButton->setAttribute(Qt::WA_NativeWindow);   // a window of its own, above the show's GL window
    CloseButton->setGeometry(PlayCloseButtonGeometry(width()));
    CloseButton->setFocus();
    connect(CloseButton, &QPushButton::clicked, this, GuardedSlot([this] { CloseButtonClick(); }));
    // The form's cancel button: Esc presses it (the shortcut takes Esc before the key reaches the
    // form, so it runs one close attempt, not two).
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancel, &QShortcut::activated, CloseButton, &QPushButton::click);

    TerminateApplication = [] {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };

    FSaver = new TScreenSaver(this);
    FSaver->OnPropertiesRequested = [this](QObject* sender) { SaverPropertiesRequested(sender); };
    FSaver->OnExecute = [this](QObject* sender) { SaverExecute(sender); };
    FSaver->SetTerminateHandler([this] {
        FTerminated = true;
        if (TerminateApplication) TerminateApplication();
    });
    if (prepare) prepare(*this, *FSaver);
    FSaver->Loaded();
}

TPlayFrm::~TPlayFrm() {
    FPlay.reset();
    FProject.reset();
}

void TPlayFrm::SaverExecute(QObject*) {
    FFullScreen = true;
    auto project = std::make_unique<TProject>();
    const std::string path = FPropertyFrm ? FPropertyFrm->ProjectFile() : std::string();
    if (path.empty())
        throw Exception("The project file is empty! Open the property form of Screen Saver to set an Ovalon "
                        "Studio projet file.");
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || std::filesystem::is_directory(path, ec))
        throw Exception(
            "The secified project file is not exists! Open the property form of Screen Saver to set "
            "an Ovalon Studio projet file.");
    // The project's relative file names are looked for beside the project file too.
    project->FileName = path;
    LoadProjectFile(*project, path);
    FProject = std::move(project);
    FPlay = std::make_unique<TPlay>(FProject.get(), this, nullptr);
    RaisePlayCloseButton(*CloseButton);   // over the 3D view that the player docked into the form
    // A display-mode switch moves a pointer that lies outside the new mode into it, and the return to the
    // desktop's mode can too: the cursor poll starts, and goes on after a stop, from where the switch put
    // the pointer, so that only the user's own move ends the show.
    FPlay->OnStop = [this](TPlay*) { FSaver->RestartCursorPoll(); };
    FPlay->Play();
    FPlay->CoverSwitchedDisplay();   // the screen saver covers all of a larger mode
    FSaver->RestartCursorPoll();
}

void TPlayFrm::SaverPropertiesRequested(QObject*) {
    ShowMainForm = false;
    if (FPropertyFrm) FPropertyFrm->exec();
    FSaver->TryClose();
}

void TPlayFrm::CloseButtonClick() {
    FSaver->TryClose();
}

void TPlayFrm::EndShow() {
    if (FPlay) FPlay->Stop();
    hide();
}

void TPlayFrm::closeEvent(QCloseEvent* event) {
    // In full-screen mode only a successful close attempt closes the form; any other request becomes one.
    if (!FFullScreen || FSaver->ClosingByAttempt()) {
        event->accept();   // the form hides; hiding stops the player
        return;
    }
    event->ignore();
    Guarded([this] { FSaver->TryClose(); });
}

void TPlayFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RaisePlayCloseButtonOnShow(*CloseButton);   // over the 3D view's native window
}

void TPlayFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    CloseButton->setGeometry(PlayCloseButtonGeometry(width()));
}

}   // namespace ovalon
