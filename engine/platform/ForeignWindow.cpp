#include "platform/ForeignWindow.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <xcb/xcb.h>

namespace ovalon {

namespace {

// The X connection that Qt's xcb platform uses; requests with replies are safe on it from the GUI thread,
// and their errors come back with the reply instead of reaching Qt's error handler.
xcb_connection_t* AppConnection() {
    auto* app = qGuiApp;
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

struct Geometry {
    TForeignWindowState State = TForeignWindowState::Unknown;
    QRect Rect;
};

Geometry Query(std::uint32_t window) {
    Geometry g;
    xcb_connection_t* c = AppConnection();
    if (!c) return g;
    if (window == 0) {
        g.State = TForeignWindowState::Gone;
        return g;
    }
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error);
    if (!reply) {
        // BadWindow or BadDrawable: the id names no window (any more).
        g.State = error ? TForeignWindowState::Gone : TForeignWindowState::Unknown;
        std::free(error);
        return g;
    }
    g.State = TForeignWindowState::Exists;
    g.Rect = QRect(reply->x, reply->y, reply->width, reply->height);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, reply->root, 0, 0), nullptr);
    if (t) {
        g.Rect.moveTo(t->dst_x, t->dst_y);
        std::free(t);
    }
    std::free(reply);
    return g;
}

}   // namespace

TForeignWindowState ForeignWindowState(std::uint32_t window) {
    return Query(window).State;
}

std::optional<QRect> ForeignWindowRect(std::uint32_t window) {
    Geometry g = Query(window);
    if (g.State != TForeignWindowState::Exists) return std::nullopt;
    return g.Rect;
}

}   // namespace ovalon
