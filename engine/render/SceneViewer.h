#pragma once
// The on-screen view of a scene: a widget that draws its camera's scene, redraws when the scene
// changes, counts frames, and hands mouse events and its context menu to its owner.
// The frames go straight into a native GL window that fills the widget (no copy of an off-screen
// framebuffer into the host window, as a QOpenGLWidget makes on every frame). The viewer is a native
// child window itself, so the GL window and any widget laid over the view (made a native window
// above it) move with it from one host to another, with one GL context for the viewer's life.
// Where swapping does not wait for the display (no vertical sync, as under Xvfb or with some
// drivers), redraws asked for by scene changes are paced to the screen's refresh rate, so that a
// show stepped every millisecond does not draw frames nobody sees.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QMenu>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "render/SceneBuffer.h"
#include "scene/Scene.h"
#include "values/RgbaImage.h"

namespace ovalon {

class TGLRenderer;
class TGLViewWindow;

enum TVSyncMode : std::uint8_t { vsmSync, vsmNoSync };

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
// Keys and mouse buttons held during a mouse event.
enum TShiftStateFlag : std::uint8_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32
};
using TShiftState = std::uint8_t;

class TGLSceneViewer : public QWidget, public TGLSceneListener {
    Q_OBJECT
public:
    using TMouseButtonEvent = std::function<void(TMouseButton button, TShiftState shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TShiftState shift, int x, int y)>;

    explicit TGLSceneViewer(QWidget* parent = nullptr);
    ~TGLSceneViewer() override;

    TGLCamera* Camera() const { return FCamera; }
    void SetCamera(TGLCamera* camera);   // not owned; cleared when the camera or its scene dies

    TGLSceneBuffer& Buffer() { return FBuffer; }

    // Swap interval 1 (vsmSync) or 0; takes effect on a viewer whose GL has not started yet.
    TVSyncMode VSync() const { return FVSync; }
    void SetVSync(TVSyncMode mode);

    // Frames drawn since the last reset divided by the seconds since then.
    double FramesPerSecond() const;
    void ResetPerformanceMonitor();
    std::uint64_t FramesDrawn() const { return FFrames; }

    // Draws a frame of the view's size into an off-screen framebuffer of the viewer's context and
    // returns it (null when no GL context can be made). Counts as a frame drawn.
    QImage grabFramebuffer();
    // Draws camera's scene at width x height into an off-screen framebuffer of the viewer's context
    // (not a frame of the view) and reads it back; none when the viewer has no GL context to give.
    std::optional<TRgbaImage> RenderImage(TGLCamera& camera, int width, int height, TColor background);
    // The native window the frames are drawn into.
    QWindow* ViewWindow() const;

    // Scene changes draw at most once a refresh of the screen (see the header comment); on once
    // the viewer finds its swaps do not wait, or when vertical sync is off.
    bool PacesFrames() const { return FPacing || FVSync == vsmNoSync; }

    // Mouse hooks (x, y in widget pixels, y downwards); assign to replace, assign {} to clear.
    TMouseButtonEvent OnMouseDown;
    TMouseButtonEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // The menu shown on a context-menu request; none (null) shows nothing. Not owned.
    void SetPopupMenu(QMenu* menu);
    QMenu* PopupMenu() const { return FPopupMenu; }

    void SceneChanged() override;
    void ObjectDestroying(TGLBaseSceneObject* object) override;
    void SceneDestroying() override;

signals:
    void FrameDrawn();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class TGLViewWindow;
    void Detach();
    void ReleaseGL();
    // Makes the viewer's context current on its window, or on a small off-screen surface while the
    // window has none; the context (and the renderer in it) is made on first use.
    bool MakeCurrent();
    // One frame into the window, swapped to the screen; nothing while the window is not exposed.
    void Paint();
    // Draws the scene (or only the background) into the bound framebuffer.
    void DrawFrame(int width, int height);
    // Asks for one frame soon (several asks before it is drawn give one frame).
    void Redraw();
    // Widgets laid over the view become native windows above the GL window.
    void RaiseOverlays();
    // A redraw for a change of the scene: now, or at the next refresh when frames are paced.
    void RequestRedraw();
    std::chrono::steady_clock::duration RefreshInterval() const;

    TGLCamera* FCamera = nullptr;
    TGLScene* FScene = nullptr;
    TGLSceneBuffer FBuffer;
    TVSyncMode FVSync = vsmSync;
    TGLViewWindow* FWindow = nullptr;   // owned by its container, a child of the viewer
    QWidget* FContainer = nullptr;
    std::unique_ptr<QOpenGLContext> FContext;
    std::unique_ptr<QOffscreenSurface> FSpareSurface;   // for GL work while the window has no surface
    std::unique_ptr<TGLRenderer> FRenderer;
    bool FRedrawPosted = false;
    QPointer<QMenu> FPopupMenu;
    std::uint64_t FFrames = 0;
    std::chrono::steady_clock::time_point FMonitorStart = std::chrono::steady_clock::now();
    // Pacing: the earliest start of the next paced frame, the start of the last frame, and how many
    // more frames came sooner after the one before than a display could have shown them than not.
    QTimer FPaceTimer;
    bool FPacing = false;
    int FFastFrames = 0;
    std::chrono::steady_clock::time_point FNextFrame{}, FLastFrame{};
};

}   // namespace ovalon
