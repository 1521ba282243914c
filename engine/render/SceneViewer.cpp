// libepoxy must come before any header that pulls in the system GL header.
#include <epoxy/gl.h>

#include "render/SceneViewer.h"

#include <algorithm>

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLFramebufferObject>
#include <QPlatformSurfaceEvent>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>

#include "app/EventGuard.h"
#include "render/OffscreenContext.h"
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

// A frame asked for; posted at low priority, as a widget's update is, so that input and timers
// come first and several asks before it is handled give one frame.
const QEvent::Type RedrawEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}   // namespace

// The native window the viewer draws into. It takes no keyboard focus (keys stay with the host
// window, whose shortcuts and key hooks see them) and hands its mouse input to the viewer as the
// viewer's own widget events, which go on to the viewer's parents when the viewer leaves them.
class TGLViewWindow : public QWindow {
public:
    explicit TGLViewWindow(TGLSceneViewer* viewer) : FViewer(viewer) {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed()) FViewer->Redraw();
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            // The window's surface goes (its host window went): the context must not stay on it.
            QOpenGLContext* current = QOpenGLContext::currentContext();
            if (current && current->surface() == this) current->doneCurrent();
        }
        return QWindow::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        Forward(event);
        // X11 asks for the context menu as the right button goes down.
        if (event->button() == Qt::RightButton) {
            QContextMenuEvent request(QContextMenuEvent::Mouse, event->position().toPoint(),
                                      event->globalPosition().toPoint(), event->modifiers());
            QCoreApplication::sendEvent(FViewer, &request);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override { Forward(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { Forward(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Forward(event); }

private:
    void Forward(QMouseEvent* event) {
        // The window fills the viewer: its pixels are the viewer's.
        const QPointF local = event->position();
        QMouseEvent copy(event->type(), local, FViewer->mapTo(FViewer->window(), local),
                         event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                         event->pointingDevice());
        QCoreApplication::sendEvent(FViewer, &copy);
        event->setAccepted(copy.isAccepted());
    }

    TGLSceneViewer* FViewer;
};

TGLSceneViewer::TGLSceneViewer(QWidget* parent) : QWidget(parent) {
    // A native window of its own, so that the GL window inside it and the widgets over the view
    // keep their order when the viewer moves to another host; its ancestors stay as they are.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_OpaquePaintEvent);   // the GL window covers it all
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);   // moves with no button held reach OnMouseMove too
    FWindow = new TGLViewWindow(this);
    FWindow->setFormat(ViewerFormat(FVSync));
    FContainer = QWidget::createWindowContainer(FWindow, this);
    FContainer->setAttribute(Qt::WA_NativeWindow);   // the GL window lives inside the viewer's window
    FContainer->setFocusPolicy(Qt::NoFocus);
    FContainer->setMouseTracking(true);
    FContainer->setGeometry(rect());
    FBuffer.SetChangeHandler([this] { RequestRedraw(); });
    FPaceTimer.setSingleShot(true);
    FPaceTimer.setTimerType(Qt::PreciseTimer);
    connect(&FPaceTimer, &QTimer::timeout, this, [this] { Redraw(); });
}

TGLSceneViewer::~TGLSceneViewer() {
    Detach();
    ReleaseGL();
    FContext.reset();
}

QWindow* TGLSceneViewer::ViewWindow() const {
    return FWindow;
}

void TGLSceneViewer::SetCamera(TGLCamera* camera) {
    if (camera == FCamera) return;
    Detach();
    FCamera = camera;
    if (FCamera && FCamera->Scene()) {
        FScene = FCamera->Scene();
        FScene->AddListener(this);
    }
    Redraw();
}

void TGLSceneViewer::Detach() {
    if (FScene) FScene->RemoveListener(this);
    FScene = nullptr;
    FCamera = nullptr;
}

void TGLSceneViewer::SetVSync(TVSyncMode mode) {
    if (FVSync == mode) return;
    FVSync = mode;
    if (!FContext && !FWindow->handle()) FWindow->setFormat(ViewerFormat(mode));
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
        Redraw();
        return;
    }
    if (FPaceTimer.isActive()) return;   // the paced frame is already on its way
    const TClock::time_point now = TClock::now();
    if (now >= FNextFrame) {
        Redraw();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(FNextFrame - now);
    FPaceTimer.start(wait);
}

void TGLSceneViewer::Redraw() {
    if (FRedrawPosted) return;
    FRedrawPosted = true;
    QCoreApplication::postEvent(this, new QEvent(RedrawEvent), Qt::LowEventPriority);
}

void TGLSceneViewer::ObjectDestroying(TGLBaseSceneObject* object) {
    if (object == FCamera) {
        Detach();
        Redraw();
    }
}

void TGLSceneViewer::SceneDestroying() {
    FScene = nullptr;
    FCamera = nullptr;
    Redraw();
}

bool TGLSceneViewer::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
        FContainer->setGeometry(rect());
        break;
    case QEvent::CursorChange:
        FWindow->setCursor(cursor());
        break;
    case QEvent::ParentChange:
        RaiseOverlays();
        break;
    default:
        if (event->type() == RedrawEvent) {
            FRedrawPosted = false;
            Paint();
            return true;
        }
        break;
    }
    return QWidget::event(event);
}

