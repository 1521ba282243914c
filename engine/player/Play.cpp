#include "player/Play.h"

#include <algorithm>
#include <exception>

#include <QEvent>
#include <QLayout>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

#include "app/EventGuard.h"
#include "project/Project.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

// The host form's property naming the player whose hide hook is in force: the player created last
// on a form replaces the hook of any earlier one, as an assigned handler would.
constexpr const char* HideHookProperty = "ovalonHidePlayer";

// The viewer's mouse hooks reach the player through a guarded pointer, so a hook left behind by a
// destroyed player does nothing; the destructor also clears the hooks that are still its own.
struct TMouseDownHook {
    QPointer<TPlay> Player;
    void operator()(TMouseButton button, TShiftState shift, int x, int y) const {
        if (Player) Player->ViewerMouseDown(button, shift, x, y);
    }
};

struct TMouseMoveHook {
    QPointer<TPlay> Player;
    void operator()(TShiftState shift, int x, int y) const {
        if (Player) Player->ViewerMouseMove(shift, x, y);
    }
};

}   // namespace

TPlay::TPlay(TProject* project, QWidget* parent, QMenu* popupMenu,
             std::unique_ptr<TDisplayModes> displayModes) {
    if (!project) throw Exception("Cannot play because the project is not created");
    if (!parent) throw Exception("Cannot play because the parent control is not created");

    FProject = project;
    FParent = parent;
    if (HostIsForm()) {
        parent->setProperty(HideHookProperty, QVariant::fromValue(static_cast<QObject*>(this)));
        parent->installEventFilter(this);
    }

    FDisplayModes = displayModes ? std::move(displayModes) : CreateDisplayModes(parent);
    const TDisplayMode current = FDisplayModes->Current();
    FSavedScreenWidth = current.Width;
    FSavedScreenHeight = current.Height;
    FSavedScreenDepth = current.Depth;
    FScreenModeChanged = false;

    FSyncTimer = std::make_unique<TSyncTimer>();
    FSyncTimer->setInterval(1);
    FSyncTimer->Scene = FProject->Scene();
    FSyncTimer->OnProgress = [this](TSyncTimer* sender, double deltaTime, double newTime) {
        SyncTimerProgress(sender, deltaTime, newTime);
    };
    FSyncTimer->stop();

    DockViewer(popupMenu);
    FFinished.reserve(16);
    SetMouseControl(true);
}

TPlay::~TPlay() {
    ReleaseHooks();
    UndockViewer();
    FActiveItems.Clear();
    if (FProject) {
        // A destructor cannot report: an item that fails to stop is left as it is.
        try {
            FProject->StopItems();
        } catch (const std::exception&) {
        }
    }
    FSyncTimer.reset();
}

void TPlay::ReleaseHooks() {
    if (FParent && FParent->property(HideHookProperty).value<QObject*>() == this) {
        FParent->setProperty(HideHookProperty, QVariant());
        FParent->removeEventFilter(this);
    }
    if (FViewer) {
        if (auto* hook = FViewer->OnMouseDown.target<TMouseDownHook>(); hook && hook->Player.data() == this)
            FViewer->OnMouseDown = {};
        if (auto* hook = FViewer->OnMouseMove.target<TMouseMoveHook>(); hook && hook->Player.data() == this)
            FViewer->OnMouseMove = {};
    }
}

bool TPlay::HostIsForm() const {
    return FParent && FParent->isWindow();
}

