// OvalonStudio's main window and project commands on the real widgets, under an X server (xvfb-run), with a
// registry file of each test's own. The file dialogs and the save prompt are driven for real once each; the
// other cases answer them through the window's seams.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTabBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "app/Application.h"
#include "app/TerminationSignals.h"
#include "params/IniFile.h"
#include "platform/Registry.h"
#include "platform/SettingsKey.h"
#include "project/Project.h"
#include "studio/AboutFrm.h"
#include "studio/CustomizeDialog.h"
#include "studio/HintStyle.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/MainForm.h"
#include "studio/SplashFrm.h"
#include "studio/Splitter.h"
#include "studio/WelcomeFrm.h"
#include "StudioFixture.h"
#include "support/DisplayKeys.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"

using namespace ovalon;

namespace {

using ovalon::testing::PressOnDisplay;
using ovalon::testing::TempDir;
using ovalon::testing::TypeOnDisplay;
using ovalon::testing::WaitFor;

// Reads the file byte for byte; a file that cannot be opened gives an empty string, because
// nothing is copied from the unopened stream buffer.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates or creates the file; the temporary stream flushes and closes at the end of the
// statement, so the file is complete once the call returns.
void WriteAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The window caption with no project; Caption adds " [name]" to it.
const QString Base = QStringLiteral("Ovalon Studio 2.4.0.0");

// The splash's hold as the program starts with it, read before any case shortens it.
const int ProgramSplashHold = TMainForm::SplashHoldTime();

// Runs the action on the next modal dialog that opens (once), while the caller blocks in it; gives up after
// 10 s so that a dialog that never comes cannot keep a timer alive for ever.
void OnNextModal(std::function<void(QWidget*)> action) {
    // The timer has no parent and deletes itself once it has found a modal widget or timed out; it
    // polls every 10 ms.
    auto* poll = new QTimer;
    // Shared so that every copy of the lambda reads the same clock.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, action, started] {
        QWidget* modal = QApplication::activeModalWidget();
        // The poll stops before the action runs, so an action that opens a further modal dialog
        // does not get this timer's callback a second time.
        if (modal || started->elapsed() > 10000) {
            poll->stop();
            poll->deleteLater();
            // After the 10 s the timer goes away without running the action.
            if (modal) action(modal);
        }
    });
    poll->start(10);
}

// Types the name into a real file dialog until the dialog reports it as chosen, then accepts the dialog;
// gives up (rejects) after 10 s.
void TypeFileName(QWidget* modal, const QString& typed, const QString& wanted) {
    // ASSERT_NE returns from this void function at once when the modal widget is not a file
    // dialog.
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    // The retry timer is the dialog's child, so it is destroyed with the dialog.
    auto* retry = new QTimer(dialog);
    auto attempts = std::make_shared<int>(0);
    // With the dialog as context, the connection ends when the dialog is destroyed, so no tick
    // touches a deleted dialog.
    QObject::connect(retry, &QTimer::timeout, dialog, [dialog, retry, attempts, typed, wanted] {
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
            // The name is typed again only when the field holds something else, so later ticks do
            // not undo the dialog's own handling of the text.
            if (name->text() != typed) {
                name->clear();
                QTest::keyClicks(name, typed);
            }
        }
        const QStringList chosen = dialog->selectedFiles();
        // Compared as absolute paths, because the dialog adds its default suffix: typing "first"
        // with suffix "ovp" in the folder gives the folder's "first.ovp".
        if (!chosen.isEmpty() && QFileInfo(chosen.front()).absoluteFilePath() == wanted) {
            retry->stop();
            static_cast<QDialog*>(dialog)->accept();   // the dialog's own accept, with its checks
        } else if (++*attempts > 500) {
            retry->stop();
            dialog->reject();
        }
    });
    retry->start(20);
}

// Adds seams that answer the file dialogs and the save prompt from queues and log what was asked,
// plus helpers that read the caption and the project list.
class StudioTest : public ovalon::testing::TStudioFixture {
protected:
    // Start-up as the program entry runs it, with the modal questions answered from Names and Answers.
    TMainForm& Start(bool seams = true) {
        // Create comes first so that Form exists; the seams are then installed before the window
        // is shown and activated.
        Create();
        if (seams) {
            // Logs the dialog's title and the file it preselects, then hands out the next queued
            // name; an empty queue gives nullopt, which the cases treat as a cancelled dialog.
            Form->ChooseFileName = [this](QFileDialog& dialog) -> std::optional<std::string> {
                Dialogs.push_back(dialog.windowTitle());
                // value(0) gives an empty string when the dialog preselects nothing.
                Offered.push_back(dialog.selectedFiles().value(0));
                if (Names.empty()) return std::nullopt;
                std::optional<std::string> name = Names.front();
                Names.pop_front();
                return name;
            };
            // Logs the prompt's text and answers with the next queued button; when the queue is
            // empty the answer is Cancel.
            Form->AskSaveProject = [this](const QString& text) {
                Prompts.push_back(text);
                const QMessageBox::StandardButton answer =
                    Answers.empty() ? QMessageBox::Cancel : Answers.front();
                if (!Answers.empty()) Answers.pop_front();
                return answer;
            };
        }
        EXPECT_TRUE(ShowActive());
        return *Form;
    }

    QString Caption(const std::string& fileName) const {
        return Base + " [" + QString::fromStdString(fileName) + "]";
    }

    // The first-column texts of the top-level rows, in list order.
    std::vector<QString> Rows() const {
        std::vector<QString> rows;
        for (int i = 0; i < Form->ProjectListView->topLevelItemCount(); ++i)
            rows.push_back(Form->ProjectListView->topLevelItem(i)->text(0));
        return rows;
    }

    // Consumed from the front, one entry for each file dialog that the seam answers.
    std::deque<std::optional<std::string>> Names;
    // Consumed from the front, one entry for each save prompt.
    std::deque<QMessageBox::StandardButton> Answers;
    // Titles of the file dialogs shown through the seam, in order.
    std::vector<QString> Dialogs;
    // The file each dialog preselected as it opened, in the same order as Dialogs.
    std::vector<QString> Offered;
    // The text of each save prompt asked through the seam.
    std::vector<QString> Prompts;
};

// A project with ItemStep 0.5 and two items: Hello of ItemType 1 repeated twice, and Pause of
// ItemType 4.
const char* const TwoItems = "[Project]\nItemStep=0.5\nItem0=Hello\nItem1=Pause\n"
                             "[Hello]\nItemType=1\nItemRepeat=2\nText=Hello\n"
                             "[Pause]\nItemType=4\nItemRepeat=1\n";

// The splash is watched while Start runs; after it, the main window's caption, size, position and
// docked frames are checked.
TEST_F(StudioTest, StartUpWithAnEmptyHiveShowsTheSplashThenDocksTheFrames) {
    // A short hold, so that the case does not wait for the program's full splash time.
    TMainForm::SetSplashHoldTime(300);
    // Filled once, from the first moment the splash is seen visible.
    struct {
        bool Seen = false;
        QSize Size;
        QString Version;
        QPoint Centre;
        bool MainWindowShown = false;
    } splash;
    QTimer poll;
    // The timer fires while Start runs, so each tick can catch the splash while it is up.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* frame = qobject_cast<TSplashFrm*>(window);
            // Stops after the first sight, so that later ticks cannot overwrite the recorded
            // state.
            if (!frame || !frame->isVisible() || splash.Seen) continue;
            splash.Seen = true;
            splash.Size = frame->size();
            splash.Version = frame->VersionLabel->text();
            splash.Centre = frame->geometry().center();
            // Reads whether the main window was already visible while the splash showed; the case
            // expects it not to be.
            if (auto* form = qobject_cast<TMainForm*>(frame->parentWidget()))
                splash.MainWindowShown = form->isVisible();
        }
    });
    poll.start(5);
    TMainForm& form = Start();
    poll.stop();

    EXPECT_TRUE(splash.Seen);
    EXPECT_EQ(splash.Size, QSize(505, 242));
    EXPECT_EQ(splash.Version, "2.4.0.0 version");
    const QRect screen = form.screen()->geometry();
    // Centred on the whole screen, within 2 pixels.
    EXPECT_LE((splash.Centre - screen.center()).manhattanLength(), 2);
    EXPECT_FALSE(splash.MainWindowShown);
    // The splash is gone by the time Start returns, both from the form and from the top-level
    // windows.
    EXPECT_EQ(form.SplashFrm(), nullptr);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TSplashFrm*>(window), nullptr);

    EXPECT_EQ(form.windowTitle(), Base);
    EXPECT_EQ(QApplication::applicationName(), "Ovalon Studio");
    EXPECT_EQ(form.Project(), nullptr);
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(form.size(), QSize(890, 521));
    const QRect desktop = form.screen()->availableGeometry();
    // Centred on the available desktop area, within 2 pixels.
    EXPECT_LE((form.frameGeometry().center() - desktop.center()).manhattanLength(), 2);

    // The frames docked: the about frame fills the main area, the welcome frame (153 high) lies along the
    // bottom with the frame splitter directly above it.
    ASSERT_NE(form.AboutFrm(), nullptr);
    ASSERT_NE(form.WelcomeFrm(), nullptr);
    EXPECT_EQ(form.MainFrame(), form.AboutFrm());
    EXPECT_EQ(form.BottomFrame(), form.WelcomeFrm());
    EXPECT_TRUE(WaitFor([&] { return form.AboutFrm()->isVisible() && form.WelcomeFrm()->isVisible(); }));
    EXPECT_EQ(form.AboutFrm()->parentWidget(), form.MainPanel);
    EXPECT_EQ(form.WelcomeFrm()->parentWidget(), form.MainPanel);
    EXPECT_EQ(form.WelcomeFrm()->height(), 153);
    // The layout's contents rectangle excludes its margins, so the frame edges are compared
    // against the inner area.
    const QRect panel = form.MainPanel->layout()->contentsRect();
    EXPECT_EQ(form.WelcomeFrm()->geometry().bottom(), panel.bottom());
    EXPECT_EQ(form.WelcomeFrm()->width(), panel.width());
    // QRect::bottom() is top plus height minus 1, so the pixel row just below the splitter is
    // bottom() + 1.
    EXPECT_EQ(form.FrameSplitter->geometry().bottom() + 1, form.WelcomeFrm()->geometry().top());
    EXPECT_EQ(form.FrameSplitter->height(), 8);
    EXPECT_EQ(form.AboutFrm()->geometry().top(), panel.top());
    // The same +1 rule puts the about frame directly above the splitter.
    EXPECT_EQ(form.AboutFrm()->geometry().bottom() + 1, form.FrameSplitter->geometry().top());
    EXPECT_EQ(form.AboutFrm()->VersionLabel->text(), "Version: 2.4.0.0");
    EXPECT_EQ(form.WelcomeFrm()->GroupBox->title(), "Welcome");

    EXPECT_EQ(form.PageControl->currentWidget(), form.ProjectSheet);
    EXPECT_EQ(form.PageControl->width(), 321);
    EXPECT_EQ(form.PageControl->tabText(0), "Project");
    EXPECT_EQ(form.PageControl->tabText(1), "Preview");
    EXPECT_EQ(form.ProjectSplitter->width(), 8);
    EXPECT_EQ(form.ProjectSplitter->toolTip(), "Move this slide to make more space to design");
    EXPECT_EQ(form.ProjectListView->headerItem()->text(0), "Name");
    EXPECT_EQ(form.ProjectListView->headerItem()->text(1), "Status");
    EXPECT_EQ(form.ProjectListView->header()->sectionSize(1), 100);
    EXPECT_EQ(form.ProjectListView->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(form.ActionToolBar->windowTitle(), "Tools");
    EXPECT_EQ(form.ActionToolBar->iconSize(), QSize(32, 32));
}

