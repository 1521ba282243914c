// The screen-saver component on the offscreen platform: command-line dispatch, full-screen set-up,
// the single-instance rule (also across real processes), the close attempt with real run-time modules
// and a real registry file, the cursor poll and the input hooks.
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "support/TempDir.h"
#include "platform/InstanceLock.h"
#include "platform/Registry.h"
#include "saver/ScreenSaver.h"
#include "values/Exception.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

using ovalon::testing::TempDir;

// One of the stand-in modules built beside this test, kept open by the test so that its counters last.
class TestModule {
public:
    // Builds the module path as SCREENSAVER_TEST_MODULES/folder/file and keeps the trailing slash
    // in Folder, so Folder can be handed straight to SetSystemDirectory. RTLD_NOW makes a module
    // with unresolved symbols fail here instead of at its first call. A failed open throws
    // std::runtime_error carrying the dlerror text.
    explicit TestModule(const std::string& folder, const char* file = PasswordModuleName)
        : Folder(std::string(SCREENSAVER_TEST_MODULES) + "/" + folder + "/") {
        Handle = ::dlopen((Folder + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) throw std::runtime_error(::dlerror());
    }
    // Closing drops only this handle's reference. While the test holds it, the component's own
    // dlopen of the same file gets the same loaded image, so both sides see one set of counters.
    ~TestModule() { ::dlclose(Handle); }
    // Each accessor looks up its exported function by name on every call and calls it at once.
    // Results therefore reflect the module's state at the moment of the call.
    int Calls() const { return Get<int()>("TestModuleCalls")(); }
    std::uint32_t LastWindow() const { return Get<std::uint32_t()>("TestModuleLastWindow")(); }
    std::string LastKey() const { return Get<const char*()>("TestModuleLastKey")(); }
    std::uint32_t LastExtra(int i) const { return Get<std::uint32_t(int)>("TestModuleLastExtra")(i); }
    std::string Folder;

private:
    // Casts the dlsym result to a pointer to the function type F. For example, Get<int()> yields
    // int(*)().
    template <class F>
    F* Get(const char* name) const {
        return reinterpret_cast<F*>(::dlsym(Handle, name));
    }
    void* Handle = nullptr;
};

using Events = std::vector<std::string>;

// Reports whatever point the shared QPoint holds. The fixture keeps the other reference, so a test
// can move the "cursor" by assigning *CursorAt after the source has been handed to the component.
struct ScriptedCursor : TCursorSource {
    explicit ScriptedCursor(std::shared_ptr<QPoint> at) : At(std::move(at)) {}
    QPoint Pos() const override { return *At; }
    std::shared_ptr<QPoint> At;
};

// Every test gets its own runtime folder (lock file), registry file and system directory.
class ScreenSaverTest : public ::testing::Test {
protected:
    // Runs before any component or registry object exists, so the lock file, the registry file and
    // module lookups all land in this test's temporary folders. Tests that need a module later
    // repoint only OVALON_SYSTEM_DIR.
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", Runtime.Path.c_str(), 1);
        ::setenv("OVALON_REGISTRY_FILE", (Config.Path + "/registry.ini").c_str(), 1);
        SetSystemDirectory(EmptySystem.Path);
    }
    static void SetSystemDirectory(const std::string& folder) {
        ::setenv("OVALON_SYSTEM_DIR", folder.c_str(), 1);
    }

