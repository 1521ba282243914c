#pragma once
// The on-screen view of a scene: a QOpenGLWidget that draws its camera's scene, redraws when the
// scene changes, counts frames, and hands mouse events and its context menu to its owner.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <QMenu>
#include <QOpenGLWidget>
#include <QPointer>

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

    TGLCamera* FCamera = nullptr;
    TGLScene* FScene = nullptr;
    TGLSceneBuffer FBuffer;
    TVSyncMode FVSync = vsmSync;
    std::unique_ptr<TGLRenderer> FRenderer;
    QPointer<QMenu> FPopupMenu;
    QMetaObject::Connection FAboutToBeDestroyed;
    std::uint64_t FFrames = 0;
    std::chrono::steady_clock::time_point FMonitorStart = std::chrono::steady_clock::now();
};

}   // namespace ovalon