// Settings from one run are read back in a second start on the same hive, and a value that the
// studio does not own is dropped from its key.
TEST_F(StudioTest, SettingsAreKeptAcrossTwoStartsInOneHive) {
    {   // A stray value in the key does not survive the first close.
        // The stray value is written before any start, into the key that the studio uses.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(GetSettingsKeyPath("Main"), true));
        registry.WriteString("Stray", "1");
    }
    {
        TMainForm& form = Start();
        form.resize(700, 450);
        form.move(5, 5);
        // A project is made first, because the check options run only with a project.
        form.NewAction->Execute();
        form.ShowAxesAction->Execute();
        form.ShowFPSAction->Execute();
        form.PageControl->setCurrentWidget(form.PreviewSheet);
        // A resize is applied asynchronously, so the size is polled.
        EXPECT_TRUE(WaitFor([&] { return form.size() == QSize(700, 450); }));

        // Dragged with the mouse: the page control 60 pixels wider, the welcome frame 40 pixels higher.
        const QPoint grip = form.ProjectSplitter->rect().center();
        // The splitter is dragged 60 pixels to the right: the page control grows from 321 to 381.
        QTest::mousePress(form.ProjectSplitter, Qt::LeftButton, {}, grip);
        QTest::mouseMove(form.ProjectSplitter, grip + QPoint(60, 0));
        QTest::mouseRelease(form.ProjectSplitter, Qt::LeftButton, {}, grip + QPoint(60, 0));
        EXPECT_EQ(form.PageControl->width(), 381);
        const QPoint bar = form.FrameSplitter->rect().center();
        QTest::mousePress(form.FrameSplitter, Qt::LeftButton, {}, bar);
        QTest::mouseMove(form.FrameSplitter, bar - QPoint(0, 40));
        // The frame splitter is dragged 40 pixels up: the welcome frame grows from 153 to 193.
        QTest::mouseRelease(form.FrameSplitter, Qt::LeftButton, {}, bar - QPoint(0, 40));
        EXPECT_EQ(form.WelcomeFrm()->height(), 193);
        // Never narrower than 10 pixels.
        EXPECT_EQ(form.ProjectSplitter->ClampSize(-50), 10);

        EXPECT_TRUE(form.close());
        // Dropping the form after close finishes the first run before the hive is read.
        Form.reset();
    }
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(GetSettingsKeyPath("Main"), false));
        EXPECT_FALSE(registry.ValueExists("Stray"));
        // The active page is stored under its object name.
        EXPECT_EQ(registry.ReadString("PageControl.ActivePage"), "PreviewSheet");
    }
    TMainForm& form = Start();
    EXPECT_EQ(form.size(), QSize(700, 450));
    const QRect desktop = form.screen()->availableGeometry();
    EXPECT_LE((form.frameGeometry().center() - desktop.center()).manhattanLength(), 2);   // not at 5, 5
    EXPECT_EQ(form.PageControl->width(), 381);
    // The saved page is written, but the second start still opens on the project sheet.
    EXPECT_EQ(form.PageControl->currentWidget(), form.ProjectSheet);
    EXPECT_TRUE(form.ShowAxesAction->isChecked());
    EXPECT_TRUE(form.ShowFPSAction->isChecked());
    // Only the two options run in the first start come back checked; the distance cube stays off.
    EXPECT_FALSE(form.ShowDistanceCubeAction->isChecked());
    EXPECT_TRUE(form.ShowAxesCheckBox->isChecked());
    EXPECT_FALSE(form.ShowDistanceCubeCheckBox->isChecked());
    EXPECT_EQ(form.WelcomeFrm()->height(), 193);
    EXPECT_TRUE(Errors.empty());
}

// Counts, through inotify, the opens of one file and the renames onto it (each atomic replace is one).
class TFileAccessCounter {
public:
    // The directory is watched rather than the file, because a replace brings a new file to the
    // name; events are then filtered by file name.
    explicit TFileAccessCounter(const std::string& path)
        : FName(std::filesystem::path(path).filename().string()),
          FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(FFd, 0);
        EXPECT_GE(::inotify_add_watch(FFd, std::filesystem::path(path).parent_path().c_str(),
                                      IN_OPEN | IN_MOVED_TO),
                  0);
    }
    ~TFileAccessCounter() { ::close(FFd); }
    // The events so far: opens of the file, and replaces (renames onto it).
    std::pair<int, int> Count() {
        // 64 KiB, aligned for the event header, so that each record can be read in place.
        alignas(inotify_event) char buffer[64 * 1024];
        // Keeps reading until nothing more is queued.
        for (ssize_t got; (got = ::read(FFd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // An event with no name is about the directory itself and is skipped; others count
                // only for the watched file.
                if (event->len && FName == event->name) {
                    if (event->mask & IN_OPEN) ++FOpens;
                    if (event->mask & IN_MOVED_TO) ++FReplaces;
                }
                // Each record is the fixed header followed by len bytes of padded name.
                at += sizeof(inotify_event) + event->len;
            }
        }
        // The totals add up across calls, so each call returns everything since construction.
        return {FOpens, FReplaces};
    }

private:
    // Only the last path component, because the events name files relative to the directory.
    std::string FName;
    int FFd;
    int FOpens = 0, FReplaces = 0;
};

// Closing the studio after the main form, welcome frame and property frame have all been used must
// read the hive once and replace it once.
TEST_F(StudioTest, LeavingTheStudioReadsAndReplacesTheSettingsOnce) {
    // Other programs' keys make the hive large, as a long-used one is.
    {
        std::string other = "[Software\\Other]\n";
        // 2000 values of 40 characters each make the hive large.
        for (int i = 0; i < 2000; ++i) other += "\"Value" + std::to_string(i) + "\"=\"" + std::string(40, 'x') + "\"\n";
        WriteAll(Hive, other);
    }
    TMainForm& form = Start();
    ASSERT_TRUE(form.NewAction->Execute());
    ASSERT_TRUE(form.ProjectPropertiesAction->Execute());   // the property frame shown too
    form.ItemPropertyFrm()->setFixedHeight(200);   // as the frame splitter sets it
    // The counter starts after Start, so only the accesses made by closing are counted.
    TFileAccessCounter counter(Hive);
    EXPECT_TRUE(form.close());
    Form.reset();   // the frames go with the window, each with its own store
    // One open and one rename onto the file, although three keys are written.
    EXPECT_EQ(counter.Count(), std::make_pair(1, 1));

    // All three keys written, and the other program's kept.
    EXPECT_EQ(TRegistry::ReadKey("Software\\Other")->size(), 2000u);
    const auto main = TRegistry::ReadKey(GetSettingsKeyPath("Main"));
    ASSERT_TRUE(main);
    // 890 is the width that the window has when no settings exist.
    EXPECT_NE(std::find(main->begin(), main->end(), TRegistryValue{"MainForm.Width", 890}), main->end());
    const auto welcome = TRegistry::ReadKey(GetSettingsKeyPath("Welcome"));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(*welcome, (TRegistryValues{{"WelcomeFrm.Height", 153}}));
    const auto property = TRegistry::ReadKey(GetSettingsKeyPath("ItemProperty"));
    ASSERT_TRUE(property);
    // The welcome height is stored as a number, the property frame's height as the string "200".
    EXPECT_EQ(*property, (TRegistryValues{{"Height", std::string("200")}}));
    EXPECT_TRUE(Errors.empty());
}

