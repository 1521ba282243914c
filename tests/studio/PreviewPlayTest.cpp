// OvalonStudio's preview and play on the real windows under an X server (xvfb-run): the project's 3D view in
// the preview frame and in the full-screen play window, read back as pixels; the enabling rules; the preview
// options; failures; the play of a project named on the command line, in-process and as the real program;
// and a project made from nothing through the property grid, saved, previewed and played by the saver's
// way of loading.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <xcb/xcb.h>

#include "GridDriver.h"
#include "StudioFixture.h"
#include "app/Application.h"
#include "items/PictureProjectItem.h"
#include "items/ProjectItemFactory.h"
#include "items/StaticTextProjectItem.h"
#include "platform/Registry.h"
#include "platform/SettingsKey.h"
#include "player/Play.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "scene/SceneObject.h"
#include "studio/AboutFrm.h"
#include "studio/ItemPropertyFrm.h"
#include "XTestDisplay.h"
#include "studio/MainForm.h"
#include "studio/PlayFrm.h"
#include "studio/PreviewFrm.h"
#include "studio/ValueEditors.h"
#include "support/DisplayKeys.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace ovalon;

namespace {

using ovalon::testing::TempDir;
using ovalon::testing::WaitFor;

// The command line the application object reads (QCoreApplication::arguments), set per test.
int Argc = 1;
// Slot 0 is the program name, set in main; the others point into the strings kept by
// SetCommandLine, followed by a null. With four slots, a call can pass at most two arguments.
char* Argv[4] = {};
// Rebuilds the shared command line from slot 1 and resets Argc, leaving slot 0 as main set it. For
// example, {"a.ovp", "x"} gives Argc 3, Argv[1] "a.ovp", Argv[2] "x" and Argv[3] null. The
// application object was built on these same variables, so the next start-up reads what was set
// here.
void SetCommandLine(const std::vector<std::string>& arguments) {
    // The vector is static because Argv holds raw pointers into its strings. Those pointers must
    // stay valid after the call returns, until the next call replaces them.
    static std::vector<std::string> kept;
    // Assigning drops the previous test's strings, so the loop below rebuilds every pointer before
    // Argv is read again.
    kept = arguments;
    Argc = 1;
    for (std::string& argument : kept) Argv[Argc++] = argument.data();
    Argv[Argc] = nullptr;
}

// Pulls the whole file in binary through the stream buffer. A missing or unreadable file gives an
// empty string, so the callers' find() checks on it simply fail.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One text, fast, on a black background, in the display's own mode.
const char* const HelloProject =
    "[Project]\nItemStep=2\nBackgroundColor=#000000\nScreenWidth=0\nScreenHeight=0\n"
    "ScreenDepth=0\nItem0=Hello\n"
    "[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\nMaterialColor=#FFFFFF\n";

// Counts the pixels that are not close to black. Each pixel's gray level on the 0 to 255 scale
// must exceed 24, so values up to 24 still count as black. On the black-background projects the
// count rises only where the scene draws something, and the tests use more than 50 as "the text is
// in view".
int NonBlackPixels(const QImage& image) {
    int count = 0;
    // The image is converted first so that pixel() returns plain RGB values, whatever the grabbed
    // format is.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) > 24) ++count;
    return count;
}

// Builds the studio the way the program entry does and records every save prompt and every Closed
// signal. Each test begins and ends with an empty command line, so one test's arguments cannot
// reach the next test's start-up.
class PreviewPlayTest : public ovalon::testing::TStudioFixture {
protected:
    // The command line is cleared after the base set-up, so a test that wants arguments sets them
    // itself before calling Start.
    void SetUp() override {
        TStudioFixture::SetUp();
        SetCommandLine({});
    }
    // The command line is cleared after the base tear-down, so no kept argument outlives the form
    // that read it.
    void TearDown() override {
        TStudioFixture::TearDown();
        SetCommandLine({});
    }

    // Start-up as the program entry runs it: the main window shows unless start-up said otherwise.
    TMainForm& Start() {
        // Create builds Form. The prompt and the Closed hook are attached before the window shows,
        // so nothing during start-up escapes the counts.
        Create();
        // A save prompt is recorded and answered No instead of opening a modal box that would
        // block the test. A test that expects Prompts to be empty proves that nothing asked.
        Form->AskSaveProject = [this](const QString& text) {
            Prompts.push_back(text);
            return QMessageBox::No;
        };
        // Counts each time the studio really closes. Exit should count once, while Esc in a play
        // started from the studio should count zero.
        QObject::connect(Form.get(), &TMainForm::Closed, [this] { ++Closes; });
        // With a project on the command line start-up clears ShowMainForm and plays, so the main
        // window stays hidden here as it does in the real program.
        if (Form->ShowMainForm) {
            Form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        }
        return *Form;
    }

    // Writes the text under the test folder, replacing any earlier file of that name. The
    // temporary stream is flushed and closed at the end of the statement, before the path is
    // returned.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = Folder.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Every project used this way is saved as show.ovp and opened after the window is up, as a
    // user's Open would do.
    TMainForm& StartWith(const std::string& project) {
        Start();
        Form->OpenProjectFile(Write("show.ovp", project));
        return *Form;
    }

    // The viewer is fetched on every call because the tests check which widget it is parented to:
    // the preview frame or the play window.
    TGLSceneViewer* Viewer() const { return Form->Project()->SceneViewer(); }

    // Waits until the view has drawn n more frames.
    bool DrawsFrames(std::uint64_t n = 3) const {
        // Counting starts from the current frame number, so frames drawn before the call do not
        // count toward n.
        const std::uint64_t from = Viewer()->FramesDrawn();
        return WaitFor([&] { return Viewer()->FramesDrawn() >= from + n; });
    }

    TStaticTextProjectItem* Hello() const {
        // The cast gives null when the first item is not a static text, so this is used only with
        // the Hello projects.
        return dynamic_cast<TStaticTextProjectItem*>(Form->Project()->Items.GetItem(0));
    }

    // The x of the newest moving text of the first item, once one moves.
    float TextX() const {
        // Objects() is null before the item starts and empty before its first text exists. Both
        // cases read as 0, which the tests use to wait for the first movement.
        const auto* objects = Hello()->Objects();
        // back() is the newest text, the one that is moving at the moment.
        return objects && !objects->empty() ? objects->back()->Position().X() : 0.0f;
    }

