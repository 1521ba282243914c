#pragma once
// Windows of other programs on the application's X display, known only by their id (the preview window
// that a screen-saver host passes on the command line).
#include <QRect>
#include <cstdint>
#include <optional>

namespace ovalon {

enum class TForeignWindowState { Exists, Gone, Unknown };

// Exists or Gone as the X server says; Unknown when the application does not run on an X display.
TForeignWindowState ForeignWindowState(std::uint32_t window);

// The window's rectangle in root-window coordinates; nullopt when it is gone or there is no X display.
std::optional<QRect> ForeignWindowRect(std::uint32_t window);

}   // namespace ovalon