// Another process that holds the settings file's lock and does not let go (a stopped one): closing the
// studio waits for it a bounded time, then closes without writing and says so; a termination signal during
// that wait ends it at once. The hive stays as it was.
class TLockHolder {
public:
    // Forks a child that takes an exclusive flock on the lock file, says so through a pipe, and is
    // then stopped, so it keeps the lock without running.
    explicit TLockHolder(const std::string& lockFile) {
        int ready[2];
        // If the pipe cannot be made, FPid stays -1 and Holding() reports false.
        if (::pipe(ready) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {   // only calls that are safe in the child of a process with threads
            const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // A child that cannot open or lock the file exits without writing, so the parent's
            // read sees end of file.
            if (lock < 0 || ::flock(lock, LOCK_EX) != 0) ::_exit(1);
            [[maybe_unused]] const ssize_t put = ::write(ready[1], "L", 1);
            // The lock lasts for the child's life, which the loop keeps going until it is killed.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        // True only when the fork succeeded, the ready byte arrived and the stop signal was sent.
        FHolding = FPid > 0 && ::read(ready[0], &byte, 1) == 1 && ::kill(FPid, SIGSTOP) == 0;
        ::close(ready[0]);
    }
    // SIGKILL also ends a stopped process; waitpid then reaps it, which releases the lock.
    ~TLockHolder() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
    }
    bool Holding() const { return FHolding; }

private:
    // Stays -1 when the pipe failed, and is -1 again when the fork failed, so the destructor then
    // signals nothing.
    pid_t FPid = -1;
    bool FHolding = false;
};

// Runs twice: once letting the lock wait run out, and once ending it with SIGTERM.
TEST_F(StudioTest, ClosingWhileAnotherProcessKeepsTheSettingsLockEndsWithoutWriting) {
    // The start of the single report expected in both rounds; the round decides its tail.
    const std::string unable = "Failed to set data for 'MainForm.Left'. Unable to write to " + Hive + ". ";
    for (const bool signalled : {false, true}) {
        Errors.clear();
        TMainForm& form = Start();
        // Written after Start, so that before holds exactly what must still be in the hive when
        // the round ends.
        WriteAll(Hive, "[Software\\Other]\n\"Kept\"=\"1\"\n");
        const std::string before = ReadAll(Hive);
        // The lock file's name is the hive path with ".lock" added.
        TLockHolder holder(Hive + ".lock");
        ASSERT_TRUE(holder.Holding());
        std::vector<int> ended;
        // The handler logs the signal and asks the form to end from outside the close.
        TTerminationSignals watch([&](int signal) {
            ended.push_back(signal);
            form.EndFromOutside();
        });
        // SIGTERM once the GUI thread is seen pausing between its tries for the lock (at once where that
        // cannot be seen).
        std::thread signaller;
        if (signalled)
            signaller = std::thread([gui = ::gettid()] {
                const std::string calls = "/proc/self/task/" + std::to_string(gui) + "/syscall";
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
                while (std::chrono::steady_clock::now() < deadline) {
                    const std::string call = ReadAll(calls);   // the call's number, or "running"
                    // An empty read means the file could not be read, so the signal is sent at
                    // once.
                    if (call.empty()) break;
                    const long number = std::strtol(call.c_str(), nullptr, 10);
                    // The first field is either a system call number or the word "running"; the
                    // first-character test keeps "running", which strtol reads as 0, from being
                    // taken as a number.
                    if (call[0] != 'r' && (number == SYS_clock_nanosleep || number == SYS_nanosleep)) break;
                    // Polls every millisecond; after 15 s the signal is sent anyway.
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                ::kill(::getpid(), SIGTERM);
            });
        // close() is expected to return true even though the settings could not be written.
        EXPECT_TRUE(form.close());
        if (signaller.joinable()) signaller.join();
        // The reports are delivered before Errors is read, so the report made during close is in
        // it.
        DeliverReports();
        EXPECT_EQ(Errors,
                  std::vector<std::string>{unable + (signalled ? "The program is ending while another "
                                                                 "program holds the file locked"
                                                               : "Another program has held the file "
                                                                 "locked for 3 s")});
        if (signalled) {
            // The signal handler may run after close returns, so its log is polled.
            EXPECT_TRUE(WaitFor([&] { return !ended.empty(); }));
            EXPECT_EQ(ended, std::vector<int>{SIGTERM});
        }
        Form.reset();   // the windows' own stores do not wait for the lock again
        EXPECT_EQ(ReadAll(Hive), before);
    }
}

// The window is closed maximised after a resize to 700 x 450, then reopened twice, to check the
// stored state and bounds.
TEST_F(StudioTest, AWindowClosedMaximisedOpensMaximisedOverItsRestoredBounds) {
    {
        TMainForm& form = Start();
        form.resize(700, 450);
        EXPECT_TRUE(WaitFor([&] { return form.size() == QSize(700, 450); }));
        // Maximised after the resize, so that 700 x 450 remains its restored size.
        form.showMaximized();
        EXPECT_TRUE(WaitFor([&] { return form.isMaximized(); }));
        EXPECT_TRUE(form.close());
        Form.reset();
    }
    const auto main = TRegistry::ReadKey(GetSettingsKeyPath("Main"));
    ASSERT_TRUE(main);
    // WindowState 2 is stored with the restored size, not the maximised one.
    for (const TRegistryValue& value : TRegistryValues{
             {"MainForm.Width", 700}, {"MainForm.Height", 450}, {"MainForm.WindowState", 2}})
        EXPECT_NE(std::find(main->begin(), main->end(), value), main->end()) << value.Name;
    {
        TMainForm& form = Start();
        EXPECT_TRUE(WaitFor([&] { return form.isMaximized(); }));
        // Restoring it gives back the stored 700 x 450.
        form.showNormal();
        EXPECT_TRUE(WaitFor([&] { return form.size() == QSize(700, 450); }));
        EXPECT_TRUE(form.close());
        Form.reset();
    }
    // Closed restored: it opens restored.
    TMainForm& form = Start();
    EXPECT_FALSE(form.isMaximized());
    EXPECT_EQ(form.size(), QSize(700, 450));
}

// Stored bounds that are as large as the desktop, or larger, must still leave the framed window on
// the desktop.
TEST_F(StudioTest, AWindowAsLargeAsTheScreenOpensWithItsFrameOnTheScreen) {
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    struct TRow {
        const char* Case;
        int Left, Top, Width, Height;
    };
    // The rows are: exactly the desktop's size but 11 pixels above and left of it; 4000 x 3000 at
    // 300,300; and 10 x 19 pixels smaller at -20,-30.
    for (const TRow& row : {TRow{"as large as the screen, above it", -11, -11, desktop.width(), desktop.height()},
                            TRow{"larger than the screen", 300, 300, 4000, 3000},
                            TRow{"a little smaller", -20, -30, desktop.width() - 10, desktop.height() - 19}}) {
        SCOPED_TRACE(row.Case);
        // Written before Start, so that these bounds are what the start reads.
        TRegistry::ReplaceKeys({{GetSettingsKeyPath("Main"),
                                 {{"MainForm.Left", row.Left},
                                  {"MainForm.Top", row.Top},
                                  {"MainForm.Width", row.Width},
                                  {"MainForm.Height", row.Height}}}});
        TMainForm& form = Start();
        // Once a window manager has framed it, the whole frame lies on the desktop.
        const QRect frame = form.frameGeometry();
        EXPECT_TRUE(WaitFor([&] { return desktop.contains(form.frameGeometry()); }))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Not even the row as large as the desktop opens maximised.
        EXPECT_FALSE(form.isMaximized());
        EXPECT_TRUE(form.close());
        Form.reset();
    }
}

TEST_F(StudioTest, TheSplashHoldsTwoSecondsAtLeast) {
    // The program's own hold, which the fixture shortens for the other cases.
    EXPECT_EQ(ProgramSplashHold, 2000);
    // Puts back the program's own hold, which the fixture shortens for the other cases.
    TMainForm::SetSplashHoldTime(ProgramSplashHold);
    // The splash's show and hide, as they happen.
    struct TWatch : QObject {
        QElapsedTimer Clock;
        qint64 Shown = -1, Hidden = -1;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (qobject_cast<TSplashFrm*>(watched)) {
                if (event->type() == QEvent::Show && Shown < 0) Shown = Clock.elapsed();
                if (event->type() == QEvent::Hide && Hidden < 0) Hidden = Clock.elapsed();
            }
            // Returns false, so the splash still gets every event.
            return false;
        }
    } watch;
    watch.Clock.start();
    qApp->installEventFilter(&watch);
    Start();
    qApp->removeEventFilter(&watch);
    ASSERT_GE(watch.Shown, 0);
    ASSERT_GE(watch.Hidden, 0);
    // At least 2000 ms between the splash being shown and being hidden.
    EXPECT_GE(watch.Hidden - watch.Shown, 2000);
}

// The program itself, named a project it cannot load: it shows why, and once the box is closed as a user
// closes it, it ends with status 1.
TEST_F(StudioTest, TheProgramEndsWithStatusOneWhenItsCommandLineProjectCannotBeLoaded) {
    // The program is run as its own process, so its exit status can be read.
    const std::string project = Folder.File("broken.ovp");
    // "12a" is not a number, so the project cannot be loaded.
    WriteAll(project, "[Project]\nItemStep=12a\nItem0=Hello\n[Hello]\nItemType=1\nText=Hello\n");
    QProcess studio;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program's settings at this case's hive.
    environment.insert("OVALON_REGISTRY_FILE", QString::fromStdString(Hive));
    studio.setProcessEnvironment(environment);
    studio.start(QString::fromUtf8(OVALON_STUDIO_PROGRAM), {QString::fromStdString(project)});
    ASSERT_TRUE(studio.waitForStarted(5000));
    // Kills the program if the case ends early, so that no studio is left running.
    const auto stop = qScopeGuard([&studio] {
        if (studio.state() == QProcess::NotRunning) return;
        studio.kill();
        studio.waitForFinished(5000);
    });
    // The error box: the program's window with the application's title (the main window's caption
    // carries the version as well).
    QString box;
    // xdotool looks for a visible window of this process whose name is exactly "Ovalon Studio" and
    // keeps the first id it prints; the main window's caption also has the version, so it does not
    // match.
    const auto boxShown = [&] {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(studio.processId()),
                                 "--name", "^Ovalon Studio$"});
        if (!search.waitForFinished(5000) || search.exitCode() != 0) return false;
        box = QString::fromLatin1(search.readAllStandardOutput()).split('\n').value(0).trimmed();
        return !box.isEmpty();
    };
    // Waits up to 30 s for the box, or stops early if the program has ended.
    ASSERT_TRUE(WaitFor([&] { return boxShown() || studio.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(studio.state(), QProcess::Running) << "ended before its error box was closed";
    // Enter on the box, which takes the keyboard focus first (no window manager gives it).
    QProcess key;
    // windowfocus --sync waits until the focus is on the box before Return is sent.
    key.start("xdotool", {"windowfocus", "--sync", box, "key", "Return"});
    ASSERT_TRUE(key.waitForFinished(10000));
    EXPECT_TRUE(studio.waitForFinished(15000));
    EXPECT_EQ(studio.exitStatus(), QProcess::NormalExit);
    // Status 1 from a normal exit, not from a crash or a kill.
    EXPECT_EQ(studio.exitCode(), 1);
}

// Checks each action's category, texts, shortcut, picture and enabled rule, with and without a
// project, then the large twins, menus, tool bar and popup menu.
TEST_F(StudioTest, ActionTableMenusAndToolBar) {
    TMainForm& form = Start();
    const struct {
        TAction* Action;
        const char* Category;
        const char* Caption;
        const char* Hint;
        const char* Shortcut;
        int Picture;
        // A Picture of -1 means no icon, as the icon check below requires.
        bool WithoutProject;   // enabled before any New or Open
        bool WithProject;   // enabled with a new project
    } cases[] = {
        {form.NewAction, "File", "New", "Create a new project", "Ctrl+N", 2, true, true},
        {form.OpenAction, "File", "Open", "", "Ctrl+O", 1, true, true},
        {form.SaveAction, "File", "Save", "Save the current project", "Ctrl+S", 9, false, false},
        {form.SaveAsAction, "File", "Save As...", "Save As the current project", "Ctrl+Alt+S", 9, false,
         true},
        {form.ExitAction, "File", "Exit", "Close the application", "", -1, true, true},
        {form.EditCut1, "Edit", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard", "Ctrl+X", 13,
         false, false},
        {form.EditCopy1, "Edit", "&Copy", "Copy|Copies the selection and puts it on the Clipboard", "Ctrl+C",
         14, false, false},
        {form.EditPaste1, "Edit", "&Paste", "Paste|Inserts Clipboard contents", "Ctrl+V", 15, false, false},
        {form.ProjectPropertiesAction, "Project", "Project properties...",
         "Show the properties of current project", "F4", -1, false, true},
        {form.AddProjectItemAction, "Project", "Add item", "You can add a project item", "Ctrl+Ins", 3, false,
         true},
        {form.RemoveProjectItemAction, "Project", "Remove item", "Remove a project item", "Ctrl+Del", 4,
         false, false},
        {form.ItemMoveUpAction, "Project", "Move up", "Move up the selected item", "Ctrl+U", 6, false, false},
        {form.ItemMoveDownAction, "Project", "Move down", "Move down the selected item", "Ctrl+D", 5, false,
         false},
        {form.ItemPropertiesAction, "Project", "Properties...",
         "Show the properties of selected project item", "F3", -1, false, false},
        {form.PreviewAction, "Run", "Preview", "Play your project in editor window", "F8", 0, false, false},
        {form.PlayAction, "Run", "Play", "Play your project in new window", "F9", 10, false, false},
        {form.PauseAction, "Run", "Pause", "Pause the preview or run to able to continue", "F10", -1, false,
         false},
        {form.StopAction, "Run", "Stop", "You can stop the preview or run", "F11", 16, false, false},
        {form.ShowAxesAction, "Preview", "Show axes", "", "", -1, false, true},
        {form.ShowFPSAction, "Preview", "Show frame/sec", "", "", -1, false, true},
        {form.ShowDistanceCubeAction, "Preview", "Show distance cube", "", "", -1, false, true},
        {form.CustomizeToolBarAction, "Options", "Customize toolbars...",
         "Shows the customize dialog of menu and toolbard to able to modify them properties", "", 14, true,
         true},
        {form.PreferencesAction, "Options", "Preferences...", "Show the preferences of application", "", -1,
         false, false},
        {form.HelpAction, "About", "Help", "", "F1", -1, false, false},
        {form.AboutAction, "About", "About", "", "", -1, true, true},
    };
    // The table must cover every action in the list: the two counts are equal.
    EXPECT_EQ(form.ActionList->Actions().size(), std::size(cases));
    // Pass 0 runs before any project exists, pass 1 after New; UpdateAll applies the enabled rules
    // before each check.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) form.NewAction->Execute();
        form.ActionList->UpdateAll();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Action->objectName().toStdString() +
                         (pass ? " with a project" : " without a project"));
            EXPECT_EQ(c.Action->Category(), c.Category);
            EXPECT_EQ(c.Action->Caption(), c.Caption);
            EXPECT_EQ(c.Action->Hint(), c.Hint);
            // PortableText gives the same spelling, such as "Ctrl+N", on every platform.
            EXPECT_EQ(c.Action->shortcut().toString(QKeySequence::PortableText), c.Shortcut);
            EXPECT_EQ(c.Action->ImageIndex(), c.Picture);
            EXPECT_EQ(c.Action->icon().isNull(), c.Picture < 0);
            EXPECT_EQ(c.Action->isEnabled(), pass ? c.WithProject : c.WithoutProject);
        }
    }
    // A hint "Cut|Cuts the selection..." splits at '|' into the short hint before it and the long
    // hint after it.
    EXPECT_EQ(form.EditCut1->ShortHint(), "Cut");
    EXPECT_EQ(form.EditCut1->LongHint(), "Cuts the selection and puts it on the Clipboard");
    // Commands without a rule or command never run, whoever asks.
    EXPECT_FALSE(form.PreferencesAction->Execute());
    EXPECT_FALSE(form.HelpAction->Execute());
    EXPECT_FALSE(form.PlayAction->Execute());

    // The five large twins share their models' texts, shortcuts and rules, with pictures of their own.
    const struct {
        TAction* Twin;
        TAction* Model;
        int Picture;
    } twins[] = {
        {form.PreviewLargeAction, form.PreviewAction, 0},
        {form.AddProjectItemLargeAction, form.AddProjectItemAction, 2},
        {form.RemoveProjectItemLargeAction, form.RemoveProjectItemAction, 6},
        {form.PlayLargeAction, form.PlayAction, 5},
        {form.StopLargeAction, form.StopAction, 10},
    };
    // Each twin has its model's texts, shortcut and enabled state, but its own picture.
    for (const auto& t : twins) {
        SCOPED_TRACE(t.Twin->objectName().toStdString());
        EXPECT_EQ(t.Twin->Model(), t.Model);
        EXPECT_EQ(t.Twin->Category(), t.Model->Category());
        EXPECT_EQ(t.Twin->Caption(), t.Model->Caption());
        EXPECT_EQ(t.Twin->Hint(), t.Model->Hint());
        EXPECT_EQ(t.Twin->shortcut(), t.Model->shortcut());
        EXPECT_EQ(t.Twin->ImageIndex(), t.Picture);
        EXPECT_FALSE(t.Twin->icon().isNull());
        EXPECT_EQ(t.Twin->isEnabled(), t.Model->isEnabled());
    }
    // A twin follows whatever rule and command its model is given later.
    int runs = 0;
    // The rule and the command are given to the model after the twin exists; the twin's Execute
    // still follows them.
    form.PlayAction->OnUpdate = [] { return true; };
    form.PlayAction->OnExecute = [&runs] { ++runs; };
    EXPECT_TRUE(form.PlayLargeAction->Execute());
    EXPECT_EQ(runs, 1);
    form.PlayAction->OnUpdate = [] { return false; };
    // With the model's rule false, the twin's Execute returns false and the command does not run,
    // so runs stays 1.
    EXPECT_FALSE(form.PlayLargeAction->Execute());
    EXPECT_EQ(runs, 1);

    // The texts of a widget's actions in order, with separators written as "-".
    const auto entries = [](const QWidget* widget) {
        QStringList texts;
        for (const QAction* action : widget->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        return texts;
    };
    QStringList menus;
    for (const QAction* menu : form.ActionMainMenuBar->actions()) menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&Project", "&Run", "&Options", "&About"}));
    const std::vector<QStringList> items = {
        {"&New", "&Open", "&Save", "S&ave As...", "&Exit"},
        {"Cu&t", "&Copy", "&Paste"},
        {"Pro&ject properties...", "-", "&Add item", "&Remove item", "-", "&Move up", "M&ove down", "-",
         "&Properties..."},
        {"&Preview", "P&lay", "P&ause", "S&top"},
        {"&Customize toolbars...", "&Preferences..."},
        {"&Help", "&About"},
    };
    // Each top-level menu's entries, in the same order as the menu titles.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(entries(form.ActionMainMenuBar->actions()[static_cast<int>(i)]->menu()), items[i]);
    EXPECT_EQ(entries(form.ActionToolBar),
              QStringList({"&Add item", "&Remove item", "-", "&Preview", "P&lay", "&Stop"}));
    // The tool bar holds the large twins, not their models.
    EXPECT_EQ(form.ActionToolBar->actions()[0], form.AddProjectItemLargeAction);
    EXPECT_EQ(form.ActionToolBar->actions()[5], form.StopLargeAction);
    // The project popup has the same entries as the Project menu.
    EXPECT_EQ(entries(form.ProjectPopupMenu), items[2]);
    EXPECT_EQ(form.ProjectPopupMenu->defaultAction(), form.ItemPropertiesAction);
}