    // Holds the text of each save prompt, in order.
    std::vector<QString> Prompts;
    int Closes = 0;
};

// Preview puts the preview frame in the main area and parents both the player and the view to it.
// Stop brings the about frame back.
TEST_F(PreviewPlayTest, PreviewDrawsInThePreviewFrameAndStopBringsTheAboutFrameBack) {
    TMainForm& form = StartWith(HelloProject);
    ASSERT_TRUE(form.PreviewAction->Execute());
    EXPECT_EQ(form.MainFrame(), form.PreviewFrm());
    ASSERT_NE(form.Play(), nullptr);
    EXPECT_EQ(form.Play()->Parent(), form.PreviewFrm());
    EXPECT_EQ(form.Play()->GetState(), psPlaying);
    EXPECT_EQ(Viewer()->parentWidget(), form.PreviewFrm());
    EXPECT_EQ(Viewer()->PopupMenu(), nullptr);   // the preview has no context menu
    ASSERT_TRUE(DrawsFrames());
    // The size is compared only after frames are drawn, once the view has been laid out in the
    // frame.
    EXPECT_EQ(Viewer()->size(), form.PreviewFrm()->size());
    // The text comes into view: the frame is no longer all black.
    ASSERT_TRUE(WaitFor([&] { return NonBlackPixels(Viewer()->grabFramebuffer()) > 50; }));
    // Errors is filled by the fixture with every message the studio reports, so an empty list
    // means nothing failed along the way.
    EXPECT_TRUE(Errors.empty());

    ASSERT_TRUE(form.StopAction->Execute());
    EXPECT_EQ(form.Play()->GetState(), psStopped);
    EXPECT_EQ(form.MainFrame(), form.AboutFrm());
    EXPECT_TRUE(form.AboutFrm()->isVisible());
    EXPECT_FALSE(form.PreviewFrm()->isVisible());
}

// Pause must freeze the texts where they stand, and Preview must then resume the same player. Stop
// followed by Preview must build a new player that starts from the first item.
TEST_F(PreviewPlayTest, PauseThenPreviewGoesOnWhereTheTextsStoodAndStopThenPreviewStartsAnew) {
    TMainForm& form = StartWith(HelloProject);
    ASSERT_TRUE(form.PreviewAction->Execute());
    ASSERT_TRUE(WaitFor([&] { return TextX() != 0.0f; }));
    ASSERT_TRUE(form.PauseAction->Execute());
    // A QPointer becomes null when its object is deleted, which is how the test later sees that
    // the stopped player went away.
    const QPointer<TPlay> paused = form.Play();
    EXPECT_EQ(paused->GetState(), psPaused);
    const float stood = TextX();
    const std::size_t texts = Hello()->Objects()->size();
    // Time passes while paused; the texts stay.
    QElapsedTimer pause;
    pause.start();
    // WaitFor returns false when its condition never held within the 500 ms limit. The elapsed
    // check confirms that the test really waited that long.
    EXPECT_FALSE(WaitFor([&] { return TextX() != stood; }, 500));
    EXPECT_GE(pause.elapsed(), 500);

    // Resumed on the same player, measured from the resume: the text moves on by a small step, not by the
    // whole pause (ItemStep 2 is 20 units a second).
    ASSERT_TRUE(form.PreviewAction->Execute());
    EXPECT_EQ(form.Play(), paused.data());
    EXPECT_EQ(form.Play()->GetState(), psPlaying);
    EXPECT_EQ(Hello()->Objects()->size(), texts);
    ASSERT_TRUE(WaitFor([&] { return TextX() != stood; }));
    // At 20 units a second, the 500 ms pause alone would be about 10 units. A move under 5
    // therefore shows that time was measured from the resume and not from the pause.
    EXPECT_LT(std::abs(TextX() - stood), 5.0f);

    // Stop, then Preview: the stopped player goes with the texts it moved, a new one starts the sequence.
    ASSERT_TRUE(form.StopAction->Execute());
    ASSERT_TRUE(form.PreviewAction->Execute());
    // The new Preview deleted the stopped player, so the pointer kept from the pause is now null.
    EXPECT_TRUE(paused.isNull());
    ASSERT_NE(form.Play(), nullptr);
    // A fresh player holds no active items, and the item has been reset: it is not started and has
    // no texts.
    EXPECT_TRUE(form.Play()->ActiveItems().IsEmpty());
    EXPECT_FALSE(Hello()->Started);
    EXPECT_EQ(Hello()->Objects(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return TextX() != 0.0f; }));
    // Only one text exists once the sequence restarts, so none of the texts from the old run are
    // left.
    EXPECT_EQ(Hello()->Objects()->size(), 1u);
    EXPECT_EQ(form.Play()->ActiveItems().GetItem(0), Hello());
}

// Two rounds show that the view can go from the preview frame to the play window and back more
// than once.
TEST_F(PreviewPlayTest, PlayCoversTheScreenEscBringsTheAboutFrameBackAndTheViewMovesBackAndForth) {
    TMainForm& form = StartWith(HelloProject);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(form.PreviewAction->Execute());
        EXPECT_EQ(Viewer()->parentWidget(), form.PreviewFrm());
        ASSERT_TRUE(WaitFor([&] { return NonBlackPixels(Viewer()->grabFramebuffer()) > 50; }));
        ASSERT_TRUE(form.StopAction->Execute());

        ASSERT_TRUE(form.PlayAction->Execute());
        TPlayFrm* play = form.PlayFrm();
        EXPECT_EQ(form.MainFrame(), form.AboutFrm());   // Play leaves the main area alone
        ASSERT_TRUE(QTest::qWaitForWindowExposed(play));
        EXPECT_EQ(form.Play()->Parent(), play);
        EXPECT_EQ(Viewer()->parentWidget(), play);
        EXPECT_EQ(Viewer()->PopupMenu(), form.PlayPopupMenu);
        EXPECT_EQ(play->PlayPopupMenu(), form.PlayPopupMenu);
        // Going full screen can finish after the window is exposed, so the geometry is waited for
        // before the sizes are compared.
        ASSERT_TRUE(WaitFor([&] { return play->geometry() == play->screen()->geometry(); }));
        EXPECT_EQ(Viewer()->size(), play->size());
        ASSERT_TRUE(WaitFor([&] { return NonBlackPixels(Viewer()->grabFramebuffer()) > 50; }));
        // A play hides the axes even though the preview may show them.
        EXPECT_FALSE(form.Project()->ItemsCube->ShowAxes());

        // Esc on the window (paused in the second round) presses "X": the play stops, the window hides.
        if (round == 1) {
            ASSERT_TRUE(form.PauseAction->Execute());
        }
        // Key events go to the active window, so the play window is activated and awaited before
        // Esc is sent.
        play->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(play));
        QTest::keyClick(play->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(play->isVisible());
        EXPECT_EQ(form.Play()->GetState(), psStopped);
        EXPECT_EQ(form.MainFrame(), form.AboutFrm());
        // A play started from the studio ends only the play; the studio stays open.
        EXPECT_EQ(Closes, 0);
    }
    EXPECT_TRUE(Errors.empty());
    // The menu: Play, Pause, Stop, a line, Exit, with the actions' pictures.
    const QList<QAction*> entries = form.PlayPopupMenu->actions();
    // Five entries are expected: three actions, one separator and Exit.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0], form.PlayAction);
    EXPECT_EQ(entries[1], form.PauseAction);
    EXPECT_EQ(entries[2], form.StopAction);
    EXPECT_TRUE(entries[3]->isSeparator());
    EXPECT_EQ(entries[4], form.ExitAction);
    EXPECT_FALSE(entries[0]->icon().isNull());
}

