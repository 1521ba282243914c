#pragma once
// An off-screen view of a scene, 256 x 256 pixels; Render draws the whole scene once (which gives
// new 3D texts their outlines and metrics).
#include <functional>
#include <memory>
#include <optional>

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
    // Draws the viewer's pictures in another context instead of one of its own (the on-screen
    // viewer's, which then needs no second context, nor a second copy of shaders and glyph meshes);
    // a host that gives no picture leaves the drawing to the viewer's own context.
    using TRenderHost = std::function<std::optional<TRgbaImage>(TGLCamera& camera, int width, int height,
                                                                TColor background)>;
    void SetRenderHost(TRenderHost host) { FRenderHost = std::move(host); }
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
    TRenderHost FRenderHost;
    std::unique_ptr<TOffscreenContext> FContext;
    TRgbaImage FImage;
};

}   // namespace ovalon
