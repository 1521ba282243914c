#pragma once
// The mouse cursor as a screen saver sees it: where it is, and hiding it over the application's windows.
#include <QPoint>

namespace ovalon {

// Where the cursor is, in screen coordinates. Tests put a scripted source in place of the system's.
class TCursorSource {
public:
    virtual ~TCursorSource() = default;
    virtual QPoint Pos() const = 0;
};

// The real cursor position (QCursor::pos()).
class TSystemCursorSource final : public TCursorSource {
public:
    QPoint Pos() const override;
};

// Hides the cursor with a blank application override cursor. Show undoes one Hide of this object and
// nothing else, so override cursors that others set stay as they were; the destructor undoes the rest.
class TCursorHider {
public:
    TCursorHider() = default;
    ~TCursorHider();
    TCursorHider(const TCursorHider&) = delete;
    TCursorHider& operator=(const TCursorHider&) = delete;

    void Hide();
    void Show();
    int HideCount() const { return Hides; }

private:
    int Hides = 0;
};

}   // namespace ovalon
