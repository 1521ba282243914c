// OvalonSaver's settings dialog and play form, driven in-process with a registry file, runtime folder
// and system directory of each test's own. The full-screen show needs an X display (the 3D view is a
// GL widget), so this suite runs under Xvfb; without a display those tests skip.
#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "app/Application.h"
#include "app/DialogKeyboard.h"
#include "items/PictureProjectItem.h"
#include "items/TextFileProjectItem.h"
#include "scene/SceneObject.h"
#include "XTestDisplay.h"
#include "support/DisplayKeys.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/WaitFor.h"
#include "platform/InstanceLock.h"
#include "platform/Registry.h"
#include "feed/HttpClient.h"
#include "player/Play.h"
#include "player/PlayFormLayout.h"
#include "project/Project.h"
#include "saver/PlayForm.h"
#include "saver/PropertyForm.h"
#include "saver/ScreenSaver.h"
#include "values/Exception.h"

using namespace ovalon;
namespace fs = std::filesystem;

namespace {

using ovalon::testing::PressOnDisplay;
using ovalon::testing::TempDir;
using ovalon::testing::TypeOnDisplay;
using ovalon::testing::WaitFor;

const char* const EmptyPathMessage =
    "The project file is empty! Open the property form of Screen Saver to set an Ovalon Studio projet file.";
const char* const MissingFileMessage =
    "The secified project file is not exists! Open the property form of Screen Saver to set an Ovalon Studio "
    "projet file.";

class SaverProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", Folder.Path.c_str(), 1);
        ::setenv("OVALON_REGISTRY_FILE", (Folder.Path + "/registry.ini").c_str(), 1);
        ::setenv("OVALON_SYSTEM_DIR", (Folder.Path + "/").c_str(), 1);
        ProjectPath = Folder.Path + "/show.ovp";
        std::ofstream(ProjectPath) << "[Project]\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\nItem0=Hello\n"
                                      "[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    }

    static void StorePath(const std::string& path) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SaverSettingsKey, true));
        registry.WriteString(SaverProjectFileValue, path);
    }
    static std::optional<std::string> StoredPath() {
        TRegistry registry;
        if (!registry.OpenKey(SaverSettingsKey, false)) return std::nullopt;
        return registry.ReadString(SaverProjectFileValue);
    }

    // Runs the action on the next modal dialog that opens (once), while the caller blocks in it.
    static void OnNextModal(std::function<void(QWidget*)> action) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, action] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                poll->stop();
                poll->deleteLater();
                action(modal);
            }
        });
        poll->start(10);
    }

    std::unique_ptr<TPlayFrm> MakePlayForm(TPropertyFrm& properties, const std::vector<std::string>& args) {
        return std::make_unique<TPlayFrm>(&properties, [&](TPlayFrm& form, TScreenSaver& saver) {
            saver.SetArguments(args);
            form.TerminateApplication = [this] { ++Terminations; };
            saver.OnCloseQuery = [this](QObject*, bool& canClose) {
                ++CloseAttempts;
                canClose = AllowClose;
            };
        });
    }

    static bool HasDisplay() { return QGuiApplication::platformName() == "xcb"; }

    TempDir Folder;
    std::string ProjectPath;
    int Terminations = 0;
    int CloseAttempts = 0;
    bool AllowClose = true;
};