// Table-driven test: each row names a state, a way to reach it from a started form, and the
// expected enabled flag of each command in that state.
TEST_F(PreviewPlayTest, EnablingRulesAcrossPlayersAndHosts) {
    struct TRow {
        const char* State;
        std::function<void(TMainForm&)> Reach;
        bool Preview, Play, Pause, Stop, Options;
    };
    // Builds a step that executes a form action through a member pointer. An ASSERT that fails
    // inside it returns only from that lambda, so the row's checks still run and report.
    const auto run = [](TAction* TMainForm::*action) {
        return [action](TMainForm& form) { ASSERT_TRUE((form.*action)->Execute()); };
    };
    // Chains two steps so that a row can reach a paused or stopped state.
    const auto then = [](auto first, auto second) {
        return [first, second](TMainForm& form) {
            first(form);
            second(form);
        };
    };
    // "no player" is a loaded project that has not been previewed or played yet. Only the two
    // first rows start without HelloProject.
    const std::vector<TRow> rows = {
        {"no project", [](TMainForm&) {}, false, false, false, false, false},
        {"no items", [](TMainForm& form) { ASSERT_TRUE(form.NewAction->Execute()); }, false, false, false,
         false, true},
        {"no player", [](TMainForm&) {}, true, true, false, false, true},
        {"preview playing", run(&TMainForm::PreviewAction), false, false, true, true, true},
        {"preview paused", then(run(&TMainForm::PreviewAction), run(&TMainForm::PauseAction)), true, false,
         false, false, true},
        {"preview stopped", then(run(&TMainForm::PreviewAction), run(&TMainForm::StopAction)), true, true,
         false, false, true},
        {"play playing", run(&TMainForm::PlayAction), false, false, true, true, true},
        {"play paused", then(run(&TMainForm::PlayAction), run(&TMainForm::PauseAction)), false, true, false,
         false, true},
        {"play stopped", then(run(&TMainForm::PlayAction), run(&TMainForm::StopAction)), true, true, false,
         false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.State);
        // The first two rows start without opening a project; "no items" then makes a new, empty
        // one itself.
        if (std::string(row.State) == "no project" || std::string(row.State) == "no items")
            Start();
        else
            StartWith(HelloProject);
        row.Reach(*Form);
        TMainForm& form = *Form;
        // The enabled flags are set by the lists' update pass, so it is run before they are read.
        // Both lists are updated because the large buttons have their own actions.
        form.ActionList->UpdateAll();
        form.LargeActionList->UpdateAll();
        EXPECT_EQ(form.PreviewAction->isEnabled(), row.Preview);
        EXPECT_EQ(form.PreviewLargeAction->isEnabled(), row.Preview);
        EXPECT_EQ(form.PlayAction->isEnabled(), row.Play);
        EXPECT_EQ(form.PlayLargeAction->isEnabled(), row.Play);
        EXPECT_EQ(form.PauseAction->isEnabled(), row.Pause);
        EXPECT_EQ(form.StopAction->isEnabled(), row.Stop);
        EXPECT_EQ(form.StopLargeAction->isEnabled(), row.Stop);
        for (TAction* option : {form.ShowAxesAction, form.ShowDistanceCubeAction, form.ShowFPSAction})
            EXPECT_EQ(option->isEnabled(), row.Options) << option->objectName().toStdString();
        // A disabled command does not run, also when code executes it.
        if (!row.Preview) {
            // A disabled Preview must return false and leave the player as it was, whether it was
            // null or an existing player.
            TPlay* before = form.Play();
            EXPECT_FALSE(form.PreviewAction->Execute());
            EXPECT_EQ(form.Play(), before);
        }
        // Each row gets a fresh studio: the previous form is destroyed before the next Start.
        Form.reset();
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(PreviewPlayTest, OptionsChangeTheSceneAtOnceAndStayOffAfterAPlayUntilTheNextPreviewOrToggle) {
    TMainForm& form = StartWith(HelloProject);
    // ItemsCube carries both the axes and the distance cube that the options switch.
    TGLDummyCube* cube = form.Project()->ItemsCube;
    // Without a player: at once.
    ASSERT_TRUE(form.ShowDistanceCubeAction->Execute());
    EXPECT_TRUE(form.ShowDistanceCubeAction->isChecked());
    EXPECT_TRUE(cube->VisibleAtRunTime());
    EXPECT_TRUE(form.ShowDistanceCubeCheckBox->isChecked());

    // During a preview: the picture changes with the mark.
    ASSERT_TRUE(form.PreviewAction->Execute());
    ASSERT_TRUE(DrawsFrames());
    ASSERT_TRUE(
        form.PauseAction->Execute());   // the texts stand still, so only the option changes the picture
    // The pixel count with the cube shown is the baseline against which hiding it is measured.
    const int withCube = NonBlackPixels(Viewer()->grabFramebuffer());
    ASSERT_TRUE(form.ShowDistanceCubeAction->Execute());
    EXPECT_FALSE(cube->VisibleAtRunTime());
    // Hiding the cube removes its lines, so fewer pixels are lit in the paused frame.
    EXPECT_LT(NonBlackPixels(Viewer()->grabFramebuffer()), withCube);
    ASSERT_TRUE(form.ShowAxesAction->Execute());
    EXPECT_TRUE(cube->ShowAxes());
    ASSERT_TRUE(form.ShowFPSAction->Execute());
    EXPECT_TRUE(form.Project()->ShowFPS());
    EXPECT_TRUE(form.Project()->FPSLabel()->isVisible());
    // Resuming applies the marks again.
    cube->SetShowAxes(false);
    ASSERT_TRUE(form.PreviewAction->Execute());
    EXPECT_TRUE(cube->ShowAxes());
    EXPECT_FALSE(cube->VisibleAtRunTime());
    ASSERT_TRUE(form.StopAction->Execute());

    // A play shows none of the aids and keeps the marks; they stay off after it until a toggle or a preview.
    ASSERT_TRUE(form.PlayAction->Execute());
    // The marks stay checked while the play shows none of the aids.
    EXPECT_FALSE(cube->ShowAxes());
    EXPECT_FALSE(form.Project()->ShowFPS());
    EXPECT_FALSE(form.Project()->FPSLabel()->isVisible());
    EXPECT_TRUE(form.ShowAxesAction->isChecked());
    EXPECT_TRUE(form.ShowFPSAction->isChecked());
    ASSERT_TRUE(form.StopAction->Execute());
    // Stopping the play does not bring the aids back.
    EXPECT_FALSE(cube->ShowAxes());
    EXPECT_FALSE(form.Project()->ShowFPS());
    ASSERT_TRUE(form.ShowDistanceCubeAction->Execute());   // only the toggled option applies
    EXPECT_TRUE(cube->VisibleAtRunTime());
    EXPECT_FALSE(cube->ShowAxes());
    ASSERT_TRUE(form.PreviewAction->Execute());
    EXPECT_TRUE(cube->ShowAxes());
    EXPECT_TRUE(form.Project()->ShowFPS());
    EXPECT_TRUE(Errors.empty());
}

// Only a preview sets OnItemStatus, which writes each item's status into column 1 of the project
// list. Neither kind of run sets OnStep.
TEST_F(PreviewPlayTest, TheStatusColumnIsFedDuringAPreviewOnly) {
    TMainForm& form = StartWith(HelloProject);
    ASSERT_TRUE(form.PreviewAction->Execute());
    EXPECT_TRUE(static_cast<bool>(form.Play()->OnItemStatus));
    EXPECT_FALSE(static_cast<bool>(form.Play()->OnStep));
    QTreeWidgetItem* row = form.ProjectListView->topLevelItem(0);
    // Column 1 reads "Process" while the item runs, and Stop clears it to an empty string.
    ASSERT_TRUE(WaitFor([&] { return row->text(1) == "Process"; }));
    ASSERT_TRUE(form.StopAction->Execute());
    EXPECT_EQ(row->text(1), "");
    ASSERT_TRUE(form.PlayAction->Execute());
    EXPECT_FALSE(static_cast<bool>(form.Play()->OnItemStatus));
    EXPECT_FALSE(static_cast<bool>(form.Play()->OnStep));
    ASSERT_TRUE(DrawsFrames());
    // During a play the column stays empty even after several frames have been drawn.
    EXPECT_EQ(row->text(1), "");
    ASSERT_TRUE(form.StopAction->Execute());
}

// Exit from the play window's menu during a show that switched the display: the mode comes back.
TEST_F(PreviewPlayTest, ExitDuringAFullScreenPlayGivesTheDisplayModeBack) {
    // An invalid size means no RandR output, so the test is skipped. AddOutputMode reports whether
    // it added the mode, so only a mode added here is removed at the end.
    const QSize desktop = test::ShownOutputSize();
    if (!desktop.isValid()) GTEST_SKIP() << "the X server has no RandR output";
    const bool added = test::AddOutputMode(800, 600);
    {
        // An 800 by 600 project makes the play switch the display to that mode.
        TMainForm& form =
            StartWith("[Project]\nScreenWidth=800\nScreenHeight=600\nScreenDepth=0\nItem0=Hello\n"
                      "[Hello]\nItemType=1\nText=Hello\n");
        ASSERT_TRUE(form.PlayAction->Execute());
        ASSERT_TRUE(form.Play()->ScreenModeChanged());
        EXPECT_EQ(test::ShownOutputSize(), QSize(800, 600));
        // Exit both closes the studio once and puts the desktop mode back.
        ASSERT_TRUE(form.ExitAction->Execute());
        EXPECT_EQ(Closes, 1);
        EXPECT_EQ(test::ShownOutputSize(), desktop);
    }
    // The form is destroyed before the added mode is removed.
    Form.reset();
    if (added) test::RemoveAddedMode();
}

// A picture item whose texture file cannot be opened fails during a full-screen play. The test
// checks how often the player stops and how many messages appear.
TEST_F(PreviewPlayTest, AStepFailureDuringAFullScreenPlayStopsOnceAndShowsItsMessageOnce) {
    // The file is never created, so loading the item's texture fails.
    const std::string missing = Folder.File("missing.jpg");
    TMainForm& form = StartWith("[Project]\nScreenWidth=0\nScreenHeight=0\nScreenDepth=0\nItem0=Sky\n"
                                "[Sky]\nItemType=5\nTexturePictureFileName=" +
                                missing + "\n");
    ASSERT_TRUE(form.PlayAction->Execute());
    // Count the player's stops, passing each on to the studio's Stop.
    int stops = 0;
    // The studio's own handler is copied first, so the wrapper can count each stop and still pass
    // it on.
    TPlayNotifyEvent stop = form.Play()->OnStop;
    form.Play()->OnStop = [&stops, stop](TPlay* sender) {
        ++stops;
        stop(sender);
    };
    // The failure comes out of a later step, so the test waits for it rather than checking right
    // away.
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
    EXPECT_EQ(form.Play()->GetState(), psStopped);
    EXPECT_FALSE(form.PlayFrm()->isVisible());
    EXPECT_EQ(form.MainFrame(), form.AboutFrm());
    // The player's own stop, and the one that closing its window makes inside it; no more.
    EXPECT_EQ(stops, 2);
    // The test waits 300 ms with a condition that turns true only after that time, giving any
    // second message or stop a chance to show up.
    QElapsedTimer later;
    later.start();
    WaitFor([&] { return later.elapsed() > 300; });
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0],
              "Cannot be played. Error occured when Sky is played. Could not open file: " + missing);
    EXPECT_EQ(stops, 2);
    // The sync timer is no longer running, so no further step can fail again.
    EXPECT_FALSE(form.Play()->SyncTimer()->isActive());
}

