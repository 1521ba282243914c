#pragma once
// One presentation: its scene-wide settings, its ordered items, and the scene that shows them
// (camera, camera target with its spot light, the items cube under which every item object hangs),
// the on-screen viewer, the off-screen viewer and the frames-per-second label over the viewer.
//
// Needs a QApplication (the viewer and the label are widgets). The project owns its items: on
// destruction it stops and frees every item still in Items, before its scene. An item taken out of
// Items belongs to whoever took it out.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "items/BaseProjectItem.h"
#include "items/ItemHost.h"
#include "params/ItemParameters.h"
#include "render/MemoryViewer.h"
#include "render/SceneViewer.h"
#include "scene/Scene.h"

class QLabel;
class QTimer;

namespace ovalon {

// The project's value-edit request: the parameter, its current value text and the edited text,
// which the handler writes into result.
using TEditParameterEvent =
    std::function<void(TItemParameter& parameter, const std::string& value, std::string& result)>;

class TProject : public TItemHost {
public:
    TProject();
    ~TProject() override;
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // Applies the "Project" section (every key optional); unless projectOnly, then rebuilds the items
    // from the item index and lets each read its section, and clears Modified. Any failure is thrown
    // as "Eror in item parameter loading. " + its message; what was applied before it stays.
    // Loading items is meant for a new, empty project: items already in Items are freed first, and
    // when the item part fails the items it created are freed again (Items ends empty).
    void LoadParameters(const TItemParameters& parameters, bool projectOnly);
    // Appends the sixteen setting rows; unless projectOnly, then the item index and every item's rows.
    // Any failure is thrown as "Eror in item parameter saving. " + its message.
    void GetParameters(TItemParameters& list, bool projectOnly);
    // Every item's GetParameters / LoadParameters, in list order.
    void GetItemsParameters(TItemParameters& list);
    void LoadItemsParameters(const TItemParameters& parameters);
    // Every item's Stop, in list order (the player calls it when it is freed).
    void StopItems();

    bool ShowFPS() const { return FShowFPS; }
    void SetShowFPS(bool value);
    double Distance() const override { return FDistance; }
    // Also resizes the items cube to twice the distance.
    void SetDistance(double value) override;

    // The background colour of the viewer; also recolours the label (16777215 minus the colour).
    TColor BackgroundColor() const;
    void SetBackgroundColor(TColor color);

    // The label's refresh: the viewer's frames per second as "%.1f FPS", then the viewer's counter
    // is reset so that each text gives the rate over the last period.
    void FPSTimerTimer();

    // IParameterOwner: raises OnEditParameter when it is assigned.
    bool EditParameter(TItemParameter& parameter, const std::string& value, std::string& result) override;

    // Owned objects. The viewer may be docked into another widget by a player; should that widget
    // be destroyed first, Qt destroys the viewer with it and SceneViewer() reads null from then on.
    TGLSceneViewer* SceneViewer() const { return FSceneViewer.data(); }
    TGLMemoryViewer* MemoryViewer() const override { return FMemoryViewer.get(); }
    // The folder part of FileName ("" when it names no folder, as "untitled.ovp" does).
    std::string FileFolder() const override;
    TGLScene* Scene() const { return FScene.get(); }
    QLabel* FPSLabel() const;
    QTimer* FPSTimer() const { return FFPSTimer.get(); }
    // Owned by the scene.
    TGLCamera* Camera = nullptr;
    // ItemsCube, of the items' view: cube size twice Distance; invisible at run time.
    TGLDummyCube* CameraTarget = nullptr;   // cube size 0.1; the camera centre; parent of Light
    TGLLightSource* Light = nullptr;   // a spot light, (0,0,4) above the target

    bool Modified = false;
    std::string ProjectName;
    std::string FileName = "untitled.ovp";
    double ItemStep = 0.3;   // marquee speed factor (step length per tenth of a second)
    // ItemSpace, CurrentStep, StepDirection and Items: see the items' view (TItemHost).
    // Non-zero: dragging over the viewer orbits the camera during play. The stored byte is kept, so a
    // switch read as 2 is written back as 2.
    std::uint8_t MoveByMouse = 1;
    std::int32_t ScreenWidth = 800;   // full-screen mode; 0 keeps the current value
    std::int32_t ScreenHeight = 600;
    std::int32_t ScreenDepth = 32;
    TEditParameterEvent OnEditParameter;

private:
    void LoadSettings(const TItemParameters& parameters);
    void GetSettings(TItemParameters& list);
    void LoadItems(const TItemParameters& parameters);
    void GetItemIndex(TItemParameters& list);
    void FreeItems();
    void UpdateLabelColors();

    double FDistance = 10;
    bool FShowFPS = false;
    std::unique_ptr<TGLScene> FScene;
    QPointer<TGLSceneViewer> FSceneViewer;
    std::unique_ptr<TGLMemoryViewer> FMemoryViewer;
    QPointer<QLabel> FFPSLabel;   // a child of the viewer
    std::unique_ptr<QTimer> FFPSTimer;
};

// The project an item belongs to (the project is the one host of every item); null for none.
inline TProject* ProjectOf(const TBaseProjectItem& item) {
    return static_cast<TProject*>(item.Project);
}

}   // namespace ovalon