TEST_F(SaverProgramTest, SettingsDialogStoresABrowsedPathOnOkOnly) {
    {
        TPropertyFrm dialog;
        // The file dialog is made when first browsed for, not for every start of the saver.
        EXPECT_EQ(dialog.findChild<QFileDialog*>(), nullptr);
        EXPECT_EQ(dialog.windowTitle(), "Ovalon Saver ");
        EXPECT_EQ(dialog.ProjectFileEdit->text(), "");
        EXPECT_FALSE(dialog.OkAction->isEnabled());
        EXPECT_FALSE(dialog.OkButton->isEnabled());
        dialog.ProjectFileEdit->setText("  ");
        EXPECT_TRUE(dialog.OkButton->isEnabled());   // blanks count as a path
        dialog.ProjectFileEdit->clear();

        QFileDialog* openDialog = dialog.OpenDialog();
        openDialog->setOption(QFileDialog::DontUseNativeDialog);
        OnNextModal([&](QWidget* modal) {
            EXPECT_EQ(modal, openDialog);
            EXPECT_EQ(openDialog->windowTitle(), "Open project...");
            // Choose the file every 20 ms until the dialog reports it as chosen, then close the dialog as
            // accepted; give up after 10 s (the test then fails instead of hanging).
            auto* retry = new QTimer(openDialog);
            auto attempts = std::make_shared<int>(0);
            const QString wanted = QString::fromStdString(ProjectPath);
            QObject::connect(retry, &QTimer::timeout, openDialog, [openDialog, retry, attempts, wanted] {
                QDialog* box = openDialog;
                // Typed into the dialog's name field, as a user would (selectFile leaves a focused field alone).
                if (auto* name = openDialog->findChild<QLineEdit*>("fileNameEdit"))
                    name->setText(wanted);
                else
                    openDialog->selectFile(wanted);
                const QStringList chosen = openDialog->selectedFiles();
                if (!chosen.isEmpty() && QFileInfo(chosen.front()).absoluteFilePath() == wanted) {
                    retry->stop();
                    box->done(QDialog::Accepted);
                } else if (++*attempts > 500) {
                    retry->stop();
                    box->done(QDialog::Rejected);
                }
            });
            retry->start(20);
        });
        dialog.Button1->click();
        EXPECT_EQ(dialog.ProjectFileEdit->text().toStdString(), ProjectPath);

        OnNextModal([&](QWidget*) {
            if (dialog.OkButton->isEnabled())
                dialog.OkButton->click();
            else
                dialog.CancelButton->click();   // no path: fail below rather than wait for ever
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(StoredPath(), ProjectPath);
    }
    {   // Restored on creation; Cancel after editing keeps the stored path.
        TPropertyFrm dialog;
        EXPECT_EQ(dialog.ProjectFileEdit->text().toStdString(), ProjectPath);
        dialog.ProjectFileEdit->setText("/elsewhere.ovp");
        OnNextModal([&](QWidget*) { dialog.CancelButton->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
        EXPECT_EQ(StoredPath(), ProjectPath);
    }
}

// Browse used again with names typed and Enter pressed on the display: no list of the name's completer
// stays over Ok and Cancel, and the keyboard comes back to the settings dialog (Esc then cancels it).
TEST_F(SaverProgramTest, BrowseUsedAgainLeavesNoPopUpAndGivesTheKeyboardBack) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    TDialogKeyboard keyboard;   // as the program's application object installs it
    qApp->installEventFilter(&keyboard);
    for (const char* name : {"alpha.ovp", "alps.ovp", "alpine.ovp"}) std::ofstream(Folder.File(name)) << "[Project]\n";
    TPropertyFrm properties;
    QFileDialog* browse = properties.OpenDialog();
    browse->setOption(QFileDialog::DontUseNativeDialog);
    browse->setDirectory(QString::fromStdString(Folder.Path));
    properties.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&properties));
    properties.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&properties));

    for (const char* typed : {"alps", "alpine", "alpha"}) {
        SCOPED_TRACE(typed);
        QTimer::singleShot(0, browse, [&] {
            if (!WaitFor([&] { return QApplication::activeWindow() == browse; }, 5000)) return browse->reject();
            EXPECT_TRUE(PressOnDisplay(QStringLiteral("ctrl+a")));
            EXPECT_TRUE(TypeOnDisplay(QString::fromLatin1(typed)));
            auto* field = browse->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(field && WaitFor([&] { return field->text() == QLatin1String(typed); }, 5000));
            EXPECT_TRUE(PressOnDisplay(QStringLiteral("Return")));
            if (!WaitFor([&] { return !browse->isVisible(); }, 5000)) browse->reject();
        });
        properties.Button1->click();
        EXPECT_EQ(properties.ProjectFileEdit->text().toStdString(), Folder.File(std::string(typed) + ".ovp"));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &properties; }, 5000));
    }
    EXPECT_TRUE(PressOnDisplay(QStringLiteral("Escape")));
    EXPECT_TRUE(WaitFor([&] { return !properties.isVisible(); }, 5000));
    qApp->removeEventFilter(&keyboard);
}

TEST_F(SaverProgramTest, TheSettingsDialogTakesTheKeyboardItsPathIsTypedAndEnterStoresIt) {
    // Keys typed on the display, on a server without a window manager: nothing is clicked first.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    TDialogKeyboard keyboard;   // as the program's application object installs it
    qApp->installEventFilter(&keyboard);
    const std::string typed = Folder.File("typed.ovp");
    TPropertyFrm properties;
    OnNextModal([&](QWidget*) {
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &properties; }, 5000));
        EXPECT_TRUE(TypeOnDisplay(QString::fromStdString(typed)));
        EXPECT_TRUE(WaitFor([&] { return properties.ProjectFileEdit->text().toStdString() == typed; }, 5000))
            << properties.ProjectFileEdit->text().toStdString();
        EXPECT_TRUE(PressOnDisplay(QStringLiteral("Return")));
        if (!WaitFor([&] { return !properties.isVisible(); }, 5000)) properties.reject();
    });
    auto form = MakePlayForm(properties, {"/c"});
    EXPECT_EQ(StoredPath(), typed);
    qApp->removeEventFilter(&keyboard);
}

TEST_F(SaverProgramTest, SettingsModeShowsTheDialogThenTriesToCloseAndEnds) {
    TPropertyFrm properties;
    bool dialogShown = false;
    OnNextModal([&](QWidget* modal) {
        dialogShown = modal == &properties;
        properties.CancelButton->click();
    });
    auto form = MakePlayForm(properties, {"/c"});
    EXPECT_TRUE(dialogShown);
    EXPECT_FALSE(form->ShowMainForm);
    EXPECT_EQ(CloseAttempts, 1);
    EXPECT_EQ(Terminations, 1);
    EXPECT_EQ(form->Project(), nullptr);
}