// A 20000 by 20000 mode cannot be set: the play reports it, goes on playing without a visible
// window, and can still be stopped.
TEST_F(PreviewPlayTest, AnUnsupportedVideoModeShowsItsMessageAndPlaysOnUnseenUntilStopped) {
    TMainForm& form =
        StartWith("[Project]\nScreenWidth=20000\nScreenHeight=20000\nScreenDepth=0\nItem0=Hello\n"
                  "[Hello]\nItemType=1\nText=Hello\n");
    // Run is used instead of Execute, as the menu does. DeliverReports is called before the
    // message count is checked.
    form.PlayAction->Run();   // as the menu runs it
    DeliverReports();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Unsupported video mode");
    EXPECT_FALSE(form.PlayFrm()->isVisible());
    // The player keeps playing after the failed mode switch, so Stop and Pause must remain enabled
    // to end it.
    EXPECT_EQ(form.Play()->GetState(), psPlaying);
    form.ActionList->UpdateAll();
    EXPECT_TRUE(form.StopAction->isEnabled());
    EXPECT_TRUE(form.PauseAction->isEnabled());
    EXPECT_FALSE(form.PreviewAction->isEnabled());
    EXPECT_FALSE(form.PlayAction->isEnabled());
    ASSERT_TRUE(form.StopAction->Execute());
    EXPECT_EQ(form.Play()->GetState(), psStopped);
    EXPECT_EQ(Errors.size(), 1u);
}

