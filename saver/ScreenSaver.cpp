#include "saver/ScreenSaver.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <charconv>

#include "app/EventGuard.h"
#include "platform/ForeignWindow.h"
#include "platform/InstanceLock.h"
#include "platform/Registry.h"
#include "platform/QtText.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

// A window id as the command line gives it: decimal digits only; anything else, or an id that does not
// fit 32 bits, is 0 (no window).
std::uint32_t ParseWindowId(const std::string& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end || text.empty() || text.front() < '0' || text.front() > '9') return 0;
    return value;
}

// A registry value read as an integer: a number value as it is, a string value when it holds a decimal
// integer (the desktop settings keep "0"/"1" strings). Any other value yields nullopt.
std::optional<long long> ReadIntegerValue(const TRegistry& registry, const std::string& name) {
    if (auto number = registry.ReadInteger(name)) return *number;
    auto text = registry.ReadString(name);
    if (!text) return std::nullopt;
    std::string s = *text;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t first = 0;
    while (first < s.size() && blank(s[first])) ++first;
    long long value = 0;
    const char* begin = s.data() + first;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

// Runs the rest of a scope on leaving it, also by an exception.
template <class F>
struct ScopeExit {
    F Run;
    ~ScopeExit() { Run(); }
};
template <class F>
ScopeExit(F) -> ScopeExit<F>;

// A borderless maximised form covers the whole screen, panels included. Without a window manager a
// maximised window keeps its size, and a window manager keeps a maximised one off its panels: the form
// takes the screen's whole area itself and asks to be full screen as well.
void CoverScreen(QWidget* form) {
    QScreen* screen = form->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) form->setGeometry(screen->geometry());
    form->setWindowState(form->windowState() | Qt::WindowFullScreen);
}

// Whether a key's first character is one that a key press delivers as a character: printable text, and
// of the control characters only Backspace, Tab, Enter (CR, or LF with Ctrl) and Esc. Qt gives Delete
// "\x7f" and some keys other control codes; those type nothing.
bool IsCharacterKey(QChar first) {
    switch (first.unicode()) {
    case u'\b':
    case u'\t':
    case u'\r':
    case u'\n':
    case 0x1B:
        return true;
    default:
        return first.category() != QChar::Other_Control;
    }
}

// Whether window is top or one of the native windows inside it. A key goes to the window that has the
// keyboard, and without a window manager that is the one under the pointer: the 3D view's own window or
// the close button's, not the form's.
bool IsWithinWindow(const QWindow* window, const QWindow* top) {
    if (!top) return false;
    for (; window; window = window->parent())
        if (window == top) return true;
    return false;
}

}   // namespace

void ChangeWindowsSaverPassword(std::uint32_t parentWindow) {
    TRuntimeLibrary library(SystemDirectoryPath() + ChangePasswordModuleName);
    if (auto* change = library.Function<TPwdChangePasswordA>(PwdChangePasswordAName))
        change("SCRSAVE", parentWindow, 0, 0);
}

TScreenSaver::TScreenSaver(QObject* owner)
    : QObject(owner), Cursor(std::make_unique<TSystemCursorSource>()) {}

TScreenSaver::~TScreenSaver() = default;

bool TScreenSaver::HoldsInstanceLock() const {
    return FMutex && FMutex->Held();
}

void TScreenSaver::SetArguments(std::vector<std::string> arguments) {
    Arguments = std::move(arguments);
    ArgumentsSet = true;
}

void TScreenSaver::SetTerminateHandler(std::function<void()> terminate) {
    TerminateHandler = std::move(terminate);
}

void TScreenSaver::SetMessageHandler(std::function<void(const std::string&)> show) {
    MessageHandler = std::move(show);
}

void TScreenSaver::SetCursorSource(std::unique_ptr<TCursorSource> source) {
    if (source) Cursor = std::move(source);
}

QWidget* TScreenSaver::OwnerForm() const {
    QObject* owner = parent();
    if (!owner) return nullptr;
    auto* form = qobject_cast<QWidget*>(owner);
    if (!form) throw Exception("Invalid class typecast");
    return form;
}

