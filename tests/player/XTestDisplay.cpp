/*
 * Test helpers that work on the X server's RandR settings for the first output driving a CRTC.
 * They read the size that output shows, add a mode of a given size to it, switch its CRTC to such
 * a mode, and remove the added mode. Each call opens its own display connection and syncs before
 * closing it, so the server has handled the requests when the call returns. Only the last mode
 * added is remembered, in file-level state, until RemoveAddedMode deletes it.
 */
#include "XTestDisplay.h"

#include <cstdio>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ovalon::test {

namespace {

// A value of 0 means there is no added mode to remove.
RRMode AddedMode = 0;
RROutput AddedOutput = 0;

template <class F>
void WithFirstActiveOutput(F&& f) {
    // If no display can be opened, or no output has a CRTC, f is never called. The output info is
    // freed after f returns, so f must not keep it.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    for (int i = 0; resources && i < resources->noutput; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        // An output whose crtc is 0 is not showing anything, so it is skipped.
        const bool active = output && output->crtc;
        if (active) f(display, resources, resources->outputs[i], output);
        if (output) XRRFreeOutputInfo(output);
        if (active) break;
    }
    if (resources) XRRFreeScreenResources(resources);
    // Makes the server handle f's requests before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
}

}   // namespace

// The size of the CRTC in use. It stays an invalid QSize when there is no active output or its
// CRTC info cannot be read.
QSize ShownOutputSize() {
    QSize size;
    WithFirstActiveOutput(
        [&](Display* display, XRRScreenResources* resources, RROutput, XRROutputInfo* output) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, output->crtc)) {
                size = QSize(static_cast<int>(crtc->width), static_cast<int>(crtc->height));
                XRRFreeCrtcInfo(crtc);
            }
        });
    return size;
}

bool AddOutputMode(int width, int height) {
    bool added = false;
    WithFirstActiveOutput(
        [&](Display* display, XRRScreenResources* resources, RROutput id, XRROutputInfo* output) {
            // If the output already lists a mode of this size, nothing is added and false is
            // returned, so the caller does not remove a mode it never added.
            for (int i = 0; i < output->nmode; ++i)
                for (int j = 0; j < resources->nmode; ++j)
                    if (resources->modes[j].id == output->modes[i] &&
                        static_cast<int>(resources->modes[j].width) == width &&
                        static_cast<int>(resources->modes[j].height) == height)
                        return;
            char name[32];
            std::snprintf(name, sizeof name, "ovalon-test-%dx%d", width, height);
            XRRModeInfo info;
            std::memset(&info, 0, sizeof info);
            info.width = static_cast<unsigned>(width);
            info.height = static_cast<unsigned>(height);
            // With no blanking, the refresh is dotClock / (hTotal * vTotal) = 60 Hz. For 800x600
            // the dot clock is 28,800,000.
            info.hTotal = static_cast<unsigned>(width);
            info.vTotal = static_cast<unsigned>(height);
            info.dotClock = static_cast<unsigned long>(width) * height * 60;
            info.name = name;
            info.nameLength = static_cast<unsigned>(std::strlen(name));
            AddedMode = XRRCreateMode(display, DefaultRootWindow(display), &info);
            AddedOutput = id;
            XRRAddOutputMode(display, id, AddedMode);
            // This is true only when the server returned an id for the new mode.
            added = AddedMode != 0;
        });
    return added;
}

// Switches the CRTC to a mode of this size that the output already lists, keeping the CRTC's
// position, rotation and outputs. Returns false if there is no such mode or the switch is refused.
bool ShowOutputMode(int width, int height) {
    bool shown = false;
    WithFirstActiveOutput(
        [&](Display* display, XRRScreenResources* resources, RROutput, XRROutputInfo* output) {
            RRMode mode = 0;
            for (int i = 0; i < output->nmode && !mode; ++i)
                for (int j = 0; j < resources->nmode; ++j)
                    if (resources->modes[j].id == output->modes[i] &&
                        static_cast<int>(resources->modes[j].width) == width &&
                        static_cast<int>(resources->modes[j].height) == height)
                        mode = resources->modes[j].id;
            XRRCrtcInfo* crtc = mode ? XRRGetCrtcInfo(display, resources, output->crtc) : nullptr;
            if (!crtc) return;
            shown = XRRSetCrtcConfig(display, resources, output->crtc, CurrentTime, crtc->x, crtc->y, mode,
                                     crtc->rotation, crtc->outputs, crtc->noutput) == RRSetConfigSuccess;
            XRRFreeCrtcInfo(crtc);
        });
    return shown;
}

void RemoveAddedMode() {
    // AddedMode is cleared even when no display could be opened.
    if (!AddedMode) return;
    if (Display* display = XOpenDisplay(nullptr)) {
        XRRDeleteOutputMode(display, AddedOutput, AddedMode);
        XRRDestroyMode(display, AddedMode);
        XSync(display, False);
        XCloseDisplay(display);
    }
    AddedMode = 0;
}

}   // namespace ovalon::test