TEST_F(SaverProgramTest, FullScreenWithoutAPlayableFileFailsAndReleasesTheLock) {
    const struct {
        const char* Name;
        std::optional<std::string> Stored;
        const char* Message;
    } cases[] = {
        {"no stored path", std::nullopt, EmptyPathMessage},
        {"empty stored path", "", EmptyPathMessage},
        {"deleted file", "/nonexistent/show.ovp", MissingFileMessage},
        {"a folder", "/", MissingFileMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegistry().DeleteKey(SaverSettingsKey);
        if (c.Stored) StorePath(*c.Stored);
        TPropertyFrm properties;
        try {
            auto form = MakePlayForm(properties, {"/s"});
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);   // the cursor was never hidden
        TInstanceLock next(ScreenSaverMutexName);
        EXPECT_TRUE(next.TryAcquire());
    }
}

TEST_F(SaverProgramTest, PreviewLoadsNothing) {
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/p", "0"});
    EXPECT_EQ(form->Project(), nullptr);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(SaverProgramTest, FullScreenPlaysTheStoredProjectUntilACloseAttemptSucceeds) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Play(), nullptr);
    EXPECT_EQ(form->Play()->GetState(), psPlaying);
    EXPECT_EQ(form->Project()->Items.Count(), 1);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The form covers its whole screen, also on a server without a window manager.
    WaitFor([&] { return form->geometry() == form->screen()->geometry(); });
    EXPECT_EQ(form->geometry(), form->screen()->geometry());
    ASSERT_NE(form->Project()->SceneViewer(), nullptr);
    WaitFor([&] { return form->Project()->SceneViewer()->FramesDrawn() > 0; });
    EXPECT_GT(form->Project()->SceneViewer()->FramesDrawn(), 0u);

    // Requests that are not a successful attempt leave the show running: a vetoed system close,
    // the close button, and Esc with a refused password.
    AllowClose = false;
    EXPECT_FALSE(form->close());
    EXPECT_EQ(CloseAttempts, 1);
    form->CloseButton->click();
    EXPECT_EQ(CloseAttempts, 2);
    AllowClose = true;
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", true));
        registry.WriteInteger("ScreenSaveUsePassword", 1);
    }
    ::setenv("OVALON_SYSTEM_DIR", SCREENSAVER_TEST_MODULES "/no/", 1);
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(CloseAttempts, 3);   // Esc runs one attempt, not one per route
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Play()->GetState(), psPlaying);

    // A key while no password is asked: the form hides and the player stops.
    ::setenv("OVALON_SYSTEM_DIR", (Folder.Path + "/").c_str(), 1);
    QTest::keyClick(form->windowHandle(), Qt::Key_A);
    EXPECT_EQ(CloseAttempts, 4);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Play()->GetState(), psStopped);
}

TEST_F(SaverProgramTest, ARealClickOnTheCloseButtonOverTheShowMakesACloseAttempt) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    StorePath(ProjectPath);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint button = screen.topLeft() + PlayCloseButtonGeometry(screen.width()).center();
    // The pointer rests on the button before the show starts, so that the click does not move it (a move
    // makes a close attempt of its own).
    QCursor::setPos(button);
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == button; }));
    TPropertyFrm properties;
    AllowClose = false;
    auto form = MakePlayForm(properties, {"/s"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(WaitFor([&] { return form->geometry() == screen; }));
    ASSERT_TRUE(WaitFor([&] { return form->Project()->SceneViewer()->FramesDrawn() > 2; }));
    ASSERT_TRUE(form->CloseButton->geometry().contains(form->mapFromGlobal(button)));
    ASSERT_TRUE(ovalon::testing::ClickOnDisplay(button.x(), button.y()));
    EXPECT_TRUE(WaitFor([&] { return CloseAttempts == 1; }, 5000));
    EXPECT_EQ(form->Play()->GetState(), psPlaying);
}

TEST_F(SaverProgramTest, AMouseMoveWhileAFeedDownloadsEndsTheShowAtOnce) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    ovalon::test::TTestHttpServer server;
    ovalon::test::THttpResponse silent;
    silent.Silent = true;   // accepts, reads the request and never answers
    server.Route("/feed", silent);
    server.Serve("/after", "answered");
    const std::string project = Folder.Path + "/feed.ovp";
    std::ofstream(project) << "[Project]\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\nItem0=News\n"
                              "[News]\nItemType=0\nItemRepeat=1\nUrl="
                           << server.Url("/feed") << "\n";
    StorePath(project);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Play(), nullptr);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // While the item waits for its document the program goes on handling events (this wait runs the
    // event loop, and the player's ticks with it).
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount("/feed") == 1; }));
    EXPECT_EQ(form->Play()->GetState(), psPlaying);

    // The mouse moves; the saver's cursor poll sees it at its next tick (run here at once).
    const QPoint target = QCursor::pos() + QPoint(40, 30);
    QCursor::setPos(target);
    ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == target; }));
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_NE(form->Saver()->CursorTimer(), nullptr);
    form->Saver()->CursorTimerTick(form->Saver()->CursorTimer());
    WaitFor([&] { return !form->isVisible(); }, 2000);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Play()->GetState(), psStopped);
    form.reset();   // what the program's end does: the player goes and the download is abandoned
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(CloseAttempts, 1);
    // Well inside the download's own limit of 30 s: the close did not wait for the silent server.
    EXPECT_LT(took, std::chrono::milliseconds(ovalon::testing::WaitDeadlineMs));
    // The test server takes one connection at a time: it answers another only once the silent one is closed.
    ovalon::THttpClient http;
    http.Options().TotalTimeout = std::chrono::milliseconds(5000);
    EXPECT_EQ(http.Get(server.Url("/after")), "answered");
}

TEST_F(SaverProgramTest, AProjectScreenModeThatTheDisplayLacksStillCoversTheDisplay) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    // A size that no display lists: the player takes a larger mode.
    std::ofstream(ProjectPath) << "[Project]\nScreenWidth=797\nScreenHeight=593\nScreenDepth=0\nItem0=Hello\n"
                                  "[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Play(), nullptr);
    ASSERT_TRUE(form->Play()->ScreenModeChanged());
    const TDisplayMode shown = form->Play()->DisplayModes().Current();
    EXPECT_GT(shown.Width * shown.Height, 797 * 593);
    EXPECT_EQ(form->geometry(), QRect(0, 0, shown.Width, shown.Height));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    EXPECT_TRUE(form->Saver()->TryClose());   // the form hides and the display comes back
    EXPECT_FALSE(form->Play()->ScreenModeChanged());
}