    // Both writes target the same value name. If both text and number are given, the integer is
    // written last and replaces the string. ASSERT_TRUE in this void helper returns only from the
    // helper, not from the test.
    static void SetUsePassword(const std::optional<std::string>& text,
                               std::optional<int> number = std::nullopt) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", true));
        if (text) registry.WriteString("ScreenSaveUsePassword", *text);
        if (number) registry.WriteInteger("ScreenSaveUsePassword", *number);
    }

    // A form with a component whose events and program end are recorded in Log.
    std::unique_ptr<QWidget> MakeForm(const std::vector<std::string>& arguments) {
        // Each call replaces Saver. An earlier component stays alive with its own form until that
        // form is destroyed, which is what the lock test relies on.
        auto form = std::make_unique<QWidget>();
        Saver = new TScreenSaver(form.get());
        Saver->SetArguments(arguments);
        // Program end is replaced by a log entry, so dispatch paths that would quit can be
        // compared as event lists.
        Saver->SetTerminateHandler([this] { Log.push_back("terminate"); });
        Saver->SetMessageHandler([this](const std::string& text) { Log.push_back("message " + text); });
        // The source gets its own reference to CursorAt. Later changes to *CursorAt are therefore
        // what the component's poll reads.
        Saver->SetCursorSource(std::make_unique<ScriptedCursor>(CursorAt));
        Saver->OnPropertiesRequested = [this](QObject* sender) {
            EXPECT_EQ(sender, Saver);
            Log.push_back("properties");
        };
        Saver->OnExecute = [this](QObject* sender) {
            EXPECT_EQ(sender, Saver);
            Log.push_back("execute");
        };
        Saver->OnPreview = [this](QObject* sender, std::uint32_t window) {
            EXPECT_EQ(sender, Saver);
            Log.push_back("preview " + std::to_string(window));
        };
        return form;
    }

    // Counts close queries; the answer is Allow.
    void CountCloseQueries() {
        // Allow is read at query time, not at install time, so a test can flip it between attempts
        // without reinstalling the handler.
        Saver->OnCloseQuery = [this](QObject*, bool& canClose) {
            ++CloseQueries;
            canClose = Allow;
        };
    }

    // Only the top override cursor is checked. Hidden means that cursor exists and has the blank
    // shape.
    static bool CursorHidden() {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::BlankCursor;
    }

    // EmptySystem serves as a system folder with no modules in it, so password and change-password
    // lookups find nothing unless a test points elsewhere.
    TempDir Runtime, Config, EmptySystem;
    std::vector<std::string> Log;
    TScreenSaver* Saver = nullptr;
    // The starting point matches the position the full-screen test expects the first poll to
    // record.
    std::shared_ptr<QPoint> CursorAt = std::make_shared<QPoint>(100, 100);
    int CloseQueries = 0;
    bool Allow = true;
};

// Rules the table pins down. No argument, or any c switch with either prefix, opens settings. A
// bare "c" has no switch character and runs full screen. "/p" followed by a window number
// previews; text that is not a number, is negative or exceeds 32 bits gives window 0. "/p:1234"
// and unknown switches fall back to full screen. "/a 1234" only ends, because EmptySystem has no
// change-password module.
TEST_F(ScreenSaverTest, DispatchChoosesTheModeFromTheCommandLine) {
    const Events settings{"properties", "terminate"};
    const Events fullScreen{"execute"};
    const struct {
        std::vector<std::string> Arguments;
        Events Expected;
    } cases[] = {
        {{}, settings},
        {{"/c"}, settings},
        {{"/C"}, settings},
        {{"-c"}, settings},
        {{"/c:1234"}, settings},
        {{"/c", "1234"}, settings},
        {{"c"}, fullScreen},
        {{"/s"}, fullScreen},
        {{"/p"}, fullScreen},
        {{"/a"}, fullScreen},
        {{"/p:1234"}, fullScreen},
        {{"/s", "1234"}, fullScreen},
        {{"/x", "1234"}, fullScreen},
        {{"", "1234"}, fullScreen},
        {{"/p", "1234"}, {"preview 1234"}},
        {{"/P", "abc"}, {"preview 0"}},
        {{"/p", "-5"}, {"preview 0"}},
        {{"/p", "99999999999"}, {"preview 0"}},
        {{"/a", "1234"}, {"terminate"}},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.Arguments) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        // The form and its component are destroyed at the end of each iteration, so cases cannot
        // see each other's events.
        Log.clear();
        auto form = MakeForm(c.Arguments);
        Saver->Loaded();
        EXPECT_EQ(Log, c.Expected);
    }
}

// With no properties handler, settings shows AboutString as a message when it is non-empty. In
// both cases it neither terminates nor opens anything.
TEST_F(ScreenSaverTest, SettingsWithoutHandlerShowsTheAboutTextOnlyAndKeepsRunning) {
    for (const std::string about : {"", "Ovalon Saver 2.4"}) {
        Log.clear();
        auto form = MakeForm({"/c"});
        Saver->OnPropertiesRequested = nullptr;
        Saver->AboutString = about;
        Saver->Loaded();
        EXPECT_EQ(Log, about.empty() ? Events{} : Events{"message " + about});
    }
}

