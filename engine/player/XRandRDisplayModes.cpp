// XRandR display modes. The X11 headers are kept to this file: their macros clash with Qt's names.
#include "player/DisplayModes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace ovalon {

namespace {

// Xlib's error handler is process-wide; a request that the server refuses must not end the process,
// so the requests of a switch run with this trap in place and are synchronised before it is removed.
int TrappedErrors = 0;
// Counts every error delivered while a trap is in place; returning lets the program go on.
int TrapError(Display*, XErrorEvent*) {
    ++TrappedErrors;
    return 0;
}

class TErrorTrap {
public:
    // The sync first delivers the errors of earlier requests to the handler in force before, so
    // the count starts with this trap's own requests only.
    explicit TErrorTrap(Display* display) : FDisplay(display) {
        XSync(FDisplay, False);
        TrappedErrors = 0;
        FPrevious = XSetErrorHandler(TrapError);
    }
    // Xlib learns of errors only as the server answers, so this sync makes the server answer every
    // trapped request before the earlier handler is back.
    ~TErrorTrap() {
        XSync(FDisplay, False);
        XSetErrorHandler(FPrevious);
    }
    bool Failed() const { return TrappedErrors != 0; }

private:
    Display* FDisplay;
    int (*FPrevious)(Display*, XErrorEvent*) = nullptr;
};

// A quarter turn swaps a mode's width and height on screen, so modes are listed and matched with
// the two exchanged.
bool Rotated(Rotation rotation) {
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// The state of one CRTC, enough to put it back.
struct TCrtcState {
    RRCrtc Crtc = 0;
    RRMode Mode = 0;
    int X = 0, Y = 0;
    Rotation Rot = RR_Rotate_0;
    std::vector<RROutput> Outputs;
};

class TXRandRDisplayModes : public TDisplayModes {
public:
    // Takes ownership of display, a connection of its own; the mode list is read once here and not
    // refreshed.
    TXRandRDisplayModes(Display* display, RROutput output, int depth)
        : FDisplay(display), FOutput(output), FDepth(depth) {
        ReadModes();
    }

    ~TXRandRDisplayModes() override {
        // A full-screen switch lasts no longer than the program that made it.
        Restore();
        // Restore's requests go over this connection, so it is closed only after them.
        XCloseDisplay(FDisplay);
    }

    const std::vector<TDisplayMode>& Modes() const override { return FModes; }

    // Depth is the bits per pixel found at creation; width and height are the CRTC's, and stay 0
    // when the resources, the output or its CRTC cannot be read or the output is off.
    TDisplayMode Current() const override {
        TDisplayMode current{0, 0, FDepth};
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(FDisplay, DefaultRootWindow(FDisplay));
        if (!resources) return current;
        if (XRROutputInfo* output = XRRGetOutputInfo(FDisplay, resources, FOutput)) {
            if (output->crtc) {
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(FDisplay, resources, output->crtc)) {
                    current.Width = static_cast<int>(crtc->width);
                    current.Height = static_cast<int>(crtc->height);
                    XRRFreeCrtcInfo(crtc);
                }
            }
            XRRFreeOutputInfo(output);
        }
        XRRFreeScreenResources(resources);
        return current;
    }

    void SwitchTo(const TDisplayMode& mode) override {
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(FDisplay, DefaultRootWindow(FDisplay));
        if (!resources) return;
        XRROutputInfo* output = XRRGetOutputInfo(FDisplay, resources, FOutput);
        XRRCrtcInfo* crtc =
            output && output->crtc ? XRRGetCrtcInfo(FDisplay, resources, output->crtc) : nullptr;
        if (crtc) {
            const bool rotated = Rotated(crtc->rotation);
            // Only width and height are matched, since the list gives every mode the same depth,
            // FDepth.
            RRMode chosen = 0;
            // The output's own order puts its preferred timing of a size first.
            for (int i = 0; i < output->nmode && !chosen; ++i) {
                const XRRModeInfo* info = FindMode(resources, output->modes[i]);
                if (!info) continue;
                const int width = static_cast<int>(rotated ? info->height : info->width);
                const int height = static_cast<int>(rotated ? info->width : info->height);
                if (width == mode.Width && height == mode.Height) chosen = info->id;
            }
            // A mode already in use sends no request. The state before the first switch is saved
            // only once, so after several switches Restore still goes back to it.
            if (chosen && chosen != crtc->mode) {
                if (!FSaved) {
                    FSaved = TCrtcState{
                        output->crtc,   crtc->mode,
                        crtc->x,        crtc->y,
                        crtc->rotation, std::vector<RROutput>(crtc->outputs, crtc->outputs + crtc->noutput)};
                    FSavedScreen = ScreenSize();
                }
                // The CRTC keeps its position, so the screen must reach its origin plus the new
                // size; e.g. a CRTC at x 1920 switched to 1280 wide needs a screen 3200 wide.
                Apply(resources,
                      TCrtcState{output->crtc, chosen, crtc->x, crtc->y, crtc->rotation, FSaved->Outputs},
                      crtc->x + mode.Width, crtc->y + mode.Height);
            }
        }
        if (crtc) XRRFreeCrtcInfo(crtc);
        if (output) XRRFreeOutputInfo(output);
        XRRFreeScreenResources(resources);
    }

    void Restore() override {
        if (!FSaved) return;
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(FDisplay, DefaultRootWindow(FDisplay));
        if (resources) {
            TErrorTrap trap(FDisplay);
            // The CRTC is put back before the screen size, since RandR refuses a screen size that
            // a CRTC still extends past.
            XRRSetCrtcConfig(FDisplay, resources, FSaved->Crtc, CurrentTime, FSaved->X, FSaved->Y,
                             FSaved->Mode, FSaved->Rot, FSaved->Outputs.data(),
                             static_cast<int>(FSaved->Outputs.size()));
            const TScreenSize now = ScreenSize();
            if (now.Width != FSavedScreen.Width || now.Height != FSavedScreen.Height)
                XRRSetScreenSize(FDisplay, DefaultRootWindow(FDisplay), FSavedScreen.Width,
                                 FSavedScreen.Height, FSavedScreen.WidthMM, FSavedScreen.HeightMM);
            XRRFreeScreenResources(resources);
        }
        // The saved state is dropped even when the resources could not be read, so a later Restore
        // does nothing.
        FSaved.reset();
    }

private:
    struct TScreenSize {
        int Width = 0, Height = 0, WidthMM = 0, HeightMM = 0;
    };

    // Size of the root screen in pixels and millimetres, used to grow it and to put it back.
    TScreenSize ScreenSize() const {
        const int screen = DefaultScreen(FDisplay);
        return {DisplayWidth(FDisplay, screen), DisplayHeight(FDisplay, screen),
                DisplayWidthMM(FDisplay, screen), DisplayHeightMM(FDisplay, screen)};
    }

    // Looks the mode up by id in the resources' mode table; null when the id is absent.
    static const XRRModeInfo* FindMode(const XRRScreenResources* resources, RRMode id) {
        for (int i = 0; i < resources->nmode; ++i)
            if (resources->modes[i].id == id) return &resources->modes[i];
        return nullptr;
    }

    // Sets the CRTC; the screen grows first when the mode does not fit it (a smaller mode keeps the
    // screen as it is, so the other outputs' windows stay where they are).
    void Apply(XRRScreenResources* resources, const TCrtcState& state, int right, int bottom) {
        TErrorTrap trap(FDisplay);
        const TScreenSize screen = ScreenSize();
        if (right > screen.Width || bottom > screen.Height) {
            const int width = std::max(right, screen.Width), height = std::max(bottom, screen.Height);
            // The millimetre sizes grow in proportion, keeping the pixel density: e.g. 508 mm over
            // 1920 pixels widened to 2560 gives 677 mm. A zero pixel size gives 0.
            const int widthMM = screen.Width ? screen.WidthMM * width / screen.Width : 0;
            const int heightMM = screen.Height ? screen.HeightMM * height / screen.Height : 0;
            XRRSetScreenSize(FDisplay, DefaultRootWindow(FDisplay), width, height, widthMM, heightMM);
        }
        // A copy, since the request takes a non-const pointer to the outputs.
        std::vector<RROutput> outputs = state.Outputs;
        XRRSetCrtcConfig(FDisplay, resources, state.Crtc, CurrentTime, state.X, state.Y, state.Mode,
                         state.Rot, outputs.data(), static_cast<int>(outputs.size()));
    }

    void ReadModes() {
        // Entry 0 is the mode in use; if the resources cannot be read, the list ends there.
        FModes.push_back(Current());
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(FDisplay, DefaultRootWindow(FDisplay));
        if (!resources) return;
        XRROutputInfo* output = XRRGetOutputInfo(FDisplay, resources, FOutput);
        bool rotated = false;
        if (output && output->crtc) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(FDisplay, resources, output->crtc)) {
                rotated = Rotated(crtc->rotation);
                XRRFreeCrtcInfo(crtc);
            }
        }
        for (int i = 0; output && i < output->nmode; ++i) {
            const XRRModeInfo* info = FindMode(resources, output->modes[i]);
            if (!info) continue;
            const TDisplayMode mode{static_cast<int>(rotated ? info->height : info->width),
                                    static_cast<int>(rotated ? info->width : info->height), FDepth};
            // Duplicates are checked from entry 1 on. The mode in use is therefore listed again
            // among the offered ones, and two timings of one size give one entry.
            if (std::find(FModes.begin() + 1, FModes.end(), mode) == FModes.end()) FModes.push_back(mode);
        }
        if (output) XRRFreeOutputInfo(output);
        XRRFreeScreenResources(resources);
        // An output without modes of its own still has the one in use.
        if (FModes.size() == 1) FModes.push_back(FModes.front());
    }

    // The backend's own connection, closed by the destructor.
    Display* FDisplay;
    RROutput FOutput;
    int FDepth;
    std::vector<TDisplayMode> FModes;
    // Set at the first switch that sends a request, cleared by Restore.
    std::optional<TCrtcState> FSaved;
    // The root screen's size when FSaved was set, put back by Restore.
    TScreenSize FSavedScreen;
};

