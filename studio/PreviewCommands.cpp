// The preview and play commands of the main window: Preview plays the open project inside the main
// area with the three design aids the user chose, Play plays it in the full-screen play window with
// every aid off, Pause suspends the player and Stop ends it and brings the about frame back (and, when
// the studio was started to play a file, closes the studio). One player at a time, held in FPlay: a
// paused player is resumed, a stopped one is replaced by a new one at the next Preview or Play.

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include "player/Play.h"
#include "player/PlayFormLayout.h"
#include "project/Project.h"
#include "scene/SceneObject.h"
#include "studio/AboutFrm.h"
#include "studio/MainForm.h"
#include "studio/PlayFrm.h"
#include "studio/PreviewFrm.h"

namespace ovalon {

namespace {

// The design aids of the scene: the items cube's axes and outline, and the frames-per-second label.
void ApplyDesignAids(TProject& project, bool axes, bool cube, bool fps) {
    if (project.ItemsCube) {
        project.ItemsCube->SetShowAxes(axes);
        project.ItemsCube->SetVisibleAtRunTime(cube);
    }
    project.SetShowFPS(fps);
}

bool HasItems(const TProject* project) {
    return project && project->Items.Count() > 0;
}

}   // namespace

void TMainForm::PreviewActionExecute() {
    if (FMainFrame != FPreviewFrm) ShowMainFrame(FPreviewFrm);
    if (FPlay && FPlay->GetState() != psPaused) FPlay.reset();
    if (!FPlay) {
        FPlay = std::make_unique<TPlay>(FProject.get(), FPreviewFrm, nullptr);
        FPlay->OnStop = [this](TPlay*) { StopActionExecute(); };
        FPlay->OnItemStatus = [this](TBaseProjectItem* item, TStepResult status) {
            PlayItemStatusChanged(item, status);
        };
    }
    ApplyDesignAids(*FProject, ShowAxesAction->isChecked(), ShowDistanceCubeAction->isChecked(),
                    ShowFPSAction->isChecked());
    ClearItemStatuses();
    FPlay->Play();
}

bool TMainForm::PreviewActionUpdate() const {
    if (!HasItems(FProject.get())) return false;
    if (!FPlay) return true;
    const TPlayState state = FPlay->GetState();
    return state == psStopped || (state == psPaused && FPlay->Parent() == FPreviewFrm);
}

void TMainForm::PlayActionExecute() {
    if (FPlay && FPlay->GetState() != psPaused) FPlay.reset();
    if (!FPlay) {
        FPlay = std::make_unique<TPlay>(FProject.get(), FPlayFrm, PlayPopupMenu);
        FPlay->OnStop = [this](TPlay*) { StopActionExecute(); };
        RaisePlayCloseButton(*FPlayFrm->CloseButton);   // over the 3D view just docked into the window
    }
    // The options keep their marks; the play shows none of the aids.
    ApplyDesignAids(*FProject, false, false, false);
    ClearItemStatuses();
    // Where no display mode fits, this throws after the player has started: the window stays hidden
    // and the play goes on unseen until it is stopped.
    FPlay->Play();
    if (!FPlay->ScreenModeChanged()) {
        // Maximised over its display. The size is given as well: a display without a window manager
        // maximises nothing, and an earlier play may have sized the window to a display mode.
        const QScreen* screen = FPlayFrm->screen() ? FPlayFrm->screen() : QGuiApplication::primaryScreen();
        FPlayFrm->setGeometry(screen->availableGeometry());
        FPlayFrm->setWindowState(FPlayFrm->windowState() | Qt::WindowMaximized);
    } else {
        FPlay->CoverSwitchedDisplay();
    }
    FPlayFrm->show();
    FPlayFrm->raise();
    FPlayFrm->activateWindow();   // Esc reaches its button
}

bool TMainForm::PlayActionUpdate() const {
    if (!HasItems(FProject.get())) return false;
    if (!FPlay) return true;
    const TPlayState state = FPlay->GetState();
    return state == psStopped || (state == psPaused && FPlay->Parent() == FPlayFrm);
}

void TMainForm::PauseActionExecute() {
    FPlay->Pause();
}

void TMainForm::StopActionExecute() {
    // Runs from the actions and from the player's own stop. A stop through the action takes the
    // player's stop event off first, so that it runs here once; a player that stopped itself arrives
    // already stopped. Closing the play window below stops a player on it once more, which may run
    // this again from inside itself: every step after the first is safe to repeat.
    if (FPlay && FPlay->GetState() != psStopped) {
        FPlay->OnStop = {};
        FPlay->Stop();
    }
    ClearItemStatuses();
    if (FPlayFrm->isVisible()) FPlayFrm->close();
    if (FMainFrame != FAboutFrm) ShowMainFrame(FAboutFrm);
    if (FPlayAndExit) close();
}

bool TMainForm::StopActionUpdate() const {
    return FPlay && FPlay->GetState() == psPlaying;
}

void TMainForm::ShowAxesActionExecute() {
    if (FProject && FProject->ItemsCube) FProject->ItemsCube->SetShowAxes(ShowAxesAction->isChecked());
}

void TMainForm::ShowDistanceCubeActionExecute() {
    if (FProject && FProject->ItemsCube)
        FProject->ItemsCube->SetVisibleAtRunTime(ShowDistanceCubeAction->isChecked());
}

void TMainForm::ShowFPSActionExecute() {
    if (FProject) FProject->SetShowFPS(ShowFPSAction->isChecked());
}

bool TMainForm::PreviewSettingsUpdate() const {
    return FProject != nullptr;
}

}   // namespace ovalon