TEST_F(SaverProgramTest, CloseButtonStretchesOnAWiderFormAndKeepsItsSizeOnANarrowerOne) {
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/p", "0"});
    const struct {
        QSize Form;
        QRect Button;
    } rows[] = {
        {{800, 600}, {762, 8, 27, 25}},   // the mode a new project plays in
        {{862, 466}, {824, 8, 27, 25}},   // as designed
        {{1000, 600}, {824, 8, 1000 - 11 - 824, 25}},
        {{1280, 1024}, {824, 8, 445, 25}},
    };
    form->show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Form.width());
        form->resize(row.Form);
        EXPECT_TRUE(WaitFor([&] { return form->size() == row.Form; }));
        EXPECT_EQ(form->CloseButton->geometry(), row.Button);
        // On top, where a click reaches it.
        EXPECT_EQ(form->childAt(row.Button.center()), form->CloseButton);
    }
}

// The number of child windows of a window on the X server (-1 when it cannot be asked).
int ChildWindows(xcb_connection_t* x, xcb_window_t window) {
    auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr);
    if (!tree) return -1;
    const int children = xcb_query_tree_children_length(tree);
    std::free(tree);
    return children;
}

TEST_F(SaverProgramTest, TheProgramEndsByItselfAfterPasswordChangeAndWhenThePreviewWindowGoes) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    StorePath(ProjectPath);
    {
        QProcess saver;
        saver.start(QString::fromUtf8(OVALON_SAVER_PROGRAM), {"/a", "1234"});
        ASSERT_TRUE(saver.waitForFinished(10000));
        EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(saver.exitCode(), 0);
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t host = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, host, screen->root, 0, 0, 160, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(x, host);
    xcb_flush(x);
    QProcess saver;
    saver.start(QString::fromUtf8(OVALON_SAVER_PROGRAM), {"/p", QString::number(host)});
    ASSERT_TRUE(saver.waitForStarted(5000));
    WaitFor([&] { return ChildWindows(x, host) > 0 || saver.state() == QProcess::NotRunning; });
    EXPECT_EQ(ChildWindows(x, host), 1);   // the preview form, placed into the window
    EXPECT_FALSE(saver.waitForFinished(1500));   // previews while its window is there
    xcb_destroy_window(x, host);
    xcb_flush(x);
    EXPECT_TRUE(saver.waitForFinished(5000));
    EXPECT_EQ(saver.exitCode(), 0);
    if (saver.state() != QProcess::NotRunning) {
        saver.kill();
        saver.waitForFinished(5000);
    }
    xcb_disconnect(x);
}

// The viewable top-level windows on the X server: those that cover its whole first screen, and the others.
struct TopLevelWindows {
    int Covering = -1;
    int Other = -1;
};
TopLevelWindows ViewableTopLevelWindows() {
    TopLevelWindows found;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return found;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    if (auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, screen->root), nullptr)) {
        found = {0, 0};
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
            auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                if (geometry->x == 0 && geometry->y == 0 && geometry->width == screen->width_in_pixels &&
                    geometry->height == screen->height_in_pixels)
                    ++found.Covering;
                else
                    ++found.Other;
            }
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
    }
    xcb_disconnect(x);
    return found;
}

int ScreenCoveringWindows() {
    return ViewableTopLevelWindows().Covering;
}

TEST_F(SaverProgramTest, AnItemFailingDuringTheShowIsShownAndTheStoppedShowStaysUntilClosed) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    const std::string project = Folder.Path + "/failing.ovp";
    std::ofstream(project) << "[Project]\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\nItem0=Sky\n"
                              "[Sky]\nItemType=5\nTexturePictureFileName="
                           << Folder.Path << "/missing.jpg\nBackground=1\n";
    StorePath(project);
    ASSERT_EQ(ScreenCoveringWindows(), 0);
    QProcess saver;
    saver.start(QString::fromUtf8(OVALON_SAVER_PROGRAM), {"/s"});
    ASSERT_TRUE(saver.waitForStarted(5000));
    // The error box waits for the user over the play form, which stays open: the program has not ended.
    WaitFor([&] {
        const TopLevelWindows shown = ViewableTopLevelWindows();
        return (shown.Covering == 1 && shown.Other > 0) || saver.state() == QProcess::NotRunning;
    });
    EXPECT_NE(saver.state(), QProcess::NotRunning);
    EXPECT_GT(ViewableTopLevelWindows().Other, 0);   // the error box
    EXPECT_FALSE(saver.waitForFinished(500));
    EXPECT_EQ(ScreenCoveringWindows(), 1);
    saver.kill();
    saver.waitForFinished(5000);
}

// The calls counted by one of the stand-in password modules, opened by the test as well so that its
// counter outlives the component's release of it.
class CountingModule {
public:
    explicit CountingModule(const std::string& folder)
        : Folder(std::string(SCREENSAVER_TEST_MODULES) + "/" + folder + "/") {
        Handle = ::dlopen((Folder + PasswordModuleName).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) throw std::runtime_error(::dlerror());
    }
    ~CountingModule() { ::dlclose(Handle); }
    int Calls() const { return reinterpret_cast<int (*)()>(::dlsym(Handle, "TestModuleCalls"))(); }
    std::string Folder;

private:
    void* Handle = nullptr;
};