// LastExtra starts at 99 inside the module. Reading 0 back shows the component really passed two
// zero extras, along with the "SCRSAVE" key and the parent window parsed from the second argument.
TEST_F(ScreenSaverTest, PasswordChangeCallsTheModuleForTheParentWindowThenEnds) {
    TestModule mpr("mpr", ChangePasswordModuleName);
    SetSystemDirectory(mpr.Folder);
    auto form = MakeForm({"/a", "1234"});
    Saver->Loaded();
    EXPECT_EQ(Log, Events{"terminate"});
    EXPECT_EQ(mpr.Calls(), 1);
    EXPECT_EQ(mpr.LastKey(), "SCRSAVE");
    EXPECT_EQ(mpr.LastWindow(), 1234u);
    EXPECT_EQ(mpr.LastExtra(0), 0u);
    EXPECT_EQ(mpr.LastExtra(1), 0u);

    // A module without the function is passed over as a missing one is.
    TestModule noFunction("nofunction", ChangePasswordModuleName);
    SetSystemDirectory(noFunction.Folder);
    Log.clear();
    auto other = MakeForm({"/A", "77"});
    Saver->Loaded();
    EXPECT_EQ(Log, Events{"terminate"});
}

TEST_F(ScreenSaverTest, FullScreenSetsTheFormUpHidesTheCursorAndHoldsTheLock) {
    auto form = MakeForm({"/s"});
    // Replacing OnExecute lets the checks run at the moment the show starts, between the form
    // set-up and the cursor hiding.
    Saver->OnExecute = [&](QObject*) {
        Log.push_back("execute");
        // The form is set up and the poll has recorded the cursor before the show starts;
        // the cursor is hidden only after it.
        EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
        // Maximised and frameless alone do not prove coverage, so the geometry is compared with
        // the whole screen.
        EXPECT_EQ(form->geometry(), form->screen()->geometry());
        ASSERT_NE(Saver->CursorTimer(), nullptr);
        EXPECT_TRUE(Saver->CursorTimer()->isActive());
        EXPECT_EQ(Saver->CursorTimer()->interval(), 500);
        EXPECT_EQ(Saver->LastCursorPos(), QPoint(100, 100));
        EXPECT_FALSE(CursorHidden());
    };
    Saver->Loaded();
    EXPECT_EQ(Log, Events{"execute"});
    EXPECT_TRUE(CursorHidden());
    EXPECT_TRUE(Saver->HoldsInstanceLock());
    // The lock file lives in XDG_RUNTIME_DIR and is named after ScreenSaverMutexName.
    EXPECT_TRUE(fs::exists(Runtime.Path + "/GLScene::ScreenSaver.lock"));

    // A second instance ends at once: no show, no hooks, cursor untouched.
    Log.clear();
    // Kept because MakeForm overwrites Saver. The first component must still be checked after the
    // second one exists.
    TScreenSaver* first = Saver;
    auto second = MakeForm({"/s"});
    Saver->Loaded();
    EXPECT_EQ(Log, Events{"terminate"});
    // A second instance never creates the poll timer, and its form keeps its normal frame.
    EXPECT_EQ(Saver->CursorTimer(), nullptr);
    EXPECT_FALSE(second->windowFlags() & Qt::FramelessWindowHint);

    // Destroying the first component releases the lock (and its hidden cursor).
    second.reset();
    EXPECT_TRUE(first->HoldsInstanceLock());
    // Destroying the form destroys the first component with it. That releases the lock and
    // restores the cursor, so the third instance can start its show.
    form.reset();
    EXPECT_FALSE(CursorHidden());
    Log.clear();
    auto third = MakeForm({"/s"});
    Saver->Loaded();
    EXPECT_EQ(Log, Events{"execute"});
}

