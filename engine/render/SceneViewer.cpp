// libepoxy must come before any header that pulls in the system GL header.
#include <epoxy/gl.h>

#include "render/SceneViewer.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QScreen>
#include <QSurfaceFormat>

#include "app/EventGuard.h"
#include "render/Renderer.h"
#include "scene/Color.h"

namespace ovalon {

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

bool ButtonOf(Qt::MouseButton button, TMouseButton& out) {
    switch (button) {
    case Qt::LeftButton:
        out = mbLeft;
        return true;
    case Qt::RightButton:
        out = mbRight;
        return true;
    case Qt::MiddleButton:
        out = mbMiddle;
        return true;
    default:
        return false;
    }
}

using TClock = std::chrono::steady_clock;

// Frames this much faster than the refresh rate show that swaps do not wait for the display: a few
// more of them than slower ones, since a driver may queue a frame or two before it blocks, and a
// busy machine mixes fast frames with slow ones.
constexpr double FastFrameShare = 0.9;
constexpr int FastFramesToPace = 8;

QSurfaceFormat ViewerFormat(TVSyncMode vsync) {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    format.setSwapInterval(vsync == vsmSync ? 1 : 0);
    return format;
}

}   // namespace

TGLSceneViewer::TGLSceneViewer(QWidget* parent) : QOpenGLWidget(parent) {
    setFormat(ViewerFormat(FVSync));
    setMouseTracking(true);   // moves with no button held reach OnMouseMove too
    FBuffer.SetChangeHandler([this] { RequestRedraw(); });
    FPaceTimer.setSingleShot(true);
    FPaceTimer.setTimerType(Qt::PreciseTimer);
    connect(&FPaceTimer, &QTimer::timeout, this, [this] { update(); });
}

TGLSceneViewer::~TGLSceneViewer() {
    Detach();
    if (FAboutToBeDestroyed) disconnect(FAboutToBeDestroyed);
    ReleaseGL();
}

void TGLSceneViewer::SetCamera(TGLCamera* camera) {
    if (camera == FCamera) return;
    Detach();
    FCamera = camera;
    if (FCamera && FCamera->Scene()) {
        FScene = FCamera->Scene();
        FScene->AddListener(this);
    }
    update();
}

void TGLSceneViewer::Detach() {
    if (FScene) FScene->RemoveListener(this);
    FScene = nullptr;
    FCamera = nullptr;
}

void TGLSceneViewer::SetVSync(TVSyncMode mode) {
    if (FVSync == mode) return;
    FVSync = mode;
    if (!context()) setFormat(ViewerFormat(mode));
}

double TGLSceneViewer::FramesPerSecond() const {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FMonitorStart).count();
    return seconds > 0 ? static_cast<double>(FFrames) / seconds : 0.0;
}

void TGLSceneViewer::ResetPerformanceMonitor() {
    FFrames = 0;
    FMonitorStart = std::chrono::steady_clock::now();
}

void TGLSceneViewer::SetPopupMenu(QMenu* menu) {
    FPopupMenu = menu;
}

void TGLSceneViewer::SceneChanged() {
    RequestRedraw();
}

TClock::duration TGLSceneViewer::RefreshInterval() const {
    const QScreen* s = screen();
    double rate = s ? s->refreshRate() : 0;
    if (!(rate >= 1 && rate <= 1000)) rate = 60;
    return std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(1.0 / rate));
}

void TGLSceneViewer::RequestRedraw() {
    if (!PacesFrames()) {
        update();
        return;
    }
    if (FPaceTimer.isActive()) return;   // the paced frame is already on its way
    const TClock::time_point now = TClock::now();
    if (now >= FNextFrame) {
        update();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(FNextFrame - now);
    FPaceTimer.start(wait);
}

void TGLSceneViewer::ObjectDestroying(TGLBaseSceneObject* object) {
    if (object == FCamera) {
        Detach();
        update();
    }
}

void TGLSceneViewer::SceneDestroying() {
    FScene = nullptr;
    FCamera = nullptr;
    update();
}

void TGLSceneViewer::initializeGL() {
    if (FAboutToBeDestroyed) disconnect(FAboutToBeDestroyed);
    // A re-parented widget gets a new context: free the old one's objects while it is current.
    FAboutToBeDestroyed = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { ReleaseGL(); }, Qt::DirectConnection);
    FRenderer.reset();
    try {
        FRenderer = std::make_unique<TGLRenderer>();
    } catch (const std::exception& e) {
        qWarning("Scene viewer: %s", e.what());
    }
}

void TGLSceneViewer::ReleaseGL() {
    if (!FRenderer) return;
    if (context()) {
        makeCurrent();
        FRenderer.reset();
        doneCurrent();
    } else {
        // No context left to free its objects in; the driver has freed them with it.
        FRenderer->AbandonContext();
        FRenderer.reset();
    }
}

void TGLSceneViewer::resizeGL(int, int) {}

void TGLSceneViewer::paintGL() {
    const TClock::time_point now = TClock::now();
    const TClock::duration interval = RefreshInterval();
    if (!FPacing) {
        const bool fast =
            now - FLastFrame < std::chrono::duration_cast<TClock::duration>(interval * FastFrameShare);
        FFastFrames = fast ? FFastFrames + 1 : std::max(FFastFrames - 1, 0);
        FPacing = FFastFrames >= FastFramesToPace;
    }
    FLastFrame = now;
    // Paced frames keep to a grid of refreshes, so that waiting for whole milliseconds does not
    // lower the rate; after a pause the grid starts anew from this frame.
    FNextFrame = now - FNextFrame < interval ? FNextFrame + interval : now + interval;
    const qreal ratio = devicePixelRatioF();
    const int w = static_cast<int>(width() * ratio), h = static_cast<int>(height() * ratio);
    if (FRenderer && FCamera) {
        Guarded([&] { FRenderer->Render(*FCamera, w, h, FBuffer.BackgroundColor()); });
    } else {
        glm::vec4 bg = ConvertWinColor(FBuffer.BackgroundColor());
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ++FFrames;
    emit FrameDrawn();
}

void TGLSceneViewer::mousePressEvent(QMouseEvent* event) {
    TMouseButton button;
    if (OnMouseDown && ButtonOf(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QOpenGLWidget::mousePressEvent(event);
}

void TGLSceneViewer::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    if (OnMouseUp && ButtonOf(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QOpenGLWidget::mouseReleaseEvent(event);
}

void TGLSceneViewer::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QOpenGLWidget::mouseMoveEvent(event);
}

void TGLSceneViewer::contextMenuEvent(QContextMenuEvent* event) {
    if (FPopupMenu) {
        FPopupMenu->popup(event->globalPos());
        event->accept();
    } else {
        event->ignore();
    }
}

}   // namespace ovalon
