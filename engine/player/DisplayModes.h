#pragma once
// Display modes for full-screen play: the list of modes of the display that shows the host window,
// the switch to one of them and the return to the mode that was in force before.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QWidget;
struct _XDisplay;   // Xlib's Display

namespace ovalon {

struct TDisplayMode {
    int Width = 0;   // pixels
    int Height = 0;   // pixels
    int Depth = 0;   // bits per pixel
    friend bool operator==(const TDisplayMode&, const TDisplayMode&) = default;
};

// One display's modes. Modes() begins with the mode in use when the list was read; every mode the
// display offers follows, once per width, height and depth (so the mode in use appears again).
class TDisplayModes {
public:
    virtual ~TDisplayModes() = default;
    virtual const std::vector<TDisplayMode>& Modes() const = 0;
    // The mode in force now.
    virtual TDisplayMode Current() const = 0;
    // Full-screen switch to a listed mode, at no particular refresh rate; a refused switch is not reported.
    virtual void SwitchTo(const TDisplayMode& mode) = 0;
    // Back to the mode that was in force before the first switch; nothing when no switch was made.
    virtual void Restore() = 0;
};

// The index of the mode that full-screen play of width x height x depth takes, or none. Entry 0 (the
// mode in use) is no candidate. Scanning in order, a mode qualifies when it is at least as large as the
// request in each of the three values, and it is taken when each of its excesses is no greater than that
// of the mode taken before (the bounds start at 9999, 9999 and 99), so a later equal fit wins.
std::optional<std::size_t> ChooseDisplayMode(const std::vector<TDisplayMode>& modes, int width, int height,
                                             int depth);

// A backend whose modes the caller gives (tests). The first entry is the mode in use; switches are
// recorded and Restore goes back to the first entry.
class TFakeDisplayModes : public TDisplayModes {
public:
    explicit TFakeDisplayModes(std::vector<TDisplayMode> modes);
    const std::vector<TDisplayMode>& Modes() const override { return FModes; }
    TDisplayMode Current() const override { return FCurrent; }
    void SwitchTo(const TDisplayMode& mode) override;
    void Restore() override;

    std::vector<TDisplayMode> Switches;   // every SwitchTo, in order
    int RestoreCount = 0;   // every Restore

private:
    std::vector<TDisplayMode> FModes;
    TDisplayMode FCurrent;
};

// A display that cannot switch (no RandR, Wayland): the mode in use is listed once more as an ordinary
// entry, so a request that it satisfies "switches" to it, which changes nothing.
class TFixedDisplayModes : public TDisplayModes {
public:
    explicit TFixedDisplayModes(const TDisplayMode& current) : FModes{current, current} {}
    const std::vector<TDisplayMode>& Modes() const override { return FModes; }
    TDisplayMode Current() const override { return FModes.front(); }
    void SwitchTo(const TDisplayMode&) override {}
    void Restore() override {}

private:
    std::vector<TDisplayMode> FModes;
};

// The modes of the display that shows host (or the primary one): XRandR on an X11 session, otherwise a
// fixed list of the mode in use. Needs a QGuiApplication.
std::unique_ptr<TDisplayModes> CreateDisplayModes(const QWidget* host);

// XRandR backend for the output that shows the screen called outputName (Qt's screen name on xcb is the
// RandR output name); none when the X server or its RandR extension cannot be used.
// The backend opens a connection of its own to the server of display (the DISPLAY one when null).
std::unique_ptr<TDisplayModes> CreateXRandRDisplayModes(::_XDisplay* display, const char* outputName);

}   // namespace ovalon