void AskForThePassword() {
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", true));
    registry.WriteInteger("ScreenSaveUsePassword", 1);
}

TEST_F(SaverProgramTest, APasswordCancelledWithTheMouseDoesNotComeBack) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    // The module moves the cursor (to its Cancel button) and answers "no".
    CountingModule cancel("cancelmove");
    AskForThePassword();
    ::setenv("OVALON_SYSTEM_DIR", cancel.Folder.c_str(), 1);
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTimer* poll = form->Saver()->CursorTimer();
    ASSERT_NE(poll, nullptr);
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, [&ticks] { ++ticks; });
    const auto twoMoreTicks = [&] {
        const int until = ticks + 2;
        EXPECT_TRUE(WaitFor([&] { return ticks >= until; }));
    };
    const int before = cancel.Calls();

    // Started by a key, and by a cursor move that the poll notices: either way the poll goes on from
    // where the cursor stood after Cancel, so the dialog does not open again by itself.
    QTest::keyClick(form->windowHandle(), Qt::Key_A);
    EXPECT_EQ(cancel.Calls() - before, 1);
    twoMoreTicks();
    EXPECT_EQ(cancel.Calls() - before, 1);

    QCursor::setPos(QCursor::pos() + QPoint(-20, -10));
    EXPECT_TRUE(WaitFor([&] { return cancel.Calls() - before == 2; }));
    twoMoreTicks();
    EXPECT_EQ(cancel.Calls() - before, 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(CloseAttempts, 2);
}

TEST_F(SaverProgramTest, AWrongPasswordIsSaidWhileTheShowGoesOn) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    // The shipped module on a PAM service of the test's own that refuses after a 1.5 s fail delay.
    std::ofstream(Folder.Path + "/ovalon-saver-test")
        << "auth required pam_faildelay.so delay=1500000\nauth required pam_deny.so\n";
    ::setenv("OVALON_PAM_CONFDIR", Folder.Path.c_str(), 1);
    ::setenv("OVALON_PAM_SERVICE", "ovalon-saver-test", 1);
    ::setenv("OVALON_SYSTEM_DIR", PASSWORD_MODULE_DIR "/", 1);
    AskForThePassword();
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TGLSceneViewer* viewer = form->Project()->SceneViewer();
    ASSERT_TRUE(WaitFor([&] { return viewer->FramesDrawn() > 0; }));

    // Types a password and confirms it, then notes how far the show has drawn when the refusal is said.
    std::optional<std::uint64_t> confirmedAt, saidAt;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->objectName() == "WrongPasswordBox") {
            saidAt = viewer->FramesDrawn();
            box->button(QMessageBox::Ok)->click();
        } else if (QWidget* edit = modal ? modal->findChild<QWidget*>("PasswordEdit") : nullptr;
                   edit && !confirmedAt) {
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
            QApplication::sendEvent(edit, &typed);
            confirmedAt = viewer->FramesDrawn();
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    driver.start(10);
    QTest::keyClick(form->windowHandle(), Qt::Key_A);   // returns when the attempt has failed
    driver.stop();
    ASSERT_TRUE(confirmedAt && saidAt);
    EXPECT_GE(*saidAt, *confirmedAt + 5);   // drawn on while PAM waited
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Play()->GetState(), psPlaying);
    EXPECT_EQ(CloseAttempts, 1);
}

// Without a window manager a key goes to the window under the pointer: the 3D view's own window or the
// close button's, not the form's. Typed on the display, keys run the close attempt from either.
TEST_F(SaverProgramTest, KeysTypedOnTheDisplayRunTheCloseAttemptWhicheverWindowHasThem) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    TGLSceneViewer* viewer = form->Project()->SceneViewer();
    ASSERT_TRUE(WaitFor([&] { return viewer->FramesDrawn() > 0; }));
    ASSERT_NE(form->Saver()->CursorTimer(), nullptr);
    form->Saver()->CursorTimer()->stop();   // the test moves the pointer; only keys are counted here
    AllowClose = false;
    const struct {
        const char* Name;
        QWidget* Under;
    } places[] = {{"over the 3D view", viewer}, {"over the close button", form->CloseButton}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.Name);
        const QPoint at = place.Under->mapToGlobal(place.Under->rect().center());
        QCursor::setPos(at);
        ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == at; }));
        for (const char* key : {"a", "x", "space", "Return", "Escape"}) {
            SCOPED_TRACE(key);
            const int before = CloseAttempts;
            EXPECT_TRUE(PressOnDisplay(QString::fromLatin1(key)));
            EXPECT_TRUE(WaitFor([&] { return CloseAttempts > before; }));
        }
    }
    // With the close allowed, a key ends the show.
    AllowClose = true;
    EXPECT_TRUE(PressOnDisplay(QStringLiteral("q")));
    EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
    EXPECT_EQ(form->Play()->GetState(), psStopped);
}