void TPlay::DockViewer(QMenu* popupMenu) {
    TGLSceneViewer* viewer = FProject->SceneViewer();
    FViewer = viewer;
    if (!viewer) return;
    // The viewer fills the host's client area: it joins the host's layout, made here when the host
    // has none.
    QLayout* layout = FParent->layout();
    if (!layout) {
        layout = new QVBoxLayout(FParent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (viewer->parentWidget() != FParent || layout->indexOf(viewer) < 0) layout->addWidget(viewer);
    // The view lies beneath the host's own controls (a close button, made a native window so as to
    // show above the view's native window).
    viewer->lower();
    viewer->show();
    viewer->SetPopupMenu(popupMenu);
}

void TPlay::UndockViewer() {
    // The viewer belongs to the project, which outlives any host: a host destroyed after this player
    // must not take the viewer with it, so that the next player docks and draws it again.
    TGLSceneViewer* viewer = FViewer.data();
    if (!viewer || !FParent || viewer->parentWidget() != FParent.data()) return;
    viewer->SetPopupMenu(nullptr);
    viewer->hide();
    viewer->setParent(nullptr);
}

void TPlay::SetProject(TProject* project) {
    FProject = project;
    FSyncTimer->Scene = project ? project->Scene() : nullptr;
}

void TPlay::ForgetItem(const TBaseProjectItem* item) {
    if (!item) return;
    while (FActiveItems.Remove(item) >= 0) {
    }
    std::erase(FFinished, item);
    if (FNextItem != item) return;
    FNextItem = nullptr;
    FStartNext = false;
    if (!FProject) return;
    const int index = FProject->Items.IndexOf(item);
    const int count = FProject->Items.Count();
    if (index < 0 || count < 2) return;
    FNextItem = FProject->Items.GetItem((index + 1) % count);
    FStartNext = true;
}

void TPlay::SetMouseControl(bool value) {
    FMouseControl = value;
    TGLSceneViewer* viewer = FViewer.data();
    if (!viewer) return;
    if (value) {
        viewer->OnMouseDown = TMouseDownHook{this};
        viewer->OnMouseMove = TMouseMoveHook{this};
    } else {
        viewer->OnMouseDown = {};
        viewer->OnMouseMove = {};
    }
}

void TPlay::Play() {
    if (OnPlay) OnPlay(this);
    FState = psPlaying;
    FSyncTimer->Reset();
    FSyncTimer->start();
    if (HostIsForm() && ((FProject->ScreenWidth != 0 && FProject->ScreenWidth != FSavedScreenWidth) ||
                         (FProject->ScreenHeight != 0 && FProject->ScreenHeight != FSavedScreenHeight) ||
                         (FProject->ScreenDepth != 0 && FProject->ScreenDepth != FSavedScreenDepth))) {
        ChangeScreenMode(FProject->ScreenWidth, FProject->ScreenHeight, FProject->ScreenDepth);
        FScreenModeChanged = true;
    }
}

void TPlay::Pause() {
    FState = psPaused;
    FSyncTimer->stop();
    if (OnPause) OnPause(this);
}

void TPlay::Stop() {
    FSyncTimer->stop();
    FState = psStopped;
    if (FScreenModeChanged) {
        RestoreScreenMode();
        FScreenModeChanged = false;
    }
    if (OnStop) OnStop(this);
}

void TPlay::ChangeScreenMode(int width, int height, int depth) {
    // A 0 keeps that part of the display mode in force when the player was created.
    if (width == 0) width = FSavedScreenWidth;
    if (height == 0) height = FSavedScreenHeight;
    if (depth == 0) depth = FSavedScreenDepth;
    const std::vector<TDisplayMode>& modes = FDisplayModes->Modes();
    const std::optional<std::size_t> chosen = ChooseDisplayMode(modes, width, height, depth);
    if (!chosen) throw Exception("Unsupported video mode");
    FDisplayModes->SwitchTo(modes[*chosen]);
    if (HostIsForm()) {
        FParent->resize(width, height);
        FParent->move(0, 0);
    }
    FScreenModeChanged = true;
}

void TPlay::CoverSwitchedDisplay() {
    if (!FScreenModeChanged || !HostIsForm()) return;
    const TDisplayMode shown = FDisplayModes->Current();
    if (shown.Width > FParent->width() || shown.Height > FParent->height())
        FParent->setGeometry(0, 0, std::max(FParent->width(), shown.Width),
                             std::max(FParent->height(), shown.Height));
}

void TPlay::RestoreScreenMode() {
    FDisplayModes->Restore();
}

void TPlay::SyncTimerProgress(TSyncTimer*, double deltaTime, double) {
    try {
        FProject->CurrentStep = FProject->ItemStep * deltaTime * 10.0;
        StepItems();
    } catch (const std::exception& error) {
        Stop();
        throw Exception(Format("Cannot be played. %s", error.what()));
    }
}

void TPlay::StepItems() {
    if (FActiveItems.IsEmpty()) {
        TBaseProjectItem* first = FProject->Items.GetItem(0);
        FActiveItems.Add(first);
        FNextItem = first;
        FStartNext = true;
    }

    FFinished.clear();
    const int count = FActiveItems.Count();
    for (int i = 0; i < count; ++i) {
        TBaseProjectItem* item = FActiveItems.GetItem(i);
        bool start = false;
        if (item == FNextItem && FStartNext) {
            start = true;
            FStartNext = false;
        }
        TStepResult result;
        try {
            result = item->Step(start);
            if (OnItemStatus) OnItemStatus(item, result);
        } catch (const std::exception& error) {
            throw Exception(Format("Error occured when %s is played. %s", item->Name.c_str(), error.what()));
        }
        if (result == srReadyForNext && item == FNextItem) {
            int next = FProject->Items.IndexOf(item) + 1;
            if (next >= FProject->Items.Count()) next = 0;
            FNextItem = FProject->Items.GetItem(next);
            FStartNext = true;
        }
        if (result == srFinished) FFinished.push_back(item);
        if (OnStep) OnStep(this);
    }

    for (TBaseProjectItem* item : FFinished) FActiveItems.Remove(item);
    if (FStartNext && FNextItem && FActiveItems.IndexOf(FNextItem) < 0) FActiveItems.Add(FNextItem);
}

void TPlay::ParentFormHide() {
    Stop();
}

bool TPlay::eventFilter(QObject* watched, QEvent* event) {
    // Only a hide by the program (hide, close): a minimised window stays where it was.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched == FParent.data() &&
        FParent->property(HideHookProperty).value<QObject*>() == this)
        Guarded([this] { ParentFormHide(); });
    return QObject::eventFilter(watched, event);
}

void TPlay::ViewerMouseDown(TMouseButton, TShiftState, int x, int y) {
    if (FProject && FProject->MoveByMouse) {
        FMouseX = x;
        FMouseY = y;
    }
}

void TPlay::ViewerMouseMove(TShiftState shift, int x, int y) {
    if (!FProject || !FProject->MoveByMouse || shift == 0) return;
    if (FProject->Camera)
        FProject->Camera->MoveAroundTarget(static_cast<float>(FMouseY - y), static_cast<float>(FMouseX - x));
    FMouseX = x;
    FMouseY = y;
}

}   // namespace ovalon