TEST_F(ScreenSaverTest, FullScreenOptionsAndOwners) {
    {   // Without options the form is left as it is, and nothing polls.
        auto form = MakeForm({"/s"});
        // Empty options switch off all form set-up and the cursor poll, but OnExecute still runs.
        Saver->Options = TScreenSaverOptions{};
        Saver->Loaded();
        EXPECT_FALSE(form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(Saver->CursorTimer(), nullptr);
        EXPECT_EQ(Log, Events{"execute"});
    }
    {   // Without an owner the form steps are skipped; the show still starts.
        Log.clear();
        // A stack component with no owner still runs its show. Only the steps that need a form are
        // skipped.
        TScreenSaver saver(nullptr);
        saver.SetArguments({"/s"});
        saver.OnExecute = [this](QObject*) { Log.push_back("execute"); };
        saver.Loaded();
        EXPECT_EQ(Log, Events{"execute"});
        EXPECT_EQ(saver.CursorTimer(), nullptr);
    }
    {   // An owner that is not a form is refused, in preview too.
        QObject notAForm;
        for (const std::vector<std::string>& args : {std::vector<std::string>{"/s"}, {"/p", "1"}}) {
            // Deleting it explicitly also removes it from notAForm's children, so notAForm's
            // destruction does not delete it a second time.
            auto* saver = new TScreenSaver(&notAForm);
            saver->SetArguments(args);
            // The inner catch checks the message and rethrows, so EXPECT_THROW still sees an
            // Exception leave Loaded.
            EXPECT_THROW(
                {
                    try {
                        saver->Loaded();
                    } catch (const Exception& e) {
                        EXPECT_STREQ(e.what(), "Invalid class typecast");
                        throw;
                    }
                },
                Exception);
            delete saver;
        }
    }
}

// Cursor hiding comes after OnExecute returns. An exception thrown from the show therefore leaves
// the cursor as it was.
TEST_F(ScreenSaverTest, AFailingShowLeavesTheCursorVisible) {
    auto form = MakeForm({"/s"});
    Saver->OnExecute = [](QObject*) { throw Exception("The project file is empty!"); };
    EXPECT_THROW(Saver->Loaded(), Exception);
    EXPECT_FALSE(CursorHidden());
}

// Rules traced by the table. An absent or zero setting closes without asking the module. Any other
// value, including " 2 " and the unparsable "yes", asks the module, whose answer decides. A
// missing module or missing function closes anyway. A veto from OnCloseQuery stops everything
// before the module is consulted.
TEST_F(ScreenSaverTest, CloseAttemptFollowsTheVetoTheSettingAndThePasswordModule) {
    TestModule yes("yes"), no("no"), noFunction("nofunction");
    const struct {
        const char* Name;
        std::optional<std::string> Text;
        std::optional<int> Number;
        const TestModule* Module;
        bool Veto;
        bool Closes;
        int Asked;   // calls of the module
    } cases[] = {
        {"no setting, refusing module", std::nullopt, std::nullopt, &no, false, true, 0},
        {"setting 0", std::nullopt, 0, &no, false, true, 0},
        {"setting \"0\"", "0", std::nullopt, &no, false, true, 0},
        {"setting 1, no module", std::nullopt, 1, nullptr, false, true, 0},
        {"setting 1, module without the function", std::nullopt, 1, &noFunction, false, true, 0},
        {"setting 1, module says yes", std::nullopt, 1, &yes, false, true, 1},
        {"setting 1, module says no", std::nullopt, 1, &no, false, false, 1},
        {"setting \"1\", module says no", "1", std::nullopt, &no, false, false, 1},
        {"setting \" 2 \", module says no", " 2 ", std::nullopt, &no, false, false, 1},
        {"damaged setting, module says no", "yes", std::nullopt, &no, false, false, 1},
        {"vetoed before the module", std::nullopt, 1, &yes, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh registry file per case keeps an earlier case's setting from leaking into a case
        // that writes none.
        TempDir registry;
        ::setenv("OVALON_REGISTRY_FILE", (registry.Path + "/registry.ini").c_str(), 1);
        if (c.Text || c.Number) SetUsePassword(c.Text, c.Number);
        SetSystemDirectory(c.Module ? c.Module->Folder : EmptySystem.Path);
        // Module objects are shared by several cases, so their counters accumulate. Only the
        // difference from this baseline is compared.
        const int before = c.Module ? c.Module->Calls() : 0;

        auto form = MakeForm({"/s"});
        Allow = !c.Veto;
        CountCloseQueries();
        bool closeEvents = false;
        Saver->Loaded();
        // Shown after Loaded so the form has a native window whose visibility, and whose id passed
        // to the module, mean something.
        form->show();
        // Records that a real close event happened and checks ClosingByAttempt is set while it is
        // delivered. Returning false lets the close go through.
        struct Spy : QObject {
            bool* Seen;
            TScreenSaver* S;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Close) {
                    *Seen = true;
                    EXPECT_TRUE(S->ClosingByAttempt());
                }
                return false;
            }
        } spy;
        spy.Seen = &closeEvents;
        spy.S = Saver;
        form->installEventFilter(&spy);

        // This native window id is what the password module must receive as its window argument.
        const auto window = static_cast<std::uint32_t>(form->winId());
        EXPECT_EQ(Saver->TryClose(), c.Closes);
        EXPECT_EQ(closeEvents, c.Closes);
        EXPECT_EQ(form->isVisible(), !c.Closes);
        EXPECT_EQ(CursorHidden(), !c.Closes);
        EXPECT_EQ(Saver->CursorTimer()->isActive(), !c.Closes);
        // The attempt flag is back to false after both outcomes, so later closes are not mistaken
        // for attempts.
        EXPECT_FALSE(Saver->ClosingByAttempt());
        EXPECT_EQ(CloseQueries, 1);
        if (c.Module) {
            EXPECT_EQ(c.Module->Calls() - before, c.Asked);
            if (c.Asked) {
                EXPECT_EQ(c.Module->LastWindow(), window);
            }
        }
        CloseQueries = 0;
        // The spy is declared after the form and is destroyed first at the end of the iteration.
        // The filter is removed before that happens.
        form->removeEventFilter(&spy);
    }
}