// A second argument is passed after the project, and the play of the first one goes ahead anyway.
TEST_F(PreviewPlayTest, AProjectOnTheCommandLinePlaysAtOnceAndItsStopClosesTheStudio) {
    SetCommandLine({Write("show.ovp", HelloProject), "ignored"});
    TMainForm& form = Start();
    EXPECT_FALSE(form.ShowMainForm);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.PlayAndExit());
    ASSERT_NE(form.Play(), nullptr);
    EXPECT_EQ(form.Play()->GetState(), psPlaying);
    // Loading a project for the play does not mark it as modified, so ending the play has nothing
    // to ask.
    EXPECT_FALSE(form.Project()->Modified);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.PlayFrm()));
    ASSERT_TRUE(DrawsFrames());

    // The "X" button, as Esc and the menu's Stop: the studio closes without a prompt, writing its settings.
    form.PlayFrm()->CloseButton->click();
    EXPECT_EQ(Closes, 1);
    EXPECT_TRUE(Prompts.empty());
    EXPECT_EQ(form.Play()->GetState(), psStopped);
    EXPECT_NE(ReadAll(Hive).find("\"MainForm.Width\""), std::string::npos);
    EXPECT_TRUE(Errors.empty());
}

// Stored window values must come back unchanged after a command-line play that never showed the
// window. A later normal start must then restore them.
TEST_F(PreviewPlayTest, ACommandLinePlayWritesBackTheWindowValuesItReadSoTheNextStartIsAsBefore) {
    // The window never shows: its place, size and state are the user's from the last normal run.
    const TRegistryValues stored{{"MainForm.Left", 40},
                                 {"MainForm.Top", 30},
                                 {"MainForm.Width", 700},
                                 {"MainForm.Height", 450},
                                 {"MainForm.WindowState", 2}};
    // The Main key is set to exactly these values before start-up reads it.
    TRegistry::ReplaceKeys({{GetSettingsKeyPath("Main"), stored}});
    SetCommandLine({Write("show.ovp", HelloProject)});
    TMainForm& form = Start();
    ASSERT_TRUE(form.PlayAndExit());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.PlayFrm()));
    form.PlayFrm()->CloseButton->click();
    ASSERT_EQ(Closes, 1);
    Form.reset();
    // Each stored value must be found as it was in the key written at the end of the run.
    const auto main = TRegistry::ReadKey(GetSettingsKeyPath("Main"));
    ASSERT_TRUE(main);
    for (const TRegistryValue& value : stored)
        EXPECT_NE(std::find(main->begin(), main->end(), value), main->end()) << value.Name;

    // The second start, without arguments, must show the window as stored: first maximized, and
    // then 700 by 450 once it is shown normally.
    SetCommandLine({});
    TMainForm& next = Start();
    EXPECT_TRUE(WaitFor([&] { return next.isMaximized(); }));
    // showNormal reveals the normal size kept behind the maximized state.
    next.showNormal();
    EXPECT_TRUE(WaitFor([&] { return next.size() == QSize(700, 450); }));
    EXPECT_TRUE(Errors.empty());
}

// Table-driven test. Only a project that cannot be loaded reports a message and ends the program.
// A folder or a missing file just opens the main window. A project without items is opened but not
// played.
TEST_F(PreviewPlayTest, ACommandLineThatCannotPlayStartsTheMainWindowOrEndsTheProgram) {
    struct TRow {
        const char* Case;
        std::function<std::string()> Argument;
        bool Opened;   // the project is the file's
        bool Ends;   // its message shown, start-up fails and the program ends
    };
    const std::vector<TRow> rows = {
        {"a folder", [this] { return Folder.Path; }, false, false},
        {"a missing file", [this] { return Folder.File("none.ovp"); }, false, false},
        {"a project without items", [this] { return Write("empty.ovp", "[Project]\nItemStep=1\n"); }, true,
         false},
        {"a project that cannot be loaded",
         [this] { return Write("broken.ovp", "[Project]\nItem0=X\n[X]\nItemType=3\n"); }, false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // The list is cleared for each row because every row checks how many messages there are.
        Errors.clear();
        const std::string argument = row.Argument();
        SetCommandLine({argument});
        TMainForm& form = Start();
        EXPECT_EQ(form.Terminated(), row.Ends);
        EXPECT_EQ(form.ShowMainForm, !row.Ends);
        EXPECT_EQ(form.isVisible(), !row.Ends);
        EXPECT_FALSE(form.PlayAndExit());
        EXPECT_EQ(form.Play(), nullptr);
        EXPECT_FALSE(form.PlayFrm()->isVisible());
        EXPECT_EQ(Errors.size(), row.Ends ? 1u : 0u);
        if (row.Opened) {
            ASSERT_NE(form.Project(), nullptr);
            EXPECT_EQ(form.Project()->FileName, argument);
        }
        // The form is destroyed before the next row starts.
        Form.reset();
    }
}

// The viewable top-level windows of the X server that cover its whole first screen, and whether one of them
// has the keyboard focus.
struct TCovering {
    // Count stays -1 when no connection to the X server could be made, so a check against 0 or 1
    // fails instead of passing.
    int Count = -1;
    bool Focused = false;
};
// Opens its own connection to the X server and reads the input focus. It then walks the root's
// direct children and counts the viewable ones placed at 0,0 with exactly the first screen's size.
// Each reply is released with free, as XCB requires.
TCovering ScreenCoveringWindows() {
    TCovering found;
    // xcb_connect returns a connection object even when it fails, so both paths below disconnect
    // it.
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return found;
    }
    found.Count = 0;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    xcb_window_t focus = XCB_NONE;
    if (auto* reply = xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)) {
        focus = reply->focus;
        std::free(reply);
    }
    if (auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, screen->root), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        // Only direct children of the root are examined, so widgets inside a top-level window are
        // not counted.
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* attributes =
                xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, children[i]), nullptr);
            auto* geometry = xcb_get_geometry_reply(x, xcb_get_geometry(x, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                geometry->x == 0 && geometry->y == 0 && geometry->width == screen->width_in_pixels &&
                geometry->height == screen->height_in_pixels) {
                ++found.Count;
                found.Focused = found.Focused || children[i] == focus;
            }
            std::free(attributes);
            std::free(geometry);
        }
        std::free(tree);
    }
    xcb_disconnect(x);
    return found;
}

