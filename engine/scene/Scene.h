#pragma once
// The scene: an object root and a camera root, change notification for viewers, and progress
// by elapsed time. Holds no GL resources.
#include <memory>
#include <vector>

#include "scene/Camera.h"
#include "scene/LightSource.h"
#include "scene/SceneObject.h"
#include "scene/SpaceText.h"

namespace ovalon {

// Viewers and renderers listen to a scene; a listener removes itself before it dies.
class TGLSceneListener {
public:
    virtual ~TGLSceneListener() = default;
    virtual void SceneChanged() {}
    // The object is being destroyed or leaves this scene; compare the pointer only (its derived
    // parts may already be gone).
    virtual void ObjectDestroying(TGLBaseSceneObject* object) {}
    virtual void SceneDestroying() {}
};

class TGLScene {
public:
    TGLScene();
    ~TGLScene();   // frees every object; listeners hear SceneDestroying first
    TGLScene(const TGLScene&) = delete;
    TGLScene& operator=(const TGLScene&) = delete;

    TGLBaseSceneObject& Objects() { return *FObjects; }
    TGLBaseSceneObject& Cameras() { return *FCameras; }
    const TGLBaseSceneObject& Objects() const { return *FObjects; }
    const TGLBaseSceneObject& Cameras() const { return *FCameras; }

    // Runs DoProgress(delta, newTime) of every object (cameras included), depth first.
    // Does not draw.
    void Progress(double deltaTime, double newTime);
    double CurrentTime() const { return FCurrentTime; }

    void AddListener(TGLSceneListener* listener);
    void RemoveListener(TGLSceneListener* listener);
    void NotifyChange();
    // Increases on every change; a viewer that drew at one value need not redraw at the same.
    std::uint64_t ChangeCount() const { return FChangeCount; }

    // Every light source under the object root, then under the camera root (a camera may carry
    // its own light), each in tree order (for the renderer).
    std::vector<const TGLLightSource*> Lights() const;

private:
    friend class TGLBaseSceneObject;
    void ObjectDestroying(TGLBaseSceneObject* object);

    TSceneObjectPtr<TGLBaseSceneObject> FObjects;
    TSceneObjectPtr<TGLBaseSceneObject> FCameras;
    std::vector<TGLSceneListener*> FListeners;
    double FCurrentTime = 0;
    std::uint64_t FChangeCount = 0;
    bool FDestroying = false;
};

}   // namespace ovalon