TEST_F(ScreenSaverTest, CursorPollRunsOneAttemptPerMoveAndStopsOnlyOnSuccess) {
    auto form = MakeForm({"/s"});
    CountCloseQueries();
    Saver->Loaded();
    QTimer* timer = Saver->CursorTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(CloseQueries, 0);   // the first call only records

    // The cursor is unchanged since Loaded recorded (100,100), so no attempt is made.
    Saver->CursorTimerTick(timer);   // still
    EXPECT_EQ(CloseQueries, 0);

    Allow = false;
    *CursorAt = QPoint(101, 100);
    Saver->CursorTimerTick(timer);   // moved, vetoed
    EXPECT_EQ(CloseQueries, 1);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(Saver->LastCursorPos(), QPoint(101, 100));
    Saver->CursorTimerTick(timer);   // still again
    EXPECT_EQ(CloseQueries, 1);

    *CursorAt = QPoint(101, 99);
    Saver->CursorTimerTick(Saver);   // a call from the component itself never attempts
    EXPECT_EQ(CloseQueries, 1);

    Allow = true;
    *CursorAt = QPoint(5, 5);
    // A successful attempt stops the poll and shows the cursor again.
    Saver->CursorTimerTick(timer);
    EXPECT_EQ(CloseQueries, 2);
    EXPECT_FALSE(timer->isActive());
    EXPECT_FALSE(CursorHidden());
}

TEST_F(ScreenSaverTest, PollTicksDuringThePasswordDialogStartNoSecondAttempt) {
    TestModule slow("slow");   // answers yes after 1.2 s of its own event loop
    SetUsePassword(std::nullopt, 1);
    SetSystemDirectory(slow.Folder);
    auto form = MakeForm({"/s"});
    CountCloseQueries();
    Saver->Loaded();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const int before = slow.Calls();
    // A key starts the attempt; while the dialog waits, the cursor keeps moving and the real poll
    // timer keeps ticking (a timer-started attempt would not see its own timer again).
    QTimer mover;
    // Moving 1 px every 50 ms during the module's 1.2 s wait means the 500 ms poll ticks about
    // twice on a moved cursor. CloseQueries staying at 1 shows those ticks start no nested
    // attempt.
    QObject::connect(&mover, &QTimer::timeout, [&] { *CursorAt += QPoint(1, 0); });
    mover.start(50);
    // The click returns only after the module's nested loop ends and the form has closed.
    QTest::keyClick(form->windowHandle(), Qt::Key_A);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(slow.Calls() - before, 1);
    EXPECT_EQ(CloseQueries, 1);
    EXPECT_FALSE(Saver->CursorTimer()->isActive());
}

