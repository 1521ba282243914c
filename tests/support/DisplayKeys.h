#pragma once
// Keys typed on the X server the tests run on, as a user types them (xdotool through XTest): they reach
// whichever window has the keyboard focus, or none, exactly as real keys do.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovalon::testing {

// Types text one character every 40 ms; gives back whether xdotool ran.
inline bool TypeOnDisplay(const QString& text) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                              QStringLiteral("40"), text});
    return xdotool.waitForFinished(15000) && xdotool.exitCode() == 0;
}

// Presses and releases a key combination in xdotool's names ("Return", "ctrl+o", "F4").
inline bool PressOnDisplay(const QString& keys) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    return xdotool.waitForFinished(15000) && xdotool.exitCode() == 0;
}

}   // namespace ovalon::testing
