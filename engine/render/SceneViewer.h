#pragma once
// The on-screen view of a scene: a QOpenGLWidget that draws its camera's scene, redraws when the
// scene changes, counts frames, and hands mouse events and its context menu to its owner.
// Where swapping does not wait for the display (no vertical sync, as under Xvfb or with some
// drivers), redraws asked for by scene changes are paced to the screen's refresh rate, so that a
// show stepped every millisecond does not draw frames nobody sees.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QMenu>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTimer>

#include "render/SceneBuffer.h"
#include "scene/Scene.h"

namespace ovalon {

class TGLRenderer;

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

class TGLSceneViewer : public QOpenGLWidget, public TGLSceneListener {
    Q_OBJECT
public:
    using TMouseButtonEvent = std::function<void(TMouseButton button, TShiftState shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TShiftState shift, int x, int y)>;

    explicit TGLSceneViewer(QWidget* parent = nullptr);
    ~TGLSceneViewer() override;

    TGLCamera* Camera() const { return FCamera; }
    void SetCamera(TGLCamera* camera);   // not owned; cleared when the camera or its scene dies

    TGLSceneBuffer& Buffer() { return FBuffer; }

    // Swap interval 1 (vsmSync) or 0; takes effect on a viewer whose GL has not started yet, or
    // when it is next re-created (a re-parented QOpenGLWidget re-creates its context).
    TVSyncMode VSync() const { return FVSync; }
    void SetVSync(TVSyncMode mode);

    // Frames drawn since the last reset divided by the seconds since then.
    double FramesPerSecond() const;
    void ResetPerformanceMonitor();
    std::uint64_t FramesDrawn() const { return FFrames; }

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
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Detach();
    void ReleaseGL();
    // A redraw for a change of the scene: now, or at the next refresh when frames are paced.
    void RequestRedraw();
    std::chrono::steady_clock::duration RefreshInterval() const;

    TGLCamera* FCamera = nullptr;
    TGLScene* FScene = nullptr;
    TGLSceneBuffer FBuffer;
    TVSyncMode FVSync = vsmSync;
    std::unique_ptr<TGLRenderer> FRenderer;
    QPointer<QMenu> FPopupMenu;
    QMetaObject::Connection FAboutToBeDestroyed;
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