TEST_F(ScreenSaverTest, MouseMovesOneToFiveAreIgnored) {
    auto form = MakeForm({"/s"});
    // Only this option enables the mouse hooks, which turn on mouse tracking so plain moves reach
    // the form.
    Saver->Options = TScreenSaverOptions{ssoAutoHookMouseEvents};
    CountCloseQueries();
    Allow = false;
    Saver->Loaded();
    form->show();
    EXPECT_TRUE(form->hasMouseTracking());
    // Sends a synthetic move straight to the form at local (x, 10), bypassing any real pointer.
    const auto move = [&](int x) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, 10), form->mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &event);
    };
    // The countdown absorbs exactly five moves and reaches 0, so the sixth move is the first to
    // attempt.
    for (int i = 1; i <= 5; ++i) move(i);
    EXPECT_EQ(CloseQueries, 0);
    EXPECT_EQ(Saver->MouseMoveCountdown(), 0);
    move(6);
    EXPECT_EQ(CloseQueries, 1);
    move(7);
    EXPECT_EQ(CloseQueries, 2);   // after a failed attempt every move counts
    Allow = true;
    move(8);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ScreenSaverTest, KeysThatProduceACharacterRunAnAttempt) {
    auto form = MakeForm({"/s"});
    CountCloseQueries();
    Allow = false;
    Saver->Loaded();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QWindow* window = form->windowHandle();
    // Keys that produce no text (Shift, Control, arrows, F1) start nothing. Letters, with or
    // without Shift, and Space, Escape and Return each start one attempt.
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Attempts;
    } keys[] = {
        {Qt::Key_Shift, Qt::NoModifier, 0},  {Qt::Key_Control, Qt::NoModifier, 0},
        {Qt::Key_Left, Qt::NoModifier, 0},   {Qt::Key_F1, Qt::NoModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 1},      {Qt::Key_A, Qt::ShiftModifier, 1},
        {Qt::Key_Space, Qt::NoModifier, 1},  {Qt::Key_Escape, Qt::NoModifier, 1},
        {Qt::Key_Return, Qt::NoModifier, 1},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(QKeySequence(k.Key).toString().toStdString());
        // Reset per key so each row's count stands alone.
        CloseQueries = 0;
        QTest::keyClick(window, k.Key, k.Modifiers);
        EXPECT_EQ(CloseQueries, k.Attempts);
    }
    // A key in a child control is seen by the form first, and still only once.
    auto* child = new QWidget(form.get());
    child->setFocusPolicy(Qt::StrongFocus);
    child->show();
    child->setFocus();
    CloseQueries = 0;
    QTest::keyClick(window, Qt::Key_B);
    EXPECT_EQ(CloseQueries, 1);

    Allow = true;
    QTest::keyClick(window, Qt::Key_Z);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ScreenSaverTest, InstanceLockFileAndRuntimeFolder) {
    // Two lock objects with the same name exclude each other even within one process. A '/' in the
    // name becomes '_' in the file name.
    TInstanceLock a(ScreenSaverMutexName), b(ScreenSaverMutexName), other("other/name");
    EXPECT_EQ(a.FilePath(), Runtime.Path + "/GLScene::ScreenSaver.lock");
    EXPECT_EQ(other.FilePath(), Runtime.Path + "/other_name.lock");
    EXPECT_TRUE(a.TryAcquire());
    EXPECT_FALSE(b.TryAcquire());
    EXPECT_TRUE(other.TryAcquire());
    a.Release();
    EXPECT_TRUE(b.TryAcquire());

    // A relative XDG_RUNTIME_DIR is not used; the fallback is a private folder of this user under the
    // cache folder (never a shared /tmp entry that another user could make first).
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    ::setenv("XDG_CACHE_HOME", (Runtime.Path + "/cache").c_str(), 1);
    // The relative XDG_RUNTIME_DIR is rejected here, so the result is built under the temporary
    // XDG_CACHE_HOME.
    const std::string fallback = UserRuntimeDirectory();
    ::unsetenv("XDG_CACHE_HOME");
    // rfind with a start of 0 compares only at the beginning, making this a prefix test for the
    // per-user runtime folder.
    EXPECT_EQ(fallback.rfind(Runtime.Path + "/cache/ovalon/runtime-", 0), 0u) << fallback;
    // Any group or other permission bit on the fallback folder would fail here.
    EXPECT_EQ(fs::status(fallback).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
}

TEST_F(ScreenSaverTest, SecondFullScreenProcessEndsAtOnceAndTheLockDiesWithItsHolder) {
    // Returns the helper's first output line, trimmed. It allows up to 5 s to start and 10 s for
    // that line to appear.
    const auto start = [](QProcess& p) {
        p.start(QString::fromUtf8(SCREENSAVER_INSTANCE_HELPER), {});
        EXPECT_TRUE(p.waitForStarted(5000));
        EXPECT_TRUE(p.waitForReadyRead(10000));
        return p.readLine().trimmed().toStdString();
    };
    QProcess first, second, third;
    ASSERT_EQ(start(first), "execute");
    EXPECT_EQ(start(second), "ended");
    // The losing process exits on its own without being killed.
    EXPECT_TRUE(second.waitForFinished(5000));
    first.kill();   // no clean-up at all: the kernel drops the lock
    EXPECT_TRUE(first.waitForFinished(5000));
    // After the kill, a new process acquires the lock again without any clean-up by the first.
    EXPECT_EQ(start(third), "execute");
    // The test expects the helper to finish with code 0 once its input is closed.
    third.closeWriteChannel();
    EXPECT_TRUE(third.waitForFinished(5000));
    EXPECT_EQ(third.exitCode(), 0);
}

}   // namespace
