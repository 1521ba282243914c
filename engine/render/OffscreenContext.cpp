/*
 * Provides an OpenGL 3.3 core context without a window, and draws into a framebuffer object that
 * it owns. Qt makes the context when its platform can; otherwise an EGL surfaceless display does.
 * Render makes the context current and sizes the framebuffer. It lets the lazily made renderer
 * draw, then reads the pixels back as top-to-bottom rows. It releases the context even on an
 * exception.
 */
#include "render/OffscreenContext.h"

#include <algorithm>
#include <utility>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "render/GLObjects.h"
#include "render/Renderer.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

// Qt contexts need a platform with a display; anything else (no application, offscreen or
// minimal platform) gets EGL surfaceless.
EGLDisplay SurfacelessDisplay() {
    // Initialised once per process, and a failure is cached too: later calls get EGL_NO_DISPLAY
    // without trying again.
    static EGLDisplay display = [] {
        EGLDisplay d = EGL_NO_DISPLAY;
        // Queried with EGL_NO_DISPLAY, which asks for client extensions, as no display exists yet.
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d == EGL_NO_DISPLAY) return d;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

// The framebuffer object the context draws into, with its colour and depth storage.
struct OffscreenTarget {
    TGpuFramebuffer Framebuffer;
    TGpuRenderbuffer ColorBuffer, DepthBuffer;
    int Width = 0, Height = 0;

    void Abandon() {
        Framebuffer.Abandon();
        ColorBuffer.Abandon();
        DepthBuffer.Abandon();
    }
};

}   // namespace

class TOffscreenContext::Impl {
public:
    // GL objects are deleted only with their own context current. After a failed constructor,
    // there is no renderer or target to release.
    ~Impl() {
        if (MakeCurrent()) {
            Renderer.reset();
            Target = {};
        } else {
            // Nowhere to delete the objects in: they go with the context below.
            if (Renderer) Renderer->AbandonContext();
            Target.Abandon();
        }
        Renderer.reset();
        DoneCurrent();
        // Destroyed only after DoneCurrent, when it is no longer current on this thread.
        if (EglContext != EGL_NO_CONTEXT) eglDestroyContext(Display, EglContext);
        QtContext.reset();
        Surface.reset();
    }

    void CreateQt() {
        QSurfaceFormat format;
        // OpenGL 3.3 core, matching the #version 330 core shaders the renderer compiles.
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setDepthBufferSize(24);
        Surface = std::make_unique<QOffscreenSurface>();
        Surface->setFormat(format);
        Surface->create();
        QtContext = std::make_unique<QOpenGLContext>();
        QtContext->setFormat(format);
        // Either failure throws out of TOffscreenContext's constructor, whose FImpl then destroys
        // this partly built Impl.
        if (!QtContext->create() || !Surface->isValid())
            throw Exception("Cannot create an off-screen OpenGL context");
    }

    void CreateEgl() {
        Display = SurfacelessDisplay();
        if (Display == EGL_NO_DISPLAY) throw Exception("Cannot open an EGL surfaceless display");
        // No surface bits: the context draws into framebuffer objects only.
        const EGLint configAttributes[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                           EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // Only the first matching configuration is taken; a count below one means none matched.
        if (!eglChooseConfig(Display, configAttributes, &config, 1, &count) || count < 1)
            throw Exception("No EGL configuration for desktop OpenGL");
        // EGL creates a context for the API bound on the calling thread, so the API is bound
        // first.
        if (!eglBindAPI(EGL_OPENGL_API)) throw Exception("EGL cannot bind desktop OpenGL");
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                            3,
                                            EGL_CONTEXT_MINOR_VERSION,
                                            3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                            EGL_NONE};
        EglContext = eglCreateContext(Display, config, EGL_NO_CONTEXT, contextAttributes);
        if (EglContext == EGL_NO_CONTEXT) throw Exception("Cannot create an EGL OpenGL 3.3 context");
    }