// Runs the built program on the example demo with the real X server, and checks that its play
// window covers the screen, takes the keys and ends on a typed Esc.
TEST_F(PreviewPlayTest, TheProgramPlaysTheDemoFullScreenAndEndsOnEsc) {
    const QString examples = QString::fromUtf8(OVALON_SOURCE_DIR "/examples");
    // Nothing covers the screen before the start, so a later count of one is the studio's play
    // window.
    ASSERT_EQ(ScreenCoveringWindows().Count, 0);
    QProcess studio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // OVALON_REGISTRY_FILE sends the program's settings to Hive, so that the test can read them
    // afterwards.
    environment.insert("OVALON_REGISTRY_FILE", QString::fromStdString(Hive));
    studio.setProcessEnvironment(environment);
    studio.setWorkingDirectory(examples);
    studio.start(QString::fromUtf8(OVALON_STUDIO_PROGRAM), {"demo.ovp"});
    ASSERT_TRUE(studio.waitForStarted(5000));
    // The play window covers the screen and takes the keyboard.
    ASSERT_TRUE(WaitFor([&] {
        const TCovering covering = ScreenCoveringWindows();
        return (covering.Count == 1 && covering.Focused) || studio.state() == QProcess::NotRunning;
    }));
    EXPECT_EQ(ScreenCoveringWindows().Count, 1);
    EXPECT_TRUE(ScreenCoveringWindows().Focused);
    // Esc, as a user types it.
    QProcess key;
    // xdotool sends Escape through the X server, so it reaches the focused window as a user's key
    // press would.
    key.start("xdotool", {"key", "Escape"});
    ASSERT_TRUE(key.waitForFinished(10000));
    EXPECT_TRUE(studio.waitForFinished(15000));
    // A program that did not finish in time is killed, so no stray process outlives the test.
    if (studio.state() != QProcess::NotRunning) {
        studio.kill();
        studio.waitForFinished(5000);
    }
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(studio.exitCode(), 0);
    const std::string settings = ReadAll(Hive);
    EXPECT_NE(settings.find("[Software\\Kestrane softwares\\Ovalon Studio\\Main]"), std::string::npos);
    EXPECT_NE(settings.find("\"MainForm.Width\""), std::string::npos);
    EXPECT_NE(settings.find("\"ShowFPSAction.Checked\""), std::string::npos);
}

// A project that plays in a 1024 by 768 display mode, made for the test when the display lacks it.
class TSwitchedMode {
public:
    // Desktop is initialised before Added because of the declaration order. When there is no
    // output, no mode is added, and the destructor removes a mode only if one was added here.
    TSwitchedMode() : Desktop(test::ShownOutputSize()), Added(Desktop.isValid() && test::AddOutputMode(1024, 768)) {}
    ~TSwitchedMode() {
        if (Added) test::RemoveAddedMode();
    }
    static constexpr const char* Project = "[Project]\nScreenWidth=1024\nScreenHeight=768\nScreenDepth=0\n"
                                           "Item0=Hello\n[Hello]\nItemType=1\nItemRepeat=1\nText=Hello\n";
    const QSize Desktop;
    const bool Added;
};

// Sends each of three signals to the real program during a mode-switching play. Each time the
// display mode must come back, the settings must be written and the exit must be normal with code
// 0.
TEST_F(PreviewPlayTest, EndedBySignalTheStudioGivesTheDisplayModeBackWritesItsSettingsAndEndsNormally) {
    const TSwitchedMode mode;
    if (!mode.Desktop.isValid()) GTEST_SKIP() << "the X server has no RandR output";
    const std::string project = Write("switched.ovp", TSwitchedMode::Project);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        // The settings file is removed before each run, so the settings found afterwards were
        // written by that run.
        std::filesystem::remove(Hive);
        QProcess studio;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("OVALON_REGISTRY_FILE", QString::fromStdString(Hive));
        studio.setProcessEnvironment(environment);
        studio.start(QString::fromUtf8(OVALON_STUDIO_PROGRAM), {QString::fromStdString(project)});
        ASSERT_TRUE(studio.waitForStarted(5000));
        EXPECT_TRUE(WaitFor([&] {
            return test::ShownOutputSize() == QSize(1024, 768) || studio.state() == QProcess::NotRunning;
        }));
        ASSERT_EQ(test::ShownOutputSize(), QSize(1024, 768));
        ::kill(static_cast<pid_t>(studio.processId()), signal);
        EXPECT_TRUE(studio.waitForFinished(10000));
        // A normal exit with code 0 shows that the signal was handled, rather than ending the
        // process by its default action.
        EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(studio.exitCode(), 0);
        EXPECT_EQ(test::ShownOutputSize(), mode.Desktop);
        EXPECT_NE(ReadAll(Hive).find("\"MainForm.Width\""), std::string::npos);
        // A program that did not finish in time is killed, so the next signal's run starts clean.
        if (studio.state() != QProcess::NotRunning) {
            studio.kill();
            studio.waitForFinished(5000);
        }
    }
}