// The edit actions act on the focused line edit, and the check options toggle both from the action
// and from their check boxes.
TEST_F(StudioTest, EditActionsFollowTheFocusedEditAndCheckOptionsToggle) {
    TMainForm& form = Start();
    // A line edit placed on the project sheet, so that the edit actions have a focused edit to act
    // on.
    auto* edit = new QLineEdit(QStringLiteral("clip me"), form.ProjectSheet);
    edit->show();
    form.activateWindow();
    edit->setFocus();
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit; }));
    // Selects "clip", the first four characters.
    edit->setSelection(0, 4);
    form.ActionList->UpdateAll();
    EXPECT_TRUE(form.EditCut1->isEnabled());
    EXPECT_TRUE(form.EditCopy1->isEnabled());
    EXPECT_TRUE(form.EditCut1->Execute());
    // Cutting those four characters leaves " me".
    EXPECT_EQ(edit->text(), " me");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "clip");
    // The clipboard change reaches the paste rule through the event loop, so UpdateAll runs on
    // each poll; the comma operator returns only the enabled state.
    EXPECT_TRUE(WaitFor([&] { return (form.ActionList->UpdateAll(), form.EditPaste1->isEnabled()); }));
    EXPECT_TRUE(form.EditPaste1->Execute());
    // The cursor is at 0 after the cut, so pasting "clip" restores "clip me".
    EXPECT_EQ(edit->text(), "clip me");
    edit->setReadOnly(true);
    edit->selectAll();
    form.ActionList->UpdateAll();
    // Read-only with everything selected: copy only.
    EXPECT_FALSE(form.EditCut1->isEnabled());
    EXPECT_TRUE(form.EditCopy1->isEnabled());
    EXPECT_FALSE(form.EditPaste1->isEnabled());
    form.ProjectListView->setFocus();
    EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == form.ProjectListView; }));
    form.ActionList->UpdateAll();
    // With the tree focused there is no line edit to copy from.
    EXPECT_FALSE(form.EditCopy1->isEnabled());

    // The check options need a project; each run toggles them, and the check boxes follow both ways.
    EXPECT_FALSE(form.ShowAxesAction->Execute());
    EXPECT_FALSE(form.ShowAxesAction->isChecked());
    form.NewAction->Execute();
    EXPECT_TRUE(form.ShowAxesAction->Execute());
    EXPECT_TRUE(form.ShowAxesAction->isChecked());
    EXPECT_TRUE(form.ShowAxesCheckBox->isChecked());
    form.PageControl->setCurrentWidget(form.PreviewSheet);
    // The check box can be clicked only once the preview sheet shows it.
    EXPECT_TRUE(WaitFor([&] { return form.ShowAxesCheckBox->isVisible() && form.ShowAxesCheckBox->isEnabled(); }));
    // Clicked on the box itself.
    QTest::mouseClick(form.ShowAxesCheckBox, Qt::LeftButton, {},
                      QPoint(8, form.ShowAxesCheckBox->height() / 2));
    EXPECT_FALSE(form.ShowAxesAction->isChecked());
    EXPECT_FALSE(form.ShowAxesCheckBox->isChecked());
    QTest::mouseClick(form.ShowFPSCheckBox, Qt::LeftButton, {},
                      QPoint(8, form.ShowFPSCheckBox->height() / 2));
    EXPECT_TRUE(form.ShowFPSAction->isChecked());
    EXPECT_EQ(form.ShowDistanceCubeCheckBox->text(), "Show distance cube");
}