TEST_F(SaverProgramTest, OnlyKeysThatTypeACharacterClose) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    AllowClose = false;
    // Key and text as the X server's keyboard gives them to Qt (NumLock off for the keypad keys).
    const struct {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
        int Attempts;
    } keys[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"), 0},
        {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier, QString(), 0},
        {"keypad Home", Qt::Key_Home, Qt::KeypadModifier, QString(), 0},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), 0},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), 1},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), 1},
        {"Enter", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 1},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"), 1},
        {"keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, QStringLiteral("*"), 1},
        {"e acute", Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("\u00e9"), 1},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Name);
        CloseAttempts = 0;
        QKeyEvent press(QEvent::KeyPress, k.Key, k.Modifiers, k.Text);
        QApplication::sendEvent(form->windowHandle(), &press);
        EXPECT_EQ(CloseAttempts, k.Attempts);
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(SaverProgramTest, AStoreThatFailsIsShownAndTheDialogStays) {
    // The registry file's folder is a plain file: nothing can be written under it.
    std::ofstream(Folder.Path + "/plain") << "not a folder";
    ::setenv("OVALON_REGISTRY_FILE", (Folder.Path + "/plain/registry.ini").c_str(), 1);
    std::vector<std::string> shown;
    const TErrorBoxHandler previous =
        SetErrorBoxHandler([&](const std::exception& e) { shown.push_back(e.what()); });
    TPropertyFrm dialog;
    dialog.ProjectFileEdit->setText(QString::fromStdString(ProjectPath));
    bool stayed = false;
    OnNextModal([&](QWidget*) {
        dialog.OkButton->click();
        stayed = dialog.isVisible();
        dialog.CancelButton->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    WaitFor([&] { return !shown.empty(); });   // shown once the click's event has returned
    SetErrorBoxHandler(previous);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(shown,
              std::vector<std::string>{"Failed to set data for 'ProjectFileEdit.Text'. Unable to write to " +
                                       Folder.Path + "/plain/registry.ini. Not a directory"});
}

TEST_F(SaverProgramTest, OkReplacesTheStoredPathInOneWrite) {
    StorePath("/old/show.ovp");
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(SaverSettingsKey, false));
        registry.WriteString("Stale", "x");   // the key holds the store's value alone afterwards
    }
    // Every replacement of the hive file is a rename of a new temporary file onto it: count them. (The
    // temporary's own event keeps the kernel from merging the renames' identical arrivals into one.)
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, Folder.Path.c_str(), IN_MOVED_FROM | IN_MOVED_TO), 0);
    TPropertyFrm dialog;
    dialog.ProjectFileEdit->setText(QString::fromStdString(ProjectPath));
    OnNextModal([&](QWidget*) { dialog.OkButton->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    int replaced = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_MOVED_TO) && event->len && std::string(event->name) == "registry.ini")
                ++replaced;
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(StoredPath(), ProjectPath);
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(SaverSettingsKey, false));
    EXPECT_EQ(registry.ValueNames(), std::vector<std::string>{SaverProjectFileValue});
}

TEST_F(SaverProgramTest, AStoredPathInWindowsBytesIsOpenedAsThoseBytes) {
    const std::string path = Folder.Path + "/caf\xE9.ovp";   // "café.ovp" in Windows-1252
    fs::copy_file(ProjectPath, path);
    StorePath(path);
    {   // Shown decoded; Ok without a change stores the very bytes again.
        TPropertyFrm dialog;
        EXPECT_EQ(dialog.ProjectFileEdit->text(),
                  QString::fromStdString(Folder.Path) + QStringLiteral("/caf\u00e9.ovp"));
        EXPECT_EQ(dialog.ProjectFile(), path);
        OnNextModal([&](QWidget*) { dialog.OkButton->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(StoredPath(), path);
    }
    if (!HasDisplay()) return;
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Project(), nullptr);
    EXPECT_EQ(form->Project()->Items.Count(), 1);
    EXPECT_EQ(form->Play()->GetState(), psPlaying);
}

TEST_F(SaverProgramTest, RelativeFileNamesComeFromTheCurrentFolderThenFromTheProjectsFolder) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    // The project's folder holds its picture and text file; the saver runs from another folder.
    const std::string projectFolder = Folder.Path + "/project";
    fs::create_directory(projectFolder);
    fs::copy_file(fs::path(OVALON_EXAMPLES) / "backdrop.jpg", projectFolder + "/backdrop.jpg");
    std::ofstream(projectFolder + "/lines.txt") << "beside the project\n";
    std::ofstream(projectFolder + "/show.ovp")
        << "[Project]\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\nItem0=Sky\nItem1=Lines\nItem2=Lost\n"
           "[Sky]\nItemType=5\nTexturePictureFileName=backdrop.jpg\nBackground=1\n"
           "[Lines]\nItemType=2\nItemRepeat=1\nTextFile=lines.txt\n"
           "[Lost]\nItemType=5\nTexturePictureFileName=nowhere.jpg\n";
    StorePath(projectFolder + "/show.ovp");
    TempDir elsewhere;
    const fs::path started = fs::current_path();
    struct Back {
        fs::path To;
        ~Back() { fs::current_path(To); }
    } back{started};
    fs::current_path(elsewhere.Path);

    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Play(), nullptr);
    form->Play()->Stop();   // the items are stepped here, where their failures can be caught
    auto* sky = dynamic_cast<TPictureProjectItem*>(form->Project()->Items.GetItem(0));
    auto* lines = dynamic_cast<TTextFileProjectItem*>(form->Project()->Items.GetItem(1));
    auto* lost = form->Project()->Items.GetItem(2);
    ASSERT_TRUE(sky && lines && lost);
    EXPECT_NO_THROW(sky->Step(true));
    EXPECT_FALSE(sky->Plane()->Material().Texture().Image().IsEmpty());
    lines->Start();
    ASSERT_NE(lines->Lines(), nullptr);
    EXPECT_EQ(*lines->Lines(), std::vector<std::string>{"beside the project"});
    // Neither here nor there: the failure names the file as the project does.
    try {
        lost->Step(true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Could not open file: nowhere.jpg");
    }

    // A file of that name in the current folder comes first.
    std::ofstream(elsewhere.Path + "/lines.txt") << "in the current folder\n";
    lines->Start();
    EXPECT_EQ(*lines->Lines(), std::vector<std::string>{"in the current folder"});
}

