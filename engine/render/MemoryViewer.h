#pragma once
// An off-screen view of a scene, 256 x 256 pixels; Render draws the whole scene once (which gives
// new 3D texts their outlines and metrics).
#include <memory>

#include "render/OffscreenContext.h"
#include "render/SceneBuffer.h"
#include "scene/Scene.h"

namespace ovalon {

class TGLMemoryViewer : public TGLSceneListener {
public:
    TGLMemoryViewer();
    ~TGLMemoryViewer() override;

    TGLCamera* Camera() const { return FCamera; }
    void SetCamera(TGLCamera* camera);   // not owned; cleared when the camera or its scene dies

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetSize(int width, int height);

    TGLSceneBuffer& Buffer() { return FBuffer; }

    // Draws once; the off-screen context is made on the first call. Does nothing without a camera.
    void Render();
    // The picture of the last Render (empty before).
    const TRgbaImage& Image() const { return FImage; }

    void ObjectDestroying(TGLBaseSceneObject* object) override;
    void SceneDestroying() override;

private:
    void Detach();

    TGLCamera* FCamera = nullptr;
    TGLScene* FScene = nullptr;
    int FWidth = 256;
    int FHeight = 256;
    TGLSceneBuffer FBuffer;
    std::unique_ptr<TOffscreenContext> FContext;
    TRgbaImage FImage;
};

}   // namespace ovalon
