/*
 * Owns the two root objects, runs the time step over both trees, and passes changes and object
 * removals on to listeners. Each callback loop walks a copy of the listener list, so a listener
 * may add or remove listeners while it is being called.
 */
#include "scene/Scene.h"

#include <algorithm>

namespace ovalon {

TGLScene::TGLScene()
    : FObjects(TGLBaseSceneObject::Create<TGLBaseSceneObject>()),
      FCameras(TGLBaseSceneObject::Create<TGLBaseSceneObject>()) {
    // The roots carry the scene pointer that every adopted descendant takes over.
    FObjects->FScene = this;
    FCameras->FScene = this;
}

TGLScene::~TGLScene() {
    // Set first, so the objects freed below send no ObjectDestroying or SceneChanged to listeners.
    FDestroying = true;
    std::vector<TGLSceneListener*> listeners = FListeners;
    for (TGLSceneListener* listener : listeners) listener->SceneDestroying();
    FListeners.clear();
    FCameras.reset();
    FObjects.reset();
}

namespace {
// Each parent runs before its children, and the children run in index order.
void ProgressTree(TGLBaseSceneObject& object, double delta, double newTime) {
    object.DoProgress(delta, newTime);
    for (int i = 0; i < object.Count(); ++i) ProgressTree(*object.Child(i), delta, newTime);
}

void CollectLights(const TGLBaseSceneObject& object, std::vector<const TGLLightSource*>& lights) {
    // dynamic_cast also matches classes derived from TGLLightSource.
    if (auto* light = dynamic_cast<const TGLLightSource*>(&object)) lights.push_back(light);
    for (int i = 0; i < object.Count(); ++i) CollectLights(*object.Child(i), lights);
}
}   // namespace

void TGLScene::Progress(double deltaTime, double newTime) {
    FCurrentTime = newTime;
    ProgressTree(*FObjects, deltaTime, newTime);
    ProgressTree(*FCameras, deltaTime, newTime);
}

void TGLScene::AddListener(TGLSceneListener* listener) {
    if (listener && std::find(FListeners.begin(), FListeners.end(), listener) == FListeners.end())
        FListeners.push_back(listener);
}

void TGLScene::RemoveListener(TGLSceneListener* listener) {
    std::erase(FListeners, listener);
}

void TGLScene::NotifyChange() {
    // Counted even while destroying, so ChangeCount keeps rising with every call.
    ++FChangeCount;
    if (FDestroying) return;
    std::vector<TGLSceneListener*> listeners = FListeners;
    // A listener removed by an earlier callback in this round is skipped; one added during the
    // round is first called on the next change.
    for (TGLSceneListener* listener : listeners)
        if (std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end())
            listener->SceneChanged();
}

void TGLScene::ObjectDestroying(TGLBaseSceneObject* object) {
    if (FDestroying) return;
    std::vector<TGLSceneListener*> listeners = FListeners;
    for (TGLSceneListener* listener : listeners)
        if (std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end())
            listener->ObjectDestroying(object);
}

std::vector<const TGLLightSource*> TGLScene::Lights() const {
    std::vector<const TGLLightSource*> lights;
    CollectLights(*FObjects, lights);
    CollectLights(*FCameras, lights);
    return lights;
}

}   // namespace ovalon