TEST_F(SaverProgramTest, EndedBySignalTheSaverRestoresTheDisplayModeAndEndsNormally) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    const QSize desktop = test::ShownOutputSize();
    ASSERT_TRUE(desktop.isValid());
    const bool added = test::AddOutputMode(1024, 768);
    struct Remove {
        bool Added;
        ~Remove() {
            if (Added) test::RemoveAddedMode();
        }
    } remove{added};
    std::ofstream(ProjectPath)
        << "[Project]\nScreenWidth=1024\nScreenHeight=768\nScreenDepth=0\nItem0=Hello\n"
           "[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    StorePath(ProjectPath);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        QProcess saver;
        saver.start(QString::fromUtf8(OVALON_SAVER_PROGRAM), {"/s"});
        ASSERT_TRUE(saver.waitForStarted(5000));
        EXPECT_TRUE(WaitFor([&] {
            return test::ShownOutputSize() == QSize(1024, 768) || saver.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(test::ShownOutputSize(), QSize(1024, 768));
        ::kill(static_cast<pid_t>(saver.processId()), signal);
        EXPECT_TRUE(saver.waitForFinished(10000));
        EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(saver.exitCode(), 0);
        EXPECT_EQ(test::ShownOutputSize(), desktop);
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished(5000);
        }
    }
}

// A project whose full-screen mode is smaller than the desktop: the switch puts a pointer that lay outside
// the new mode inside it, which is no move of the user's. A real move afterwards ends the show.
TEST_F(SaverProgramTest, APointerMovedByTheDisplayModeSwitchDoesNotEndTheShow) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    const QSize desktop = test::ShownOutputSize();
    ASSERT_TRUE(desktop.isValid());
    if (desktop.width() <= 800 || desktop.height() <= 600)
        GTEST_SKIP() << "needs a desktop larger than 800x600";
    const bool added = test::AddOutputMode(800, 600);
    struct Remove {
        bool Added;
        ~Remove() {
            if (Added) test::RemoveAddedMode();
        }
    } remove{added};
    std::ofstream(ProjectPath) << "[Project]\nScreenWidth=800\nScreenHeight=600\nScreenDepth=0\nItem0=Hello\n"
                                  "[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    StorePath(ProjectPath);
    const struct {
        const char* Name;
        QPoint Pointer;
    } starts[] = {
        {"outside the new mode", {desktop.width() - 80, desktop.height() - 24}},   // 1200,1000 on 1280x1024
        {"inside the new mode", {400, 300}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.Name);
        CloseAttempts = 0;
        QCursor::setPos(start.Pointer);
        ASSERT_TRUE(WaitFor([&] { return QCursor::pos() == start.Pointer; }));
        TPropertyFrm properties;
        auto form = MakePlayForm(properties, {"/s"});
        ASSERT_NE(form->Play(), nullptr);
        ASSERT_EQ(test::ShownOutputSize(), QSize(800, 600));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QTimer* poll = form->Saver()->CursorTimer();
        ASSERT_NE(poll, nullptr);
        int ticks = 0;
        QObject::connect(poll, &QTimer::timeout, [&ticks] { ++ticks; });
        EXPECT_TRUE(WaitFor([&] { return ticks >= 3 || !form->isVisible(); }));
        EXPECT_EQ(CloseAttempts, 0);
        EXPECT_TRUE(form->isVisible());

        // The user moves the mouse, within the mode, where the pointer can go.
        const QPoint moved = QCursor::pos() - QPoint(20, 10);
        QCursor::setPos(moved);
        EXPECT_TRUE(WaitFor([&] { return !form->isVisible(); }));
        EXPECT_EQ(CloseAttempts, 1);
        EXPECT_EQ(test::ShownOutputSize(), desktop);
    }
}

