#pragma once
// The player of one project in one host widget: it docks the project's viewer into the host, steps
// the active items on every tick of its 1 ms timer, starts each item when the one before it reports
// ready, drops finished items, wraps from the last item to the first, and, in a top-level host,
// switches the display to the project's full-screen mode while it plays. Dragging the mouse over the
// viewer orbits the camera.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QMenu>   // before the viewer's header, whose inline PopupMenu() needs the whole class
#include <QObject>
#include <QPointer>

#include "items/BaseProjectItem.h"
#include "player/DisplayModes.h"
#include "player/SyncTimer.h"
#include "render/SceneViewer.h"

class QWidget;

namespace ovalon {

class TProject;
class TPlay;

enum TPlayState : std::uint8_t { psStopped = 0, psPlaying = 1, psPaused = 2 };

// Called after each item's step with the item and its result (no sender).
using TItemStatusEvent = std::function<void(TBaseProjectItem* item, TStepResult result)>;
using TPlayNotifyEvent = std::function<void(TPlay* sender)>;

class TPlay : public QObject {
    Q_OBJECT
public:
    // Builds a stopped player. Throws "Cannot play because the project is not created" without a
    // project, then "Cannot play because the parent control is not created" without a host. The display
    // modes come from the host's display unless given (tests give a fake list).
    TPlay(TProject* project, QWidget* parent, QMenu* popupMenu = nullptr,
          std::unique_ptr<TDisplayModes> displayModes = nullptr);
    // Stops every item of the project and takes the project's viewer out of the host (hidden, without a
    // parent); neither restores the display mode nor reports a stop.
    ~TPlay() override;

    // Starts, or resumes after Pause or Stop with the items as they stand. In a top-level host whose
    // project asks for another display mode it then switches; "Unsupported video mode" is thrown when
    // no mode fits (the player keeps playing in the current mode).
    void Play();
    // Halts the timer; everything stays where it stands (a changed display mode too).
    void Pause();
    // Halts the timer, restores the display mode if this player changed it and reports the stop.
    void Stop();
    TPlayState GetState() const { return FState; }
    // After a switch to a display mode larger than the project's size (the display had none of just that
    // size), enlarges the host form, which the player sized to the project, to cover the whole display.
    void CoverSwitchedDisplay();

    TProject* Project() const { return FProject; }
    // Points a stopped player at another project (its timer then advances that project's scene).
    void SetProject(TProject* project);
    QWidget* Parent() const { return FParent.data(); }
    TSyncTimer* SyncTimer() const { return FSyncTimer.get(); }
    const TBaseProjectItems& ActiveItems() const { return FActiveItems; }
    // The item is about to leave the project, to be freed: the player drops it from its active list,
    // and when it was the item to start next, the one after it in the project's list (wrapping) takes
    // that place (none when it was the only one). Call it while the item is still in the list.
    void ForgetItem(const TBaseProjectItem* item);
    TBaseProjectItem* NextItem() const { return FNextItem; }
    bool StartNext() const { return FStartNext; }
    TDisplayModes& DisplayModes() const { return *FDisplayModes; }

    bool MouseControl() const { return FMouseControl; }
    // True hooks the viewer's mouse-down and mouse-move events (replacing any handlers), false clears both.
    void SetMouseControl(bool value);
    int MouseX() const { return FMouseX; }
    int MouseY() const { return FMouseY; }

    int SavedScreenWidth() const { return FSavedScreenWidth; }
    int SavedScreenHeight() const { return FSavedScreenHeight; }
    int SavedScreenDepth() const { return FSavedScreenDepth; }
    bool ScreenModeChanged() const { return FScreenModeChanged; }

    // The handlers the player installs elsewhere; public so that the timer's progress can be driven
    // with chosen deltas.
    // One player step; any failure stops the player and is thrown as "Cannot be played. %s".
    void SyncTimerProgress(TSyncTimer* sender, double deltaTime, double newTime);
    void ParentFormHide();
    void ViewerMouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void ViewerMouseMove(TShiftState shift, int x, int y);

    TPlayNotifyEvent OnPlay;   // at the start of Play
    TPlayNotifyEvent OnPause;   // at the end of Pause
    TPlayNotifyEvent OnStop;   // at the end of Stop
    TPlayNotifyEvent OnStep;   // after each active item's step (after OnItemStatus)
    TItemStatusEvent OnItemStatus;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool HostIsForm() const;
    void DockViewer(QMenu* popupMenu);
    void ChangeScreenMode(int width, int height, int depth);
    void RestoreScreenMode();
    void StepItems();
    void ReleaseHooks();
    void UndockViewer();

    TProject* FProject = nullptr;
    QPointer<QWidget> FParent;
    QPointer<TGLSceneViewer> FViewer;   // the viewer this player hooked
    std::unique_ptr<TSyncTimer> FSyncTimer;
    std::unique_ptr<TDisplayModes> FDisplayModes;
    TBaseProjectItems FActiveItems;
    std::vector<TBaseProjectItem*> FFinished;   // reused every tick
    TBaseProjectItem* FNextItem = nullptr;
    bool FStartNext = false;
    TPlayState FState = psStopped;
    bool FMouseControl = false;
    int FMouseX = 0, FMouseY = 0;
    int FSavedScreenWidth = 0, FSavedScreenHeight = 0, FSavedScreenDepth = 0;
    bool FScreenModeChanged = false;
};

}   // namespace ovalon
