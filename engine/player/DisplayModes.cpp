/*
 * Chooses and builds the display-mode backends of full-screen play. ChooseDisplayMode scans a
 * backend's Modes() list. CreateDisplayModes takes the screen that shows the host, or else the
 * primary one, and tries XRandR when Qt runs on xcb. Otherwise it falls back to a fixed list of
 * that screen's mode.
 */
#include "player/DisplayModes.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

namespace ovalon {

std::optional<std::size_t> ChooseDisplayMode(const std::vector<TDisplayMode>& modes, int width, int height,
                                             int depth) {
    std::optional<std::size_t> taken;
    // Example: for 800x600x32 over [1920x1080x32, 1024x768x32, 800x600x32, 1920x1080x32], entry 1
    // is taken first with excesses 224, 168, 0. Entry 2 replaces it with 0, 0, 0. Entry 3 (1120,
    // 480, 0) is skipped, so the result is 2.
    long long bestWidth = 9999, bestHeight = 9999, bestDepth = 99;
    for (std::size_t i = 1; i < modes.size(); ++i) {
        const TDisplayMode& mode = modes[i];
        if (mode.Width < width || mode.Height < height || mode.Depth < depth) continue;
        const long long excessWidth = static_cast<long long>(mode.Width) - width;
        const long long excessHeight = static_cast<long long>(mode.Height) - height;
        const long long excessDepth = static_cast<long long>(mode.Depth) - depth;
        if (excessWidth <= bestWidth && excessHeight <= bestHeight && excessDepth <= bestDepth) {
            bestWidth = excessWidth;
            bestHeight = excessHeight;
            bestDepth = excessDepth;
            taken = i;
        }
    }
    return taken;
}

TFakeDisplayModes::TFakeDisplayModes(std::vector<TDisplayMode> modes) : FModes(std::move(modes)) {
    if (!FModes.empty()) FCurrent = FModes.front();
}

void TFakeDisplayModes::SwitchTo(const TDisplayMode& mode) {
    Switches.push_back(mode);
    FCurrent = mode;
}

void TFakeDisplayModes::Restore() {
    ++RestoreCount;
    if (!FModes.empty()) FCurrent = FModes.front();
}

namespace {

TDisplayMode ScreenMode(const QScreen* screen) {
    if (!screen) return {};
    // Qt sizes are in device-independent pixels; times the ratio they become device pixels, e.g.
    // 1280x720 at ratio 2 is 2560x1440.
    const QSize size = screen->size() * screen->devicePixelRatio();
    return {size.width(), size.height(), screen->depth()};
}

}   // namespace

std::unique_ptr<TDisplayModes> CreateDisplayModes(const QWidget* host) {
    QScreen* screen = host ? host->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ::_XDisplay* display = nullptr;
        if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            display = x11->display();
        // An empty name goes as null, so the XRandR backend falls back to the primary or first
        // active output.
        const QByteArray outputName = screen ? screen->name().toUtf8() : QByteArray();
        if (auto modes =
                CreateXRandRDisplayModes(display, outputName.isEmpty() ? nullptr : outputName.constData()))
            return modes;
    }
    return std::make_unique<TFixedDisplayModes>(ScreenMode(screen));
}

}   // namespace ovalon
