#pragma once
// The layout both programs' play forms share: the close button "X", 27 by 25 pixels at left 824, top 8 on
// the form's design size of 862 by 466, anchored left, top and right. On a wider form it stretches (its
// left edge stays, its right edge keeps 11 pixels from the form's right edge); on a narrower one it keeps
// its size at that distance from the right edge, so that it can always be seen and clicked.
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ovalon {

inline constexpr int PlayFormDesignWidth = 862, PlayFormDesignHeight = 466;

inline QRect PlayCloseButtonGeometry(int formWidth) {
    constexpr int left = 824, top = 8, width = 27, height = 25;
    constexpr int rightGap = PlayFormDesignWidth - left - width;   // 11
    if (formWidth >= PlayFormDesignWidth) return QRect(left, top, formWidth - rightGap - left, height);
    return QRect(formWidth - rightGap - width, top, width, height);
}

// Puts the close button's native window above every other native window in the form, the 3D view's GL
// window among them: that one is no widget, so the widget stacking knows nothing of it (and a raise of the
// widget that is last among its siblings already does nothing).
inline void RaisePlayCloseButton(QWidget& button) {
    button.raise();
    if (QWindow* window = button.windowHandle()) window->raise();
}

// For a play form's show: the show builds the form's native windows (at its first show, or anew should
// they have been taken down), and the 3D view's may come out above the button; it is raised over them
// now and once the show is through.
inline void RaisePlayCloseButtonOnShow(QWidget& button) {
    RaisePlayCloseButton(button);
    QTimer::singleShot(0, &button, [button = &button] { RaisePlayCloseButton(*button); });
}

}   // namespace ovalon