void TScreenSaver::Terminate() {
    if (TerminateHandler) {
        TerminateHandler();
        return;
    }
    // Like the application's Terminate: the loop ends when it next runs, also when it has not started yet.
    // exit, not quit: quit first asks every window to close and gives up while one stays visible.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void TScreenSaver::Loaded() {
    if (!ArgumentsSet) {
        Arguments.clear();
        if (QCoreApplication::instance()) {
            const QStringList args = QCoreApplication::arguments();
            for (qsizetype i = 1; i < args.size(); ++i) Arguments.push_back(args[i].toStdString());
        }
    }
    if (Arguments.empty()) {
        RunSettings();
        return;
    }
    const std::string& first = Arguments[0];
    char mode = first.size() >= 2 ? first[1] : '\0';
    if (mode >= 'a' && mode <= 'z') mode = static_cast<char>(mode - 'a' + 'A');
    if (mode == 'C') {
        RunSettings();
    } else if (Arguments.size() == 1) {
        RunFullScreen();
    } else if (mode == 'A') {
        RunPasswordChange();
        Terminate();
    } else if (mode == 'P') {
        RunPreview();
    } else {
        RunFullScreen();
    }
}

void TScreenSaver::RunSettings() {
    if (OnPropertiesRequested) {
        OnPropertiesRequested(this);
        Terminate();
    } else if (!AboutString.empty()) {
        if (MessageHandler)
            MessageHandler(AboutString);
        else
            QMessageBox::information(nullptr, QCoreApplication::applicationName(), DecodeText(AboutString));
    }
}

void TScreenSaver::RunPasswordChange() {
    ChangeWindowsSaverPassword(ParseWindowId(Arguments[1]));
}

void TScreenSaver::RunPreview() {
    const std::uint32_t preview = ParseWindowId(Arguments[1]);
    if (Options.Contains(ssoAutoAdjustFormProperties)) {
        if (QWidget* form = OwnerForm()) {
            const std::optional<QRect> rect = ForeignWindowRect(preview);
            const QRect r = rect.value_or(QRect());
            form->setGeometry(0, 0, r.width(), r.height());
            form->setWindowFlag(Qt::FramelessWindowHint, true);
            // A window that is not there cannot take the form; the watch below then ends the program.
            if (rect) {
                form->winId();
                QWindow* host = QWindow::fromWinId(preview);
                // Freed only once the form's own window is gone (the form's destroyed signal comes too
                // early: the form still tears its window down after it).
                QWindow* own = form->windowHandle();
                connect(own, &QObject::destroyed, host, [host] { host->deleteLater(); });
                own->setParent(host);
                own->setPosition(0, 0);
            }
            form->setCursor(Qt::BlankCursor);
            form->hide();
        }
    }
    if (OnPreview) OnPreview(this, preview);
    WatchPreviewWindow(preview);
}

void TScreenSaver::WatchPreviewWindow(std::uint32_t window) {
    // The host destroys the preview window when it no longer wants the preview; the program then ends.
    PreviewWatch = new QTimer(this);
    PreviewWatch->setInterval(500);
    connect(PreviewWatch, &QTimer::timeout, this, GuardedSlot([this, window] {
        if (ForeignWindowState(window) == TForeignWindowState::Gone) {
            PreviewWatch->stop();
            Terminate();
        }
    }));
    PreviewWatch->start();
}

void TScreenSaver::RunFullScreen() {
    FMutex = std::make_unique<TInstanceLock>(ScreenSaverMutexName);
    if (!FMutex->TryAcquire()) {
        Terminate();
        return;
    }
    if (QWidget* form = OwnerForm()) {
        if (Options.Contains(ssoAutoAdjustFormProperties)) {
            form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
            form->setWindowFlag(Qt::FramelessWindowHint, true);
            CoverScreen(form);
        }
        // Both hooks watch the application's events: keys where they enter the form's window or one of the
        // native windows inside it, before any of its controls sees them, and mouse moves that reach the
        // form itself.
        const bool hookKeys = Options.Contains(ssoAutoHookKeyboardEvents);
        const bool hookMouse = Options.Contains(ssoAutoHookMouseEvents);
        if ((hookKeys || hookMouse) && !KeyHooked && !MouseHooked)
            if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
        KeyHooked = KeyHooked || hookKeys;
        if (hookMouse) {
            form->setMouseTracking(true);
            MouseHooked = true;
        }
        if (Options.Contains(ssoEnhancedMouseMoveDetection)) {
            FCursorTimer = new QTimer(this);
            FCursorTimer->setInterval(500);
            connect(FCursorTimer, &QTimer::timeout, this,
                    GuardedSlot([this] { CursorTimerTick(FCursorTimer); }));
            FCursorTimer->start();
            CursorTimerTick(this);
        }
    }
    if (OnExecute) OnExecute(this);
    CursorHider.Hide();
}