// Without the seams, the first half drives the real Save As and Open dialogs; after a restart with
// the seams, the rest covers Open, Save As, Save, cancelled dialogs and New.
TEST_F(StudioTest, NewOpenSaveAndSaveAsStates) {
    TMainForm& form = Start(false);
    const auto expect = [&](const char* step, const std::string& fileName, bool modified, bool saveEnabled) {
        SCOPED_TRACE(step);
        ASSERT_NE(form.Project(), nullptr);
        form.ActionList->UpdateAll();
        EXPECT_EQ(form.Project()->FileName, fileName);
        EXPECT_EQ(form.Project()->Modified, modified);
        EXPECT_EQ(form.windowTitle(), Caption(fileName));
        EXPECT_EQ(form.SaveAction->isEnabled(), saveEnabled);
        EXPECT_TRUE(form.SaveAsAction->isEnabled());
    };
    form.ActionList->UpdateAll();
    EXPECT_FALSE(form.SaveAction->isEnabled());
    EXPECT_FALSE(form.SaveAsAction->isEnabled());

    form.NewAction->Execute();
    // A new project is named "untitled.ovp", is unmodified, and has Save off but Save As on.
    expect("new", "untitled.ovp", false, false);
    EXPECT_EQ(form.MainFrame(), form.AboutFrm());
    EXPECT_EQ(form.BottomFrame(), form.WelcomeFrm());
    // Ctrl+S does nothing while the project is not modified.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Save of an unnamed project goes to Save As: the real dialog, with its title, the name typed without
    // the extension, the default extension added.
    form.Project()->Modified = true;
    form.SaveDialog->setDirectory(QString::fromStdString(Folder.Path));
    const std::string first = Folder.File("first.ovp");
    QString title;
    // Registered before the key press, because the press blocks inside the modal dialog until that
    // dialog is answered.
    OnNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        TypeFileName(modal, "first", QString::fromStdString(first));
    });
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(title, "Save project...");
    // After saving, the project has the dialog's name, is unmodified, and Save is off again.
    expect("saved through the dialog", first, false, false);
    EXPECT_NE(ReadAll(first).find("[Project]"), std::string::npos);

    // Open through the real dialog: a name that does not exist is accepted and gives an empty project.
    form.OpenDialog->setDirectory(QString::fromStdString(Folder.Path));
    const std::string missing = Folder.File("missing.ovp");
    OnNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        TypeFileName(modal, "missing.ovp", QString::fromStdString(missing));
    });
    form.OpenAction->Run();
    EXPECT_EQ(title, "Open project...");
    expect("opened a missing name", missing, false, false);
    // The empty project is not written, so the missing file is still missing.
    EXPECT_EQ(form.Project()->Items.Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(missing)));
    EXPECT_EQ(form.OpenDialog->nameFilters(), QStringList({"Ovalon Studio Project (*.ovp)"}));
    EXPECT_EQ(form.OpenDialog->defaultSuffix(), "ovp");
    EXPECT_EQ(form.SaveDialog->defaultSuffix(), "ovp");

    // The rest through the seam.
    Form.reset();
    TMainForm& next = Start();
    const auto state = [&](const char* step, const std::string& fileName, bool modified, bool saveEnabled) {
        SCOPED_TRACE(step);
        ASSERT_NE(next.Project(), nullptr);
        next.ActionList->UpdateAll();
        EXPECT_EQ(next.Project()->FileName, fileName);
        EXPECT_EQ(next.Project()->Modified, modified);
        EXPECT_EQ(next.windowTitle(), Caption(fileName));
        EXPECT_EQ(next.SaveAction->isEnabled(), saveEnabled);
    };
    const std::string shown = Folder.File("shown.ovp");
    WriteAll(shown, TwoItems);
    Names = {shown};
    next.OpenAction->Run();
    state("opened", shown, false, false);
    EXPECT_EQ(Dialogs, std::vector<QString>({"Open project..."}));
    EXPECT_EQ(Rows(), std::vector<QString>({"Hello", "Pause"}));
    // Each row's image role holds its item's ItemType: 1 for Hello, 4 for Pause.
    EXPECT_EQ(next.ProjectListView->topLevelItem(0)->data(0, ProjectListImageRole).toInt(), 1);
    EXPECT_EQ(next.ProjectListView->topLevelItem(1)->data(0, ProjectListImageRole).toInt(), 4);
    EXPECT_EQ(next.Project()->ItemStep, 0.5);

    // Save As of an unmodified project writes under the new name.
    const std::string copy = Folder.File("copy.ovp");
    Names = {copy};
    next.SaveAsAction->Run();
    state("saved as", copy, false, false);
    EXPECT_NE(ReadAll(copy).find("[Hello]"), std::string::npos);
    // Save of a named, modified project writes to its name without a dialog.
    next.Project()->ItemStep = 0.75;
    next.Project()->Modified = true;
    state("changed", copy, true, true);
    next.SaveAction->Run();
    state("saved", copy, false, false);
    EXPECT_NE(ReadAll(copy).find("ItemStep=0.75"), std::string::npos);
    // Save of a named project asked no name, so only the Open and Save As dialogs were logged.
    EXPECT_EQ(Dialogs.size(), 2u);
    // Each dialog offers the name last chosen in it.
    Names = {std::nullopt, std::nullopt};
    next.SaveAsAction->Run();
    next.OpenAction->Run();
    // The Open dialog offers the file last opened in it; the Save As dialog offers the file last
    // saved as.
    EXPECT_EQ(Offered.back(), QString::fromStdString(shown));
    EXPECT_EQ(Offered[Offered.size() - 2], QString::fromStdString(copy));
    state("cancelled dialogs", copy, false, false);

    // New clears the list; the save prompt is not asked for an unmodified project.
    next.NewAction->Run();
    state("new again", "untitled.ovp", false, false);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(Prompts.empty());
    EXPECT_TRUE(Errors.empty());
}