// EndFromOutside during a play must restore the display mode and write the settings. A project
// marked as modified must neither be saved nor cause a save prompt.
TEST_F(PreviewPlayTest, EndedFromOutsideDuringAPlayTheStudioAsksNothingAndKeepsTheFileAsItWas) {
    const TSwitchedMode mode;
    if (!mode.Desktop.isValid()) GTEST_SKIP() << "the X server has no RandR output";
    TMainForm& form = StartWith(TSwitchedMode::Project);
    const std::string file = form.Project()->FileName;
    // The project is marked as modified so that a save prompt or a save would show up, in Prompts
    // or in the file.
    form.Project()->Modified = true;
    ASSERT_TRUE(form.PlayAction->Execute());
    ASSERT_EQ(test::ShownOutputSize(), QSize(1024, 768));
    // The settings file is removed, so the file read afterwards must have been written by
    // EndFromOutside.
    std::filesystem::remove(Hive);
    form.EndFromOutside();
    EXPECT_EQ(test::ShownOutputSize(), mode.Desktop);
    EXPECT_EQ(form.Play()->GetState(), psStopped);
    EXPECT_NE(ReadAll(Hive).find("\"MainForm.Width\""), std::string::npos);
    // The window's close on the way out asks nothing either; the file is as it was.
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(Prompts.empty());
    EXPECT_EQ(ReadAll(file), TSwitchedMode::Project);
    EXPECT_TRUE(Errors.empty());
}

// The close button's place is checked in a switched 800 by 600 mode and in the desktop's own mode.
// For 800 wide it is x 800-11-27 = 762, width 27. On the desktop it starts at 824 and ends 11
// pixels before the right edge. In both cases it is at y 8 with height 25.
TEST_F(PreviewPlayTest, ThePlayWindowsCloseButtonCanBeSeenAndClickedInEveryMode) {
    const QSize desktop = test::ShownOutputSize();
    if (!desktop.isValid()) GTEST_SKIP() << "the X server has no RandR output";
    const bool added800 = test::AddOutputMode(800, 600);
    struct TRow {
        const char* Project;
        QSize Screen;
        QRect Button;
    } rows[] = {
        {"[Project]\nScreenWidth=800\nScreenHeight=600\nScreenDepth=0\nItem0=Hello\n"
         "[Hello]\nItemType=1\nText=Hello\n",
         {800, 600}, {800 - 11 - 27, 8, 27, 25}},
        {HelloProject, desktop, {824, 8, desktop.width() - 11 - 824, 25}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Screen.width());
        TMainForm& form = StartWith(row.Project);
        ASSERT_TRUE(form.PlayAction->Execute());
        TPlayFrm* play = form.PlayFrm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(play));
        ASSERT_TRUE(WaitFor([&] { return play->size() == row.Screen; }));
        EXPECT_EQ(play->CloseButton->geometry(), row.Button);
        // Over the 3D view: a click at the button's place reaches it and stops the play.
        ASSERT_EQ(play->childAt(row.Button.center()), play->CloseButton);
        QTest::mouseClick(play->windowHandle(), Qt::LeftButton, {}, row.Button.center());
        EXPECT_TRUE(WaitFor([&] { return form.Play()->GetState() == psStopped; }));
        EXPECT_FALSE(play->isVisible());
        // Stopping the play puts the desktop mode back in both rows.
        EXPECT_EQ(test::ShownOutputSize(), desktop);
        Form.reset();
    }
    // The added mode is removed after every row has run.
    if (added800) test::RemoveAddedMode();
}

// ClickOnDisplay sends a real click through the X server at global coordinates. It reaches
// whichever native window is on top at that point, so it fails if the view covers the button.
TEST_F(PreviewPlayTest, ARealClickOnTheCloseButtonStopsEveryPlayOfARun) {
    // Each close of the play window takes its native windows down; each play builds them again, and the
    // button must come out above the 3D view every time, not only the first.
    TMainForm& form = StartWith(HelloProject);
    for (int play = 1; play <= 3; ++play) {
        SCOPED_TRACE(play);
        ASSERT_TRUE(form.PlayAction->Execute());
        TPlayFrm* window = form.PlayFrm();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(DrawsFrames());
        // The centre of the button in screen coordinates, taken again on each play because the
        // window is built anew.
        const QPoint at = window->CloseButton->mapToGlobal(window->CloseButton->rect().center());
        ASSERT_TRUE(ovalon::testing::ClickOnDisplay(at.x(), at.y()));
        EXPECT_TRUE(WaitFor([&] { return form.Play()->GetState() == psStopped; }));
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(form.MainFrame(), form.AboutFrm());
    }
    EXPECT_TRUE(Errors.empty());
}

// Where the X server shows a window's top-left corner, in root coordinates.
QPoint ShownAt(WId window) {
    // The position stays -1,-1 when the connection or the reply fails.
    QPoint at(-1, -1);
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    // The window's origin is translated into root coordinates, which gives where the server shows
    // it, whatever its parents are.
    if (!xcb_connection_has_error(x)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        if (auto* reply = xcb_translate_coordinates_reply(
                x, xcb_translate_coordinates(x, static_cast<xcb_window_t>(window), root, 0, 0), nullptr)) {
            at = QPoint(reply->dst_x, reply->dst_y);
            std::free(reply);
        }
    }
    // The connection is closed on every path, including a failed connect.
    xcb_disconnect(x);
    return at;
}

// After a play ended by each of the two buttons and by Stop, the preview's native GL window must
// sit exactly over the viewer in the preview frame.
TEST_F(PreviewPlayTest, ThePreviewDrawsInItsFrameAfterEveryPlay) {
    TMainForm& form = StartWith(HelloProject);
    const std::function<void()> ends[] = {[&] { form.PlayFrm()->CloseButton->click(); },
                                          [&] { ASSERT_TRUE(form.StopAction->Execute()); },
                                          [&] { form.PlayFrm()->CloseButton->click(); }};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(form.PlayAction->Execute());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.PlayFrm()));
        ASSERT_TRUE(DrawsFrames());
        ends[round]();
        ASSERT_EQ(form.Play()->GetState(), psStopped);
        ASSERT_TRUE(form.PreviewAction->Execute());
        ASSERT_TRUE(DrawsFrames());
        // The GL window the frames go to lies over the viewer in the preview frame.
        const auto shown = [&] { return ShownAt(Viewer()->ViewWindow()->winId()); };
        EXPECT_TRUE(WaitFor([&] { return shown() == Viewer()->mapToGlobal(QPoint()); }))
            << shown().x() << "," << shown().y();
        ASSERT_TRUE(form.StopAction->Execute());
    }
    EXPECT_TRUE(Errors.empty());
}