// The show stops (as an item's failure stops it) and the display goes back from the project's larger mode
// to the desktop's, which puts a pointer that lay outside the desktop's mode inside it: no move either.
TEST_F(SaverProgramTest, APointerMovedByTheReturnToTheDesktopsModeIsNoMove) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    const QSize screen = test::ShownOutputSize();
    ASSERT_TRUE(screen.isValid());
    if (screen.width() <= 800 || screen.height() <= 600)
        GTEST_SKIP() << "needs a display larger than 800x600";
    const bool added = test::AddOutputMode(800, 600);
    struct Back {
        bool Added;
        QSize Screen;
        ~Back() {
            test::ShowOutputMode(Screen.width(), Screen.height());
            if (Added) test::RemoveAddedMode();
        }
    } back{added, screen};
    ASSERT_TRUE(test::ShowOutputMode(800, 600));   // the desktop's mode
    std::ofstream(ProjectPath)
        << "[Project]\nScreenWidth=" << screen.width() << "\nScreenHeight=" << screen.height()
        << "\nScreenDepth=0\nItem0=Hello\n[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    StorePath(ProjectPath);
    TPropertyFrm properties;
    auto form = MakePlayForm(properties, {"/s"});
    ASSERT_NE(form->Play(), nullptr);
    ASSERT_EQ(test::ShownOutputSize(), screen);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QTimer* poll = form->Saver()->CursorTimer();
    ASSERT_NE(poll, nullptr);
    int ticks = 0;
    QObject::connect(poll, &QTimer::timeout, [&ticks] { ++ticks; });
    const auto threeMoreTicks = [&] {
        const int until = ticks + 3;
        EXPECT_TRUE(WaitFor([&] { return ticks >= until; }));
    };

    // The user moves the mouse outside the desktop's mode: one attempt, refused.
    AllowClose = false;
    const QPoint outside(screen.width() - 80, screen.height() - 24);
    QCursor::setPos(outside);
    ASSERT_TRUE(WaitFor([&] { return CloseAttempts == 1; }));
    form->Play()->Stop();
    ASSERT_EQ(test::ShownOutputSize(), QSize(800, 600));
    ASSERT_NE(QCursor::pos(), outside);   // the server moved the pointer into the mode
    threeMoreTicks();
    EXPECT_EQ(CloseAttempts, 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SaverProgramTest, EndedBySignalDuringTheStartUpErrorBoxTheSaverEndsNormally) {
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    // No project chosen: the full-screen start-up fails and shows why.
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        QProcess saver;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OVALON_REGISTRY_FILE", QString::fromStdString(Folder.File("empty.ini")));
        saver.setProcessEnvironment(environment);
        saver.start(QString::fromUtf8(OVALON_SAVER_PROGRAM), {"/s"});
        ASSERT_TRUE(saver.waitForStarted(5000));
        // The error box, a window of the saver's title.
        const auto boxShown = [&] {
            QProcess search;
            search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(saver.processId()),
                                     "--name", "Ovalon Saver"});
            return search.waitForFinished(5000) && search.exitCode() == 0 && !search.readAllStandardOutput().isEmpty();
        };
        ASSERT_TRUE(WaitFor([&] { return boxShown() || saver.state() == QProcess::NotRunning; }, 20000));
        ASSERT_EQ(saver.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(saver.processId()), signal);
        EXPECT_TRUE(saver.waitForFinished(10000));
        EXPECT_EQ(saver.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(saver.exitCode(), 0);
        if (saver.state() != QProcess::NotRunning) {
            saver.kill();
            saver.waitForFinished(5000);
        }
    }
}

// The 32-bit items of a window's property on the X server; empty when it has none.
std::vector<std::uint32_t> WindowProperty(xcb_connection_t* x, xcb_window_t window, const char* name) {
    std::vector<std::uint32_t> items;
    auto* atom = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return items;
    if (atom->atom != XCB_ATOM_NONE)
        if (auto* reply = xcb_get_property_reply(
                x, xcb_get_property(x, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr)) {
            if (reply->format == 32) {
                const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
                items.assign(data, data + xcb_get_property_value_length(reply) / 4);
            }
            std::free(reply);
        }
    std::free(atom);
    return items;
}

// A fixed dialog border: close button, no maximise or minimise button, and a size that cannot change, as
// the window manager is told it (the size hints and the Motif hints that window managers read).
TEST_F(SaverProgramTest, TheSettingsDialogHasAFixedBorderWithoutMaximise) {
    TPropertyFrm dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(dialog.minimumSize(), QSize(336, 393));
    EXPECT_EQ(dialog.maximumSize(), QSize(336, 393));
    if (!HasDisplay()) return;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(x), 0);
    const auto window = static_cast<xcb_window_t>(dialog.winId());
    // WM_SIZE_HINTS: flags, then x, y, width, height, then the minimum and the maximum size.
    const std::vector<std::uint32_t> size = WindowProperty(x, window, "WM_NORMAL_HINTS");
    ASSERT_GE(size.size(), 9u);
    constexpr std::uint32_t minSize = 16, maxSize = 32;
    EXPECT_EQ(size[0] & (minSize | maxSize), minSize | maxSize);
    EXPECT_EQ((std::vector<std::uint32_t>(size.begin() + 5, size.begin() + 9)),
              (std::vector<std::uint32_t>{336, 393, 336, 393}));
    // _MOTIF_WM_HINTS: flags (1 functions, 2 decorations), functions, decorations; bit 0 of either is "all
    // but the ones named", and maximise is function 16, decoration 64.
    const std::vector<std::uint32_t> motif = WindowProperty(x, window, "_MOTIF_WM_HINTS");
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[0] & 3u, 3u);
    EXPECT_EQ(motif[1] & (1u | 16u), 0u);
    EXPECT_EQ(motif[2] & (1u | 64u), 0u);
    xcb_disconnect(x);
}

TEST_F(SaverProgramTest, TheSettingsPictureFillsItsSize) {
    TPropertyFrm dialog;
    auto* picture = dialog.findChild<QLabel*>("Image1");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->geometry(), QRect(16, 8, 48, 48));
    EXPECT_EQ(picture->pixmap().deviceIndependentSize().toSize(), QSize(48, 48));
    // Drawn: the opaque part spans far more than a 16-pixel icon would.
    const QImage drawn = picture->grab().toImage();
    int left = drawn.width(), right = -1;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (drawn.pixelColor(x, y) != drawn.pixelColor(0, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left + 1, 32);
}

}   // namespace
