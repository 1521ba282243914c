#pragma once
// Draws a scene through a camera into the current OpenGL 3.3 core context. Create, use and
// destroy a renderer with the same context current: it owns that context's GL objects
// (shaders, buffers, textures, glyph meshes) and frees them in its destructor. When the context
// is already gone, AbandonContext() first, then destroy the renderer with no context current.
#include <cstdint>
#include <memory>

#include "scene/Scene.h"

namespace ovalon {

struct TRenderStats {
    std::uint64_t Triangles = 0;   // triangles submitted in the last frame
    int DrawCalls = 0;
    int Objects = 0;   // visible objects drawn
};

class TGLRenderer {
public:
    TGLRenderer();   // needs a current context; throws ovalon::Exception when GL 3.3 is missing
    ~TGLRenderer();
    TGLRenderer(const TGLRenderer&) = delete;
    TGLRenderer& operator=(const TGLRenderer&) = delete;

    // Clears the bound framebuffer's viewport (0,0,width,height) to the background colour and
    // draws camera's scene: opaque objects first, then blended ones farthest first. Lays out
    // every 3D text it meets, which gives it its metrics. A camera without a scene only clears.
    void Render(TGLCamera& camera, int width, int height, TColor background);

    const TRenderStats& LastFrameStats() const { return FStats; }

    // The context died and took the renderer's GL objects with it: the renderer forgets them
    // without a GL call, so that destroying it frees only its own memory. Destroy it next.
    void AbandonContext();

    // Renderers alive in the process (tests watch it for leaks).
    static int LiveRenderers();

    class Impl;

private:
    std::unique_ptr<Impl> FImpl;
    TRenderStats FStats;
};

}   // namespace ovalon