// A modified project is put to the save prompt by New, Open, close and the welcome link, and each
// answer must abort or go on as the table says.
TEST_F(StudioTest, SavePromptAnswers) {
    // The real message box once: its text, and Yes followed by a cancelled Save As aborts New.
    {
        TMainForm& form = Start(false);
        form.NewAction->Execute();
        TProject* project = form.Project();
        project->Modified = true;
        QString text;
        // Inside the box, a second watch is registered for the Save As dialog that Yes opens, then
        // Yes is clicked; that dialog is then rejected.
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            EXPECT_NE(box->button(QMessageBox::No), nullptr);
            EXPECT_NE(box->button(QMessageBox::Cancel), nullptr);
            OnNextModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
            box->button(QMessageBox::Yes)->click();
        });
        form.NewAction->Run();
        EXPECT_EQ(text, "Do you want to save the untitled.ovp file?");
        // A cancelled Save As aborts New, so the same project is still there and still modified.
        EXPECT_EQ(form.Project(), project);
        EXPECT_TRUE(project->Modified);
        Form.reset();
    }
    const std::string other = Folder.File("other.ovp");
    WriteAll(other, TwoItems);
    // The four ways that lead to the save prompt.
    enum TTrigger { tNew, tOpen, tClose, tNewLink };
    const struct {
        const char* Name;
        TTrigger Trigger;
        std::deque<QMessageBox::StandardButton> Answers;
        std::deque<std::optional<std::string>> Names;
        bool GoesOn;
    } cases[] = {
        {"New, Yes, Save As cancelled", tNew, {QMessageBox::Yes}, {std::nullopt}, false},
        {"Open, Yes, Save As cancelled", tOpen, {QMessageBox::Yes}, {std::nullopt}, false},
        {"closing, Yes, Save As cancelled", tClose, {QMessageBox::Yes}, {std::nullopt}, false},
        {"New, Cancel", tNew, {QMessageBox::Cancel}, {}, false},
        {"closing, Cancel", tClose, {QMessageBox::Cancel}, {}, false},
        {"the first welcome link, Cancel", tNewLink, {QMessageBox::Cancel}, {}, false},
        {"New, No", tNew, {QMessageBox::No}, {}, true},
        {"Open, No", tOpen, {QMessageBox::No}, {other}, true},
        {"closing, No", tClose, {QMessageBox::No}, {}, true},
        {"New, Yes, saved", tNew, {QMessageBox::Yes}, {Folder.File("kept.ovp")}, true},
    };
    // kept.ovp does not exist yet, so finding it at the end proves that the saving case wrote it.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Folder.File("kept.ovp"))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Prompts.clear();
        Dialogs.clear();
        TMainForm& form = Start();
        form.NewAction->Execute();
        TProject* project = form.Project();
        project->Modified = true;
        // The name marks the old project, so the case can tell whether it was replaced.
        project->ProjectName = "the first";
        Answers = c.Answers;
        Names = c.Names;
        bool closed = false;
        switch (c.Trigger) {
        case tNew:
            form.NewAction->Run();
            break;
        case tOpen:
            form.OpenAction->Run();
            break;
        case tClose:
            // close() returns whether the window actually closed.
            closed = form.close();
            break;
        case tNewLink:
            // The welcome frame's New label is clicked as a user clicks it.
            QTest::mouseClick(form.WelcomeFrm()->NewLabel, Qt::LeftButton);
            break;
        }
        // Every trigger asks exactly once, with the untitled name.
        EXPECT_EQ(Prompts, std::vector<QString>({"Do you want to save the untitled.ovp file?"}));
        if (c.Trigger == tClose) {
            // Closing goes on only for No; when aborted, the window stays visible.
            EXPECT_EQ(closed, c.GoesOn);
            EXPECT_EQ(form.isVisible(), !c.GoesOn);
        } else if (c.GoesOn) {
            // Going on replaces the project: the marked name is gone and the new one is
            // unmodified.
            EXPECT_NE(form.Project()->ProjectName, "the first");
            EXPECT_FALSE(form.Project()->Modified);
        } else {
            EXPECT_EQ(form.Project(), project);
            EXPECT_EQ(project->ProjectName, "the first");
            EXPECT_TRUE(project->Modified);
            EXPECT_EQ(form.windowTitle(), Caption("untitled.ovp"));
        }
        // An aborted Open never shows its dialog: only Save As asked for a name.
        if (c.Trigger == tOpen && !c.GoesOn) {
            EXPECT_EQ(Dialogs, std::vector<QString>({"Save project..."}));
        }
        Form.reset();
    }
    // The case that answered Yes and gave a name wrote the project there.
    EXPECT_NE(ReadAll(Folder.File("kept.ovp")).find("[Project]"), std::string::npos);
    EXPECT_TRUE(Errors.empty());
}

// Saving onto an existing file replaces all of its content: the old sections, stray keys and old
// item entries are gone.
TEST_F(StudioTest, SaveAsOntoAnExistingFileLeavesNoneOfItsContent) {
    const std::string target = Folder.File("target.ovp");
    // Old content that the project does not have: an extra section, a stray key, and a sixth item
    // entry.
    WriteAll(target, "[Old]\nKey=1\n[Project]\nStray=2\nItem0=Old\nItem5=Gone\n");
    const std::string source = Folder.File("source.ovp");
    WriteAll(source, TwoItems);
    TMainForm& form = Start();
    // The first name answers Open, the second Save As.
    Names = {source, target};
    form.OpenAction->Run();
    form.SaveAsAction->Run();
    EXPECT_EQ(form.Project()->FileName, target);
    const TIniFile written(target);
    // Exactly the project's current parameters, and nothing else.
    TItemParameters expected(form.Project());
    form.Project()->GetParameters(expected, false);
    int keys = 0;
    for (const std::string& section : written.SectionNames())
        keys += static_cast<int>(written.KeyNames(section).size());
    // Equal key counts and matching values together mean that the file holds nothing beyond the
    // parameters.
    EXPECT_EQ(keys, expected.Count());
    for (int i = 0; i < expected.Count(); ++i)
        EXPECT_EQ(written.ReadString(expected[i].Section, expected[i].Name), expected[i].Value)
            << expected[i].Section << "." << expected[i].Name;
    const std::string text = ReadAll(target);
    EXPECT_EQ(text.find("[Old]"), std::string::npos);
    EXPECT_EQ(text.find("Stray"), std::string::npos);
    EXPECT_EQ(text.find("Item5"), std::string::npos);
    EXPECT_TRUE(Errors.empty());
}

