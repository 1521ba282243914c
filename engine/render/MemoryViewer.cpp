/*
 * Draws a camera's scene into an RGBA picture it keeps, and listens to the camera's scene so the
 * borrowed camera and scene pointers are cleared when either dies. Render asks an optional host
 * first, else draws in its own off-screen context made on demand.
 */
#include "render/MemoryViewer.h"

#include <algorithm>

namespace ovalon {

TGLMemoryViewer::TGLMemoryViewer() = default;

TGLMemoryViewer::~TGLMemoryViewer() {
    Detach();
    FContext.reset();
}

void TGLMemoryViewer::SetCamera(TGLCamera* camera) {
    if (camera == FCamera) return;
    Detach();
    FCamera = camera;
    // A camera without a scene is kept, but no listener is registered, so nothing clears it.
    if (FCamera && FCamera->Scene()) {
        FScene = FCamera->Scene();
        FScene->AddListener(this);
    }
}

void TGLMemoryViewer::Detach() {
    if (FScene) FScene->RemoveListener(this);
    FScene = nullptr;
    FCamera = nullptr;
}

void TGLMemoryViewer::SetSize(int width, int height) {
    FWidth = std::clamp(width, 1, 16384);
    FHeight = std::clamp(height, 1, 16384);
}

void TGLMemoryViewer::Render() {
    if (!FCamera) return;
    // Once the viewer has its own context, the host is never asked again.
    if (FRenderHost && !FContext) {
        if (std::optional<TRgbaImage> image = FRenderHost(*FCamera, FWidth, FHeight, FBuffer.BackgroundColor())) {
            FImage = std::move(*image);
            return;
        }
    }
    if (!FContext) FContext = std::make_unique<TOffscreenContext>();
    FImage = FContext->Render(*FCamera, FWidth, FHeight, FBuffer.BackgroundColor());
}

void TGLMemoryViewer::ObjectDestroying(TGLBaseSceneObject* object) {
    if (object == FCamera) Detach();
}

void TGLMemoryViewer::SceneDestroying() {
    FScene = nullptr;   // the scene drops its listeners itself
    FCamera = nullptr;
}

}   // namespace ovalon