bool TScreenSaver::eventFilter(QObject* watched, QEvent* event) {
    if (KeyHooked && event->type() == QEvent::KeyPress && watched->isWindowType()) {
        QWidget* form = qobject_cast<QWidget*>(parent());
        if (form && IsWithinWindow(static_cast<QWindow*>(watched), form->windowHandle())) {
            // Only keys that produce a character, as the form's key-press event has them.
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty() && IsCharacterKey(text.front()))
                Guarded([&] { OwnerKeyPress(form, text.front().unicode()); });
        }
    } else if (MouseHooked && event->type() == QEvent::MouseMove && watched == parent()) {
        auto* move = static_cast<QMouseEvent*>(event);
        const QPoint p = move->position().toPoint();
        Guarded([&] { OwnerMouseMove(watched, p.x(), p.y()); });
    }
    return false;
}

void TScreenSaver::OwnerKeyPress(QObject* sender, char16_t key) {
    TryClose();
}

void TScreenSaver::OwnerMouseMove(QObject* sender, int x, int y) {
    if (FMouseMoveCountdown > 0) {
        --FMouseMoveCountdown;
        return;
    }
    TryClose();
}

void TScreenSaver::CursorTimerTick(QObject* sender) {
    const QPoint pos = Cursor->Pos();
    if (sender != this && pos != FLastCursorPos) {
        QPointer<TScreenSaver> self(this);
        const bool closed = TryClose();
        if (!self) return;
        if (closed && FCursorTimer) FCursorTimer->stop();
        // The cursor moved on while the attempt waited (to press Cancel, say): the poll goes on from
        // where it is now, not from the position read before the attempt.
        FLastCursorPos = Cursor->Pos();
        return;
    }
    FLastCursorPos = pos;
}

void TScreenSaver::RestartCursorPoll() {
    if (FCursorTimer) FLastCursorPos = Cursor->Pos();
}

bool TScreenSaver::PasswordRequested() const {
    TRegistry registry;
    if (!registry.OpenKey("Control Panel\\Desktop", false) || !registry.ValueExists("ScreenSaveUsePassword"))
        return false;
    // A value that is not an integer asks for the password: a damaged setting never drops the check.
    std::optional<long long> value = ReadIntegerValue(registry, "ScreenSaveUsePassword");
    return !value || *value != 0;
}

bool TScreenSaver::TryClose() {
    // The password dialog runs its own event loop: ticks and keys arriving meanwhile start no second attempt.
    if (InCloseAttempt) return false;
    InCloseAttempt = true;
    QPointer<TScreenSaver> self(this);
    ScopeExit reset{[&] {
        if (self) InCloseAttempt = false;
    }};

    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
        if (!canClose) return false;
    }
    QWidget* form = qobject_cast<QWidget*>(parent());
    if (PasswordRequested()) {
        TRuntimeLibrary library(SystemDirectoryPath() + PasswordModuleName);
        if (auto* verify = library.Function<TVerifyScreenSavePwd>(VerifyScreenSavePwdName)) {
            const auto window = form ? static_cast<std::uint32_t>(form->winId()) : 0u;
            canClose = verify(window) != 0;
        }
    }
    if (!self) return canClose;
    // Whatever started a failed attempt, the poll restarts from the cursor's position after it.
    if (!canClose && FCursorTimer) FLastCursorPos = Cursor->Pos();
    if (canClose) {
        // Whatever started it, a successful attempt ends the poll: the form is closing.
        if (FCursorTimer) FCursorTimer->stop();
        CursorHider.Show();
        if (form) {
            Closing = true;
            QPointer<TScreenSaver> guard(this);
            form->close();
            if (guard) Closing = false;
        }
    }
    return canClose;
}

}   // namespace ovalon