void TGLSceneViewer::paintEvent(QPaintEvent*) {
    // The widget is asked to repaint (an update, an expose): the GL window draws a frame.
    Redraw();
}

void TGLSceneViewer::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->type() == QEvent::ChildPolished) RaiseOverlays();
}

void TGLSceneViewer::RaiseOverlays() {
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == FContainer || widget->isWindow()) continue;
        widget->setAttribute(Qt::WA_NativeWindow);
        widget->raise();
    }
}

bool TGLSceneViewer::MakeCurrent() {
    if (!FContext) {
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(FWindow->requestedFormat());
        if (!context->create()) {
            qWarning("Scene viewer: no OpenGL context");
            return false;
        }
        FContext = std::move(context);
    }
    QSurface* surface = FWindow;
    if (!FWindow->handle()) {
        if (!FSpareSurface) {
            FSpareSurface = std::make_unique<QOffscreenSurface>();
            FSpareSurface->setFormat(FContext->format());
            FSpareSurface->create();
        }
        surface = FSpareSurface.get();
    }
    if (!FContext->makeCurrent(surface)) return false;
    if (!FRenderer) {
        try {
            FRenderer = std::make_unique<TGLRenderer>();
        } catch (const std::exception& e) {
            qWarning("Scene viewer: %s", e.what());
        }
    }
    return true;
}

void TGLSceneViewer::ReleaseGL() {
    if (!FRenderer) return;
    if (FContext && MakeCurrent()) {
        FRenderer.reset();
        FContext->doneCurrent();
    } else {
        // No context left to free its objects in; the driver has freed them with it.
        FRenderer->AbandonContext();
        FRenderer.reset();
    }
}

void TGLSceneViewer::DrawFrame(int width, int height) {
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
    if (FRenderer && FCamera) {
        Guarded([&] { FRenderer->Render(*FCamera, width, height, FBuffer.BackgroundColor()); });
    } else {
        glm::vec4 bg = ConvertWinColor(FBuffer.BackgroundColor());
        glViewport(0, 0, width, height);
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ++FFrames;
}

void TGLSceneViewer::Paint() {
    if (!FWindow->isExposed() || !MakeCurrent()) return;
    const qreal ratio = FWindow->devicePixelRatio();
    const int w = std::max(1, static_cast<int>(FWindow->width() * ratio));
    const int h = std::max(1, static_cast<int>(FWindow->height() * ratio));
    glBindFramebuffer(GL_FRAMEBUFFER, FContext->defaultFramebufferObject());
    DrawFrame(w, h);
    FContext->swapBuffers(FWindow);
    emit FrameDrawn();
}

QImage TGLSceneViewer::grabFramebuffer() {
    if (!MakeCurrent()) return {};
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, static_cast<int>(width() * ratio));
    const int h = std::max(1, static_cast<int>(height() * ratio));
    QImage image;
    {
        QOpenGLFramebufferObject target(w, h, QOpenGLFramebufferObject::CombinedDepthStencil);
        target.bind();
        DrawFrame(w, h);
        image = target.toImage();
        target.release();
    }
    emit FrameDrawn();
    return image;
}

std::optional<TRgbaImage> TGLSceneViewer::RenderImage(TGLCamera& camera, int width, int height,
                                                      TColor background) {
    if (!QtCanMakeContexts() || !MakeCurrent() || !FRenderer) return std::nullopt;
    width = std::clamp(width, 1, 16384);
    height = std::clamp(height, 1, 16384);
    QOpenGLFramebufferObject target(width, height, QOpenGLFramebufferObject::Depth);
    if (!target.isValid() || !target.bind()) return std::nullopt;
    FRenderer->Render(camera, width, height, background);
    TRgbaImage image = ReadFramebufferImage(width, height);
    target.release();
    return image;
}

void TGLSceneViewer::mousePressEvent(QMouseEvent* event) {
    TMouseButton button;
    if (OnMouseDown && ButtonOf(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QWidget::mousePressEvent(event);
}

void TGLSceneViewer::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton button;
    if (OnMouseUp && ButtonOf(event->button(), button)) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QWidget::mouseReleaseEvent(event);
}

void TGLSceneViewer::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y()); });
    }
    QWidget::mouseMoveEvent(event);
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