// Opening a name that does not exist gives an empty project under that name, with no error; a
// broken file gives one report and a fresh untitled project.
TEST_F(StudioTest, OpenOfAMissingNameAndOfABrokenFile) {
    TMainForm& form = Start();
    const std::string missing = Folder.File("nothing-here.ovp");
    Names = {missing};
    form.OpenAction->Run();
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(form.Project()->FileName, missing);
    EXPECT_EQ(form.Project()->Items.Count(), 0);
    EXPECT_FALSE(form.Project()->Modified);
    EXPECT_EQ(form.windowTitle(), Caption(missing));

    const struct {
        const char* Name;
        const char* Text;
    } broken[] = {
        {"an item of no kind", "[Project]\nItem0=Odd\n[Odd]\nItemType=3\n"},
        {"a good item before a bad one", "[Project]\nItem0=Hello\nItem1=Bad\n[Hello]\nItemType=1\nText=Hi\n"
                                         "[Bad]\nItemType=1\nItemRepeat=many\n"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        const std::string path = Folder.File("broken.ovp");
        WriteAll(path, c.Text);
        Names = {path};
        form.OpenAction->Run();
        DeliverReports();
        ASSERT_EQ(Errors.size(), 1u);
        // rfind at position 0 tests only that the message begins with this text.
        EXPECT_EQ(Errors[0].rfind("Eror in item parameter loading. ", 0), 0u) << Errors[0];
        ASSERT_NE(form.Project(), nullptr);
        // A failed open leaves a fresh untitled project, not a part of the broken file.
        EXPECT_EQ(form.Project()->FileName, "untitled.ovp");
        EXPECT_FALSE(form.Project()->Modified);
        EXPECT_EQ(form.windowTitle(), Caption("untitled.ovp"));
        // The list holds exactly one row for each item of the project.
        EXPECT_EQ(form.ProjectListView->topLevelItemCount(), form.Project()->Items.Count());
        EXPECT_EQ(form.MainFrame(), form.AboutFrm());
        EXPECT_EQ(form.BottomFrame(), form.WelcomeFrm());
    }
}

// A save that cannot be written leaves the old file and the caption as they were and keeps the
// project modified; a later save that succeeds clears all of this.
TEST_F(StudioTest, AFailedWriteKeepsTheOldFileAndTheProjectModified) {
    TMainForm& form = Start();
    const std::string path = Folder.File("kept.ovp");
    WriteAll(path, TwoItems);
    Names = {path};
    form.OpenAction->Run();
    form.SaveAction->Execute();   // not modified: nothing written
    const std::string before = ReadAll(path);
    EXPECT_EQ(before, TwoItems);
    form.Project()->ItemStep = 0.9;
    form.Project()->Modified = true;

    // Writes beyond 64 bytes fail (also for root); the old file is larger and is left as it is.
    const auto failingWrites = [](auto&& run) {
        // SIGXFSZ is ignored, so that a write past the limit fails with an error instead of ending
        // the process.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered, to 64 bytes; the old limit and the signal's handling are
        // put back afterwards.
        small.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &small);
        run();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    };
    failingWrites([&] { form.SaveAction->Run(); });
    DeliverReports();
    ASSERT_EQ(Errors.size(), 1u);
    // "File too large" is the system's text for a write over the file-size limit.
    EXPECT_EQ(Errors[0], "Unable to write to " + path + ". File too large");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_TRUE(form.Project()->Modified);
    EXPECT_EQ(form.windowTitle(), Caption(path));

    // Save As has already taken the new name; the caption stays until a write completes.
    const std::string other = Folder.File("other.ovp");
    Names = {other};
    failingWrites([&] { form.SaveAsAction->Run(); });
    DeliverReports();
    EXPECT_EQ(Errors.size(), 2u);
    // The new name is already taken although the write failed, while the caption still shows the
    // old one.
    EXPECT_EQ(form.Project()->FileName, other);
    EXPECT_TRUE(form.Project()->Modified);
    EXPECT_EQ(form.windowTitle(), Caption(path));
    // The failed write leaves no file under the new name.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(other)));

    // Without the limit, Save writes to the name that Save As took, and the caption follows.
    form.SaveAction->Run();
    DeliverReports();
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_FALSE(form.Project()->Modified);
    EXPECT_EQ(form.windowTitle(), Caption(other));
    EXPECT_NE(ReadAll(other).find("ItemStep=0.9"), std::string::npos);
    // The first file is never touched after its failed save.
    EXPECT_EQ(ReadAll(path), before);
}

// The customize dialog adds, restyles and removes tool-bar entries and removes a menu entry; the
// hint controller shows an action's short hint and no hint for an action without one.
TEST_F(StudioTest, CustomizeDialogAndHints) {
    TMainForm& form = Start();
    form.CustomizeToolBarAction->Run();
    TCustomizeDialog* dialog = form.CustomizeDlg();
    EXPECT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
    // Not modal and kept on top, so the main window stays usable while the dialog is open.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);

    // The tool bar takes New on and off, and a button can show its caption only.
    dialog->TargetBox->setCurrentIndex(0);
    dialog->CategoryList->setCurrentRow(0);   // File
    EXPECT_EQ(dialog->CategoryList->currentItem()->text(), "File");
    EXPECT_EQ(dialog->ActionsList->currentItem()->text(), "New");
    // The last row of the entry list is selected before Add.
    dialog->EntryList->setCurrentRow(dialog->EntryList->count() - 1);
    dialog->AddButton->click();
    ASSERT_TRUE(form.ActionToolBar->actions().contains(form.NewAction));
    auto* button = qobject_cast<QToolButton*>(form.ActionToolBar->widgetForAction(form.NewAction));
    ASSERT_NE(button, nullptr);
    dialog->ButtonStyleBox->setCurrentIndex(dialog->ButtonStyleBox->findText("Caption"));
    // setCurrentIndex emits only currentIndexChanged, not activated, so activated is emitted here
    // by hand.
    emit dialog->ButtonStyleBox->activated(dialog->ButtonStyleBox->currentIndex());
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
    dialog->RemoveButton->click();
    EXPECT_FALSE(form.ActionToolBar->actions().contains(form.NewAction));

    // Exit taken out of the File menu still closes by its action.
    dialog->TargetBox->setCurrentIndex(1);
    const QMenu* fileMenu = form.ActionMainMenuBar->actions()[0]->menu();
    dialog->EntryList->setCurrentRow(static_cast<int>(fileMenu->actions().indexOf(form.ExitAction)));
    dialog->RemoveButton->click();
    EXPECT_FALSE(fileMenu->actions().contains(form.ExitAction));
    // Removing Exit from the menu leaves the action itself enabled.
    EXPECT_TRUE(form.ExitAction->isEnabled());
    dialog->CloseButton->click();
    EXPECT_TRUE(WaitFor([&] { return !dialog->isVisible(); }));

    // Hints: an action's short hint in a call-out; an action without a hint shows none.
    auto* hints = form.findChild<THintStyleController*>();
    ASSERT_NE(hints, nullptr);
    QWidget* add = form.ActionToolBar->widgetForAction(form.AddProjectItemLargeAction);
    // A tool-tip event is sent straight to the button, as hovering would send it.
    QHelpEvent help(QEvent::ToolTip, add->rect().center(), add->mapToGlobal(add->rect().center()));
    QApplication::sendEvent(add, &help);
    EXPECT_TRUE(hints->HintWindow()->isVisible());
    EXPECT_EQ(hints->HintWindow()->Text(), "You can add a project item");
    hints->HideHint();
    // Open has an empty hint, so its button must show no call-out.
    form.ActionToolBar->addAction(form.OpenAction);
    QWidget* open = form.ActionToolBar->widgetForAction(form.OpenAction);
    QHelpEvent none(QEvent::ToolTip, open->rect().center(), open->mapToGlobal(open->rect().center()));
    QApplication::sendEvent(open, &none);
    EXPECT_FALSE(hints->HintWindow()->isVisible());
}