// Bits per pixel of the screen's default depth (24-bit colour is stored in 32-bit pixels).
int BitsPerPixel(Display* display) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    int bits = depth, count = 0;
    // Each pixmap format pairs a depth with the bits per pixel it is stored in, e.g. depth 24
    // becomes 32 when its format stores 32. The depth itself is returned when no format lists it.
    if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth) bits = formats[i].bits_per_pixel;
        XFree(formats);
    }
    return bits;
}

// The output named outputName, else the primary output, else the first one that shows something.
RROutput FindOutput(Display* display, const char* outputName) {
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return 0;
    RROutput named = 0, active = 0;
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (!info) continue;
        // Only outputs that have a CRTC, that is, that show something, count; a named output that
        // is off is passed over.
        if (info->crtc) {
            if (!active) active = resources->outputs[i];
            if (outputName && std::strcmp(info->name, outputName) == 0) named = resources->outputs[i];
        }
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    if (named) return named;
    // The primary output is checked against freshly read resources and taken only when it has a
    // CRTC.
    const RROutput primary = XRRGetOutputPrimary(display, root);
    if (primary) {
        bool shows = false;
        if (XRRScreenResources* again = XRRGetScreenResourcesCurrent(display, root)) {
            if (XRROutputInfo* info = XRRGetOutputInfo(display, again, primary)) {
                shows = info->crtc != 0;
                XRRFreeOutputInfo(info);
            }
            XRRFreeScreenResources(again);
        }
        if (shows) return primary;
    }
    // 0 when no output shows anything, which the factory treats as failure.
    return active;
}

}   // namespace

std::unique_ptr<TDisplayModes> CreateXRandRDisplayModes(::_XDisplay* display, const char* outputName) {
    // A connection of its own to the same server, named by the given display's string or, when
    // null, by DISPLAY. The backend's requests and syncs therefore go over it, not over Qt's.
    Display* own = XOpenDisplay(display ? DisplayString(display) : nullptr);
    if (!own) return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // CRTC-level control needs RandR 1.2.
    if (!XRRQueryExtension(own, &eventBase, &errorBase) || !XRRQueryVersion(own, &major, &minor) ||
        major < 1 || (major == 1 && minor < 2)) {
        // Each failure closes the connection; on success the backend owns it.
        XCloseDisplay(own);
        return nullptr;
    }
    const RROutput output = FindOutput(own, outputName);
    if (!output) {
        XCloseDisplay(own);
        return nullptr;
    }
    return std::make_unique<TXRandRDisplayModes>(own, output, BitsPerPixel(own));
}

}   // namespace ovalon