    bool MakeCurrent() {
        if (QtContext) return QtContext->makeCurrent(Surface.get());
        if (EglContext != EGL_NO_CONTEXT) {
            // The bound API is per thread, so it is bound again in case this thread bound another
            // since.
            eglBindAPI(EGL_OPENGL_API);
            return eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EglContext);
        }
        // With neither context made, this returns false and the destructor takes the abandon
        // branch.
        return false;
    }

    void DoneCurrent() {
        if (QtContext)
            QtContext->doneCurrent();
        else if (EglContext != EGL_NO_CONTEXT)
            eglMakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    // A target of the same size is only rebound. For example, 256 x 256 after 256 x 256 reuses it,
    // and 512 x 256 replaces it.
    void EnsureFramebuffer(int width, int height) {
        if (Target.Framebuffer && width == Target.Width && height == Target.Height) {
            glBindFramebuffer(GL_FRAMEBUFFER, Target.Framebuffer.Name());
            return;
        }
        Target = {};   // the old storage goes before the new is allocated
        OffscreenTarget target;
        target.Framebuffer = TGpuFramebuffer::Create();
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer.Name());
        target.ColorBuffer = TGpuRenderbuffer::Create();
        glBindRenderbuffer(GL_RENDERBUFFER, target.ColorBuffer.Name());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  target.ColorBuffer.Name());
        target.DepthBuffer = TGpuRenderbuffer::Create();
        glBindRenderbuffer(GL_RENDERBUFFER, target.DepthBuffer.Name());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  target.DepthBuffer.Name());
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            throw Exception("Cannot create an off-screen framebuffer");   // target deletes what was made
        target.Width = width;
        target.Height = height;
        // Target is set only once the framebuffer is complete, so it holds either a working target
        // of that size or nothing.
        Target = std::move(target);
    }

    std::unique_ptr<QOffscreenSurface> Surface;
    std::unique_ptr<QOpenGLContext> QtContext;
    EGLDisplay Display = EGL_NO_DISPLAY;
    EGLContext EglContext = EGL_NO_CONTEXT;
    std::unique_ptr<TGLRenderer> Renderer;
    OffscreenTarget Target;
};

bool QtCanMakeContexts() {
    // No application, or one without a GUI, gives a null cast and so leads to EGL.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

TRgbaImage ReadFramebufferImage(int width, int height) {
    TRgbaImage image;
    image.Width = width;
    image.Height = height;
    // Sized as size_t before multiplying, so 16384 x 16384 x 4 does not overflow int.
    image.Rgba.resize(static_cast<std::size_t>(width) * height * 4);
    std::vector<std::uint8_t> rows(image.Rgba.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // Output row y comes from GL row height - 1 - y: with height 3, rows 0, 1 and 2 take GL rows
    // 2, 1 and 0.
    for (int y = 0; y < height; ++y)   // GL rows run bottom to top
        std::copy_n(&rows[static_cast<std::size_t>(height - 1 - y) * stride], stride, &image.Rgba[y * stride]);
    return image;
}

TOffscreenContext::TOffscreenContext() : FImpl(std::make_unique<Impl>()) {
    if (QtCanMakeContexts())
        FImpl->CreateQt();
    else
        FImpl->CreateEgl();
}

TOffscreenContext::~TOffscreenContext() = default;

void TOffscreenContext::MakeCurrent() {
    if (!FImpl->MakeCurrent()) throw Exception("Cannot make the off-screen OpenGL context current");
}

void TOffscreenContext::DoneCurrent() {
    FImpl->DoneCurrent();
}

bool TOffscreenContext::IsEgl() const {
    return FImpl->EglContext != EGL_NO_CONTEXT;
}

TGLRenderer& TOffscreenContext::Renderer() {
    // Made on first call and kept. TGLRenderer's constructor uploads GL meshes, so the context
    // must be current here.
    if (!FImpl->Renderer) FImpl->Renderer = std::make_unique<TGLRenderer>();
    return *FImpl->Renderer;
}

TRgbaImage TOffscreenContext::Render(TGLCamera& camera, int width, int height, TColor background) {
    // Same limits as the viewer's SetSize: 0 becomes 1, and 20000 becomes 16384.
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    MakeCurrent();
    TRgbaImage image;
    try {
        FImpl->EnsureFramebuffer(width, height);
        Renderer().Render(camera, width, height, background);
        image = ReadFramebufferImage(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } catch (...) {
        DoneCurrent();
        throw;
    }
    DoneCurrent();
    return image;
}

TRgbaImage RenderSceneToImage(TGLCamera& camera, int width, int height, TColor background) {
    // A constructor exception leaves the static uninitialised, so the next call tries again. The
    // context is never destroyed, so no GL teardown runs at exit.
    static TOffscreenContext* shared = new TOffscreenContext();   // lives to the process end
    return shared->Render(camera, width, height, background);
}

}   // namespace ovalon
