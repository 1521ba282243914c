#pragma once
// An OpenGL 3.3 core context with no window, and a framebuffer object to draw into.
// Inside a program with an X display (a QGuiApplication on xcb) it is a QOpenGLContext on a
// QOffscreenSurface; with no display, or a Qt platform without one (offscreen, minimal), an EGL
// surfaceless context on Mesa.
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/Camera.h"

#include "values/RgbaImage.h"

namespace ovalon {

class TGLRenderer;

class TOffscreenContext {
public:
    TOffscreenContext();   // throws ovalon::Exception when no context can be made
    ~TOffscreenContext();
    TOffscreenContext(const TOffscreenContext&) = delete;
    TOffscreenContext& operator=(const TOffscreenContext&) = delete;

    void MakeCurrent();
    void DoneCurrent();
    bool IsEgl() const;

    // Renders camera's scene at width x height into the context's framebuffer object and
    // reads the picture back. The context's renderer is created on first use and kept.
    TRgbaImage Render(TGLCamera& camera, int width, int height, TColor background);
    TGLRenderer& Renderer();   // current context required

    class Impl;

private:
    std::unique_ptr<Impl> FImpl;
};

// Whether the program's Qt platform can make GL contexts (an X display, or Wayland).
bool QtCanMakeContexts();
// The picture in the bound framebuffer's rectangle (0, 0, width, height), rows top to bottom.
TRgbaImage ReadFramebufferImage(int width, int height);

// A shared process-wide off-screen context (created on first use) for tests and tools:
// renders the camera's scene to an image of width x height.
TRgbaImage RenderSceneToImage(TGLCamera& camera, int width, int height, TColor background = 0);

}   // namespace ovalon
