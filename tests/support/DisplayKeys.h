#pragma once
// Keys typed and clicks made on the X server the tests run on, as a user makes them (xdotool through XTest):
// keys reach whichever window has the keyboard focus, or none, and clicks the window on top, exactly as
// real ones do.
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

// Moves the pointer to a point of the screen and clicks the left button there, as a user does: the click
// goes to whichever window lies on top at that point. Gives back whether xdotool ran.
inline bool ClickOnDisplay(int x, int y) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                   QStringLiteral("click"), QStringLiteral("1")});
    return xdotool.waitForFinished(15000) && xdotool.exitCode() == 0;
}

}   // namespace ovalon::testing