// The large twins have their own category in the customize dialog, and actions dragged from its
// list can be dropped onto the tool bar and the menu bar.
TEST_F(StudioTest, CustomizeDialogListsTheLargeActionsAndTakesDraggedActions) {
    TMainForm& form = Start();
    form.CustomizeToolBarAction->Run();
    TCustomizeDialog* dialog = form.CustomizeDlg();
    EXPECT_TRUE(WaitFor([&] { return dialog->isVisible(); }));

    // The categories, then the linked list of the tool bar's twins under its caption.
    QStringList categories;
    for (int i = 0; i < dialog->CategoryList->count(); ++i) categories << dialog->CategoryList->item(i)->text();
    EXPECT_EQ(categories, QStringList({"File", "Edit", "Project", "Run", "Preview", "Options", "About",
                                       "Toolbar actions (large)"}));
    // Each row's tool tip holds the action's object name.
    const auto listed = [&] {
        QStringList names;
        for (int i = 0; i < dialog->ActionsList->count(); ++i)
            names << dialog->ActionsList->item(i)->toolTip();
        return names;
    };
    dialog->CategoryList->setCurrentRow(3);
    EXPECT_EQ(listed(), QStringList({"PreviewAction", "PlayAction", "PauseAction", "StopAction"}));
    dialog->CategoryList->setCurrentRow(7);
    EXPECT_EQ(listed(), QStringList({"PreviewLargeAction", "AddProjectItemLargeAction",
                                     "RemoveProjectItemLargeAction", "PlayLargeAction", "StopLargeAction"}));

    // What a drag from the list carries, dropped as a drag brings it (enter, move, drop).
    const auto dragged = [&](const QString& category, const QString& name) {
        dialog->CategoryList->setCurrentRow(static_cast<int>(categories.indexOf(category)));
        // The "*" wildcard matches every row.
        const QList<QListWidgetItem*> rows = dialog->ActionsList->findItems("*", Qt::MatchWildcard);
        for (QListWidgetItem* row : rows)
            if (row->toolTip() == name) {
                const QModelIndex index = dialog->ActionsList->model()->index(dialog->ActionsList->row(row), 0);
                return std::unique_ptr<QMimeData>(dialog->ActionsList->model()->mimeData({index}));
            }
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return std::unique_ptr<QMimeData>();
    };
    // Sends enter, move and drop in that order, as a real drag does; a refused enter stops it with
    // false.
    const auto drop = [](QWidget* bar, const QMimeData* data, const QPoint& at) {
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &dropped);
        return dropped.isAccepted();
    };

    // Onto the tool bar, on the left half of Preview: before it; on the right half of Stop: after it.
    QToolBar* tools = form.ActionToolBar;
    const QRect preview = tools->actionGeometry(form.PreviewLargeAction);
    auto data = dragged("File", "NewAction");
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->hasFormat(TCustomizeDialog::ActionMimeType));
    // A quarter width left of Preview's centre lies in its left half, so New goes in just before
    // Preview.
    ASSERT_TRUE(drop(tools, data.get(), preview.center() - QPoint(preview.width() / 4, 0)));
    EXPECT_EQ(tools->actions().indexOf(form.NewAction), tools->actions().indexOf(form.PreviewLargeAction) - 1);
    EXPECT_NE(tools->widgetForAction(form.NewAction), nullptr);
    // The same action dragged again moves.
    const QRect stop = tools->actionGeometry(form.StopLargeAction);
    // The same data dropped again moves New to the end instead of adding it twice.
    ASSERT_TRUE(drop(tools, data.get(), stop.center() + QPoint(stop.width() / 4, 0)));
    EXPECT_EQ(tools->actions().count(form.NewAction), 1);
    EXPECT_EQ(tools->actions().back(), form.NewAction);
    // A large twin taken back onto the bar.
    tools->removeAction(form.PlayLargeAction);
    auto play = dragged("Toolbar actions (large)", "PlayLargeAction");
    ASSERT_TRUE(drop(tools, play.get(), stop.center() - QPoint(stop.width() / 4, 0)));
    EXPECT_EQ(tools->actions().indexOf(form.PlayLargeAction), tools->actions().indexOf(form.StopLargeAction) - 1);

    // Onto the menu bar: on a menu's title into that menu, past the titles as an entry of the bar.
    QMenuBar* bar = form.ActionMainMenuBar;
    QMenu* runMenu = bar->actions()[3]->menu();
    auto about = dragged("About", "AboutAction");
    // Dropped on the Run title, the action goes to the end of the Run menu.
    ASSERT_TRUE(drop(bar, about.get(), bar->actionGeometry(bar->actions()[3]).center()));
    EXPECT_EQ(runMenu->actions().back(), form.AboutAction);
    const QRect last = bar->actionGeometry(bar->actions().back());
    // 40 pixels past the last title, it becomes an entry of the bar itself.
    ASSERT_TRUE(drop(bar, about.get(), QPoint(last.right() + 40, last.center().y())));
    EXPECT_EQ(bar->actions().back(), form.AboutAction);
    // The dialog shows what the chosen bar now holds; something else dropped is refused.
    dialog->TargetBox->setCurrentIndex(0);
    // The entry list for the tool bar now ends with the dropped New.
    EXPECT_EQ(dialog->EntryList->item(dialog->EntryList->count() - 1)->text(), "New");
    QMimeData text;
    text.setText("New");
    // Data without the action type is refused at the enter event.
    EXPECT_FALSE(drop(tools, &text, preview.center()));
    dialog->CloseButton->click();
}

// The Preview tab is drawn differently while the mouse is over it and as before once it leaves; a
// menu opened from the bar is shown by a roll effect.
TEST_F(StudioTest, PageTabsLightUpUnderTheMouseAndMenusSlideOpen) {
    TMainForm& form = Start();
    QTabBar* tabs = form.PageControl->tabBar();
    const QRect preview = tabs->tabRect(1);
    // The mouse is moved away first, so that the plain drawing is taken without hover.
    QTest::mouseMove(tabs, tabs->rect().bottomRight() + QPoint(0, 40));
    // A picture of the Preview tab's area only.
    const auto drawnTab = [&] { return tabs->grab(preview).toImage(); };
    EXPECT_TRUE(WaitFor([&] { return !tabs->underMouse(); }));
    const QImage plain = drawnTab();
    QTest::mouseMove(tabs, preview.center());
    EXPECT_TRUE(WaitFor([&] { return drawnTab() != plain; }));
    QTest::mouseMove(tabs, tabs->rect().bottomRight() + QPoint(0, 40));
    EXPECT_TRUE(WaitFor([&] { return drawnTab() == plain; }));

    // A menu opened from the bar slides in: a roll effect shows it, then the menu itself.
    EXPECT_TRUE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeMenu));
    QMenuBar* bar = form.ActionMainMenuBar;
    QMenu* fileMenu = bar->actions()[0]->menu();
    bool rolled = false;
    QTimer poll;
    // Polls every millisecond for a visible top-level widget of class QRollEffect while the menu
    // opens.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            rolled = rolled || (window->isVisible() && QByteArray(window->metaObject()->className()) == "QRollEffect");
    });
    poll.start(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions()[0]).center());
    EXPECT_TRUE(WaitFor([&] { return fileMenu->isVisible(); }));
    poll.stop();
    EXPECT_TRUE(rolled);
    fileMenu->hide();
}

// The real Open and Save As dialogs, each made once and used again, with names typed and Enter pressed
// on the display: the completer's list that the typing opens goes with the dialog, and the keyboard comes
// back to the main window (no window manager hands it back here).
TEST_F(StudioTest, FileDialogsUsedAgainLeaveNoPopUpAndGiveTheKeyboardBack) {
    // Typing and key presses are sent to the X display, so the case needs the xcb platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
    TMainForm& form = Start(false);
    // Any save prompt is answered No without a box.
    form.AskSaveProject = [](const QString&) { return QMessageBox::No; };
    // alpha.ovp and alps.ovp share their start with the typed names, so the typing opens the
    // completer's list.
    for (const char* existing : {"alpha.ovp", "alps.ovp"}) std::ofstream(Folder.File(existing)) << "[Project]\n";
    for (QFileDialog* dialog : {form.OpenDialog, form.SaveDialog}) dialog->setDirectory(QString::fromStdString(Folder.Path));
    ASSERT_TRUE(form.NewAction->Execute());

    bool popUpSeen = false;
    const auto use = [&](QFileDialog* dialog, const QString& name, TAction* command) {
        SCOPED_TRACE(name.toStdString());
        // Queued with no delay, so it runs from the event loop that the dialog's modal run drives
        // once Execute has shown it.
        QTimer::singleShot(0, dialog, [&] {
            // A dialog that never becomes the active window within 5 s is rejected, which ends
            // Execute.
            if (!WaitFor([&] { return QApplication::activeWindow() == dialog; }, 5000)) return dialog->reject();
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!field) return dialog->reject();
            // Ctrl+A selects the field's old text, so the typing replaces it.
            EXPECT_TRUE(PressOnDisplay(QStringLiteral("ctrl+a")));
            EXPECT_TRUE(TypeOnDisplay(name));
            EXPECT_TRUE(WaitFor([&] { return field->text() == name; }, 5000)) << field->text().toStdString();
            // The completer's list must show at least once over all the uses, not in every one.
            popUpSeen = popUpSeen || QApplication::activePopupWidget();
            EXPECT_TRUE(PressOnDisplay(QStringLiteral("Return")));
            if (!WaitFor([&] { return !dialog->isVisible(); }, 5000)) dialog->reject();
        });
        command->Execute();
        // The dialog adds the default suffix: "alpine" becomes alpine.ovp in the folder.
        EXPECT_EQ(form.Project()->FileName, Folder.File(name.toStdString() + ".ovp"));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // No window other than the main form may still be visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            EXPECT_FALSE(window != &form && window->isVisible()) << window->metaObject()->className();
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &form; }, 5000));
        // A shortcut typed on the display reaches the window.
        form.ShowBottomFrame(form.WelcomeFrm());
        EXPECT_TRUE(PressOnDisplay(QStringLiteral("F4")));
        EXPECT_TRUE(WaitFor([&] { return form.BottomFrame() == static_cast<QWidget*>(form.ItemPropertyFrm()); }, 5000));
    };
    // The Save As dialog is used three times and the Open dialog once, each dialog object being
    // reused.
    use(form.SaveDialog, QStringLiteral("alpine"), form.SaveAsAction);
    use(form.SaveDialog, QStringLiteral("alpx"), form.SaveAsAction);
    use(form.OpenDialog, QStringLiteral("alps"), form.OpenAction);
    use(form.SaveDialog, QStringLiteral("alpz"), form.SaveAsAction);
    EXPECT_TRUE(popUpSeen) << "the typing never opened the completer's list";
    EXPECT_TRUE(Errors.empty());
}

}   // namespace

int main(int argc, char** argv) {
    // With no display the offscreen platform is used, where the cases that need X skip; the
    // variable is set before the application object is built, which reads it.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt's own file dialog, whatever desktop dialog the machine offers, so that the tests can drive it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ovalon::TApplication app(argc, argv);
    // Closing a case's last window must not make the application quit before the later cases run.
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