// Keys are typed on a display without a window manager, so the studio itself must give the focus
// to the play window and back to the main window.
TEST_F(PreviewPlayTest, TheKeyboardIsWithTheMainWindowAfterTheSplashAndAfterEveryPlay) {
    // Keys typed on the display, on a server without a window manager: nothing is clicked.
    TMainForm& form = StartWith(HelloProject);
    // Start-up leaves the main window active before any key is typed.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }));
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        // F9 is expected to start a play.
        ASSERT_TRUE(ovalon::testing::PressOnDisplay(QStringLiteral("F9")));
        ASSERT_TRUE(WaitFor([&] { return form.Play() && form.Play()->GetState() == psPlaying; }));
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == form.PlayFrm(); }));
        ASSERT_TRUE(ovalon::testing::PressOnDisplay(QStringLiteral("Escape")));
        ASSERT_TRUE(WaitFor([&] { return form.Play()->GetState() == psStopped; }));
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }));
    }
    EXPECT_TRUE(Errors.empty());
}

// A user's whole path: new project, two items, values set through the grid, Save As, preview,
// exit. The saved file is then loaded and played on a plain widget, as the screen saver does.
TEST_F(PreviewPlayTest, ANewUserMakesAProjectSavesItPreviewsItAndTheSaverPlaysIt) {
    TMainForm& form = Start();
    ASSERT_TRUE(form.NewAction->Execute());

    // Add item (built elsewhere) as the studio's command does it: the item, its place in the list, its row.
    const auto add = [&](TProjectItemType kind, const std::string& name) {
        std::unique_ptr<TBaseProjectItem> item = CreateProjectItem(form.Project(), kind, name);
        TBaseProjectItem* added = item.get();
        form.Project()->Items.Add(std::move(item));
        form.AddProjectListItem(added);
        form.Project()->Modified = true;
        return added;
    };
    TBaseProjectItem* text = add(itStaticText, "Greeting");
    TBaseProjectItem* picture = add(itPicture, "Logo");

    // Their values through the grid: typed into cells, and a file chosen with the value editor's button.
    form.ShowBottomFrame(form.ItemPropertyFrm());
    // The driver types into the cells and presses the buttons of the frame's property grid.
    const ovalon::testing::TGridDriver grid{*form.ItemPropertyFrm()};
    form.ItemPropertyFrm()->ShowProperties(text);
    grid.Post("Text", "Hello from the studio");
    grid.Post("MaterialColor", "#00FF00");
    const std::string logo = OVALON_SOURCE_DIR "/examples/logo.bmp";
    form.ItemPropertyFrm()->ShowProperties(picture);
    std::vector<std::string> asked;
    // The file editor is replaced so that the ellipsis button returns the logo's path without a
    // dialog. Each call records its title, and exactly one call is expected.
    form.ValueEditors()->FileNameEditor = [&](const std::string& title, const std::string&) {
        asked.push_back(title);
        return logo;
    };
    grid.ClickEllipsis("TexturePictureFileName");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(grid.Shown("TexturePictureFileName").toStdString(), logo);
    form.ItemPropertyFrm()->ShowProperties(form.Project());
    // Width and height 0 make the project use the display's own mode, as in HelloProject.
    grid.Post("ScreenWidth", "0");
    grid.Post("ScreenHeight", "0");
    EXPECT_EQ(dynamic_cast<TStaticTextProjectItem*>(text)->Text, "Hello from the studio");

    // Save As.
    const std::string saved = Folder.File("mine.ovp");
    // The file dialog is replaced so that Save As writes to the test folder without asking.
    form.ChooseFileName = [&](QFileDialog&) -> std::optional<std::string> { return saved; };
    ASSERT_TRUE(form.SaveAsAction->Execute());
    // Saving clears Modified, which is why exiting below asks nothing.
    EXPECT_FALSE(form.Project()->Modified);

    // Preview, stop, quit: nothing to save, so no prompt.
    ASSERT_TRUE(form.PreviewAction->Execute());
    ASSERT_TRUE(WaitFor([&] { return NonBlackPixels(Viewer()->grabFramebuffer()) > 50; }));
    ASSERT_TRUE(form.StopAction->Execute());
    ASSERT_TRUE(form.ExitAction->Execute());
    EXPECT_EQ(Closes, 1);
    EXPECT_TRUE(Prompts.empty());
    EXPECT_TRUE(Errors.empty());
    Form.reset();

    // The saved file as the screen saver plays it: loaded whole, then a player on a widget.
    TProject project;
    LoadProjectFile(project, saved);
    ASSERT_EQ(project.Items.Count(), 2);
    auto* loadedText = dynamic_cast<TStaticTextProjectItem*>(project.Items.GetItem(0));
    auto* loadedPicture = dynamic_cast<TPictureProjectItem*>(project.Items.GetItem(1));
    ASSERT_NE(loadedText, nullptr);
    ASSERT_NE(loadedPicture, nullptr);
    EXPECT_EQ(loadedText->Text, "Hello from the studio");
    EXPECT_EQ(loadedText->Name, "Greeting");
    // The player draws in a child widget that fills a 400 by 300 window shown on the X server.
    QWidget window;
    window.resize(400, 300);
    auto* host = new QWidget(&window);
    host->setGeometry(window.rect());
    TPlay player(&project, host);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    player.Play();
    ASSERT_TRUE(WaitFor([&] { return NonBlackPixels(project.SceneViewer()->grabFramebuffer()) > 50; }));
    // The text reports ready in time and hands over to the picture, which loads the chosen file.
    ASSERT_TRUE(WaitFor([&] { return loadedPicture->Started || !Errors.empty(); }, 30000));
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(player.GetState(), psPlaying);
    // The player is stopped before the project and the widgets it uses are destroyed at the end of
    // the scope.
    player.Stop();
}

}   // namespace

int main(int argc, char** argv) {
    // The platform is set before the application is built, so the tests run on the X server and
    // the xcb calls above reach the same display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The application is given the shared Argc and Argv rather than main's own, so later
    // SetCommandLine calls change what it reads.
    Argv[0] = argv[0];
    ovalon::TApplication app(Argc, Argv);
    // Closing or hiding windows in a test must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
