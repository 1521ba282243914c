#pragma once
// TScreenSaver makes the form that owns it behave as a screen saver: it reads the screen-saver command
// line once, when loaded, and runs settings, password-change, preview or full-screen mode. In full-screen
// mode one instance runs at a time, the form goes borderless, maximised and on top, the cursor is hidden,
// and a key, a mouse move or a close request runs a close attempt (veto handler, then the screen-saver
// password when the desktop settings ask for one) before the form closes.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/CursorControl.h"
#include "platform/RuntimeLibrary.h"

class QTimer;
class QWidget;

namespace ovalon {

class TInstanceLock;

enum TScreenSaverOption : std::uint8_t {
    ssoAutoAdjustFormProperties = 0,
    ssoAutoHookKeyboardEvents = 1,
    ssoAutoHookMouseEvents = 2,
    ssoEnhancedMouseMoveDetection = 3,
};

// A set of options, one byte with bit n for the option of value n.
class TScreenSaverOptions {
public:
    constexpr TScreenSaverOptions() = default;
    constexpr TScreenSaverOptions(std::initializer_list<TScreenSaverOption> options) {
        for (TScreenSaverOption o : options) Bits |= static_cast<std::uint8_t>(1u << o);
    }
    static constexpr TScreenSaverOptions FromByte(std::uint8_t bits) {
        TScreenSaverOptions s;
        s.Bits = bits;
        return s;
    }
    constexpr std::uint8_t Byte() const { return Bits; }
    constexpr bool Contains(TScreenSaverOption o) const { return (Bits >> o) & 1u; }
    constexpr void Include(TScreenSaverOption o) { Bits |= static_cast<std::uint8_t>(1u << o); }
    constexpr void Exclude(TScreenSaverOption o) { Bits &= static_cast<std::uint8_t>(~(1u << o)); }
    constexpr bool operator==(const TScreenSaverOptions&) const = default;

private:
    std::uint8_t Bits = 0;
};

// 0x0B: adjust the form, hook the keyboard, poll the cursor.
inline constexpr TScreenSaverOptions DefaultScreenSaverOptions{
    ssoAutoAdjustFormProperties, ssoAutoHookKeyboardEvents, ssoEnhancedMouseMoveDetection};

// Name of the single-instance lock of full-screen mode.
inline constexpr const char* ScreenSaverMutexName = "GLScene::ScreenSaver";

// Functions of the run-time password modules, loaded from the system directory. A window is an X11
// window id (0 for none).
// "password.cpl": asks for the user's screen-saver password over the window; non-zero when it is right.
using TVerifyScreenSavePwd = int(std::uint32_t window);
inline constexpr const char* PasswordModuleName = "password.cpl";
inline constexpr const char* VerifyScreenSavePwdName = "VerifyScreenSavePwd";
// "mpr.dll": changes the password kept under the key name for the parent window; the last two are 0.
using TPwdChangePasswordA = int(const char* keyName, std::uint32_t parent, std::uint32_t, std::uint32_t);
inline constexpr const char* ChangePasswordModuleName = "mpr.dll";
inline constexpr const char* PwdChangePasswordAName = "PwdChangePasswordA";

// Runs the password-change function of "mpr.dll" for the parent window; a missing module or
// function is passed over silently.
void ChangeWindowsSaverPassword(std::uint32_t parentWindow);

class TScreenSaver : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TScreenSaverPreviewEvent = std::function<void(QObject* sender, std::uint32_t previewHwnd)>;
    using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;

    // The owner is the form served (a QWidget window); the component is its child and dies with it.
    explicit TScreenSaver(QObject* owner);
    ~TScreenSaver() override;

    // Reads the command line and runs the chosen mode. Call once, after assigning the events.
    // Exceptions of the event handlers pass out of it.
    void Loaded();

    // The close attempt: true when the owner form was told to close. An attempt started while another
    // one waits (in the password dialog) returns false at once and asks nothing. After a failed attempt
    // the cursor poll goes on from the cursor's position at that moment.
    bool TryClose();

    // The program itself has moved the cursor, or changed the display under it (a switch of the display
    // mode puts the pointer inside the new mode, and so may the switch back): the poll goes on from where
    // the cursor is now, so that this is not taken for the user's move. Nothing without a poll.
    void RestartCursorPoll();

    // Handlers the component installs; public so that a host or a test can drive them directly.
    void OwnerKeyPress(QObject* sender, char16_t key);
    void OwnerMouseMove(QObject* sender, int x, int y);
    void CursorTimerTick(QObject* sender);

    TScreenSaverOptions Options = DefaultScreenSaverOptions;
    // Kept for form descriptions; the close attempt follows the desktop setting alone.
    bool HonourWindowsPassword = true;
    std::string AboutString;

    TNotifyEvent OnPropertiesRequested;
    TNotifyEvent OnExecute;
    TScreenSaverPreviewEvent OnPreview;
    TCloseQueryEvent OnCloseQuery;

    // True only while a successful close attempt closes the owner form, so that the form can let that
    // close request through and turn every other one into a close attempt.
    bool ClosingByAttempt() const { return Closing; }

    // The poll timer of full-screen mode, nullptr in every other mode.
    QTimer* CursorTimer() const { return FCursorTimer; }
    QPoint LastCursorPos() const { return FLastCursorPos; }
    int MouseMoveCountdown() const { return FMouseMoveCountdown; }
    bool HoldsInstanceLock() const;

    // What the component takes from its surroundings; the defaults are the application's own.
    // The command line without the program name (default: the application's arguments).
    void SetArguments(std::vector<std::string> arguments);
    // Ends the program the way the application object's Terminate does: the message loop ends the next
    // time it runs (default: a queued quit of the application).
    void SetTerminateHandler(std::function<void()> terminate);
    // The settings mode's plain message box (default: an information box).
    void SetMessageHandler(std::function<void(const std::string&)> show);
    void SetCursorSource(std::unique_ptr<TCursorSource> source);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunSettings();
    void RunPasswordChange();
    void RunPreview();
    void RunFullScreen();
    void Terminate();
    void WatchPreviewWindow(std::uint32_t window);
    // The owner as a form, nullptr without an owner; throws "Invalid class typecast" for another owner.
    QWidget* OwnerForm() const;
    bool PasswordRequested() const;

    std::vector<std::string> Arguments;
    bool ArgumentsSet = false;
    std::function<void()> TerminateHandler;
    std::function<void(const std::string&)> MessageHandler;
    std::unique_ptr<TCursorSource> Cursor;
    TCursorHider CursorHider;

    int FMouseMoveCountdown = 5;
    QTimer* FCursorTimer = nullptr;
    QPoint FLastCursorPos;
    std::unique_ptr<TInstanceLock> FMutex;

    bool KeyHooked = false;
    bool MouseHooked = false;
    bool InCloseAttempt = false;
    bool Closing = false;
    QTimer* PreviewWatch = nullptr;
};

}   // namespace ovalon
