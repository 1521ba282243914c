// The main window's item list on the real widgets, under an X server (xvfb-run), with a registry file of
// each test's own: adding (the real item-type dialog once, a seam for the rest), removing, moving and
// renaming items, the enabling rules with a real player, the Status column, and the property pages
// reached from the list, edited through the grid and saved into a file that the saver's loader reads.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GridDriver.h"
#include "app/Application.h"
#include "items/FeedProjectItem.h"
#include "items/PictureProjectItem.h"
#include "items/SleepProjectItem.h"
#include "items/StaticTextProjectItem.h"
#include "items/TextFileProjectItem.h"
#include "player/Play.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ItemTypeForm.h"
#include "studio/MainForm.h"
#include "StudioFixture.h"
#include "support/WaitFor.h"

namespace ovalon {

// Gives the window a player of the test's own, as a preview would.
struct TMainFormTestAccess {
    static TPlay* SetPlay(TMainForm& form, std::unique_ptr<TPlay> play) {
        form.FPlay = std::move(play);
        return form.FPlay.get();
    }
};

namespace {

using ovalon::testing::WaitFor;

// Positions in a row of the enabling table.
constexpr std::size_t AddRule = 0;
constexpr std::size_t RemoveRule = 1;

class ItemListTest : public ovalon::testing::TStudioFixture {
protected:
    TMainForm& Start() {
        Create();
        Form->ChooseFileName = [this](QFileDialog&) -> std::optional<std::string> {
            if (Names.empty()) return std::nullopt;
            std::string name = Names.front();
            Names.pop_front();
            return name;
        };
        // The item-type dialog answered through the seam: the entry at Position, then Ok or Cancel.
        Form->RunItemTypeForm = [this](TItemTypeForm& dialog) {
            Dialogs.emplace_back(&dialog);
            dialog.ComboBox->setCurrentIndex(Position);
            return Result;
        };
        // Only the shortcuts need the window active (see PressShortcut).
        (void)ShowActive(1000);
        return *Form;
    }

    // Add item through its action with the dialog's answer.
    void AddItem(int position, int result = QDialog::Accepted) {
        Position = position;
        Result = result;
        Form->AddProjectItemAction->Run();
        DeliverReports();
    }

    TProject& Project() const { return *Form->Project(); }
    QTreeWidget& List() const { return *Form->ProjectListView; }
    QTreeWidgetItem* Row(int i) const { return List().topLevelItem(i); }
    void Select(int i) const { List().setCurrentItem(Row(i)); }

    std::vector<std::string> ItemNames() const {
        std::vector<std::string> names;
        for (const TBaseProjectItem* item : Project().Items) names.push_back(item->Name);
        return names;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (int i = 0; i < List().topLevelItemCount(); ++i)
            captions.push_back(Row(i)->text(0).toStdString());
        return captions;
    }
    // Row i shows item i: its name and its kind's picture.
    void ExpectRowsShowItems() const {
        ASSERT_EQ(List().topLevelItemCount(), Project().Items.Count());
        for (int i = 0; i < Project().Items.Count(); ++i) {
            const TBaseProjectItem* item = Project().Items[i];
            EXPECT_EQ(Row(i)->text(0).toStdString(), item->Name) << "row " << i;
            EXPECT_EQ(Row(i)->data(0, ProjectListImageRole).toInt(), item->ItemType) << "row " << i;
            EXPECT_FALSE(Row(i)->icon(0).isNull()) << "row " << i;
        }
    }
    // The row's Status text; "none" for a row that has no sub-item yet.
    std::string Status(int i) const {
        const QVariant status = Row(i)->data(1, Qt::DisplayRole);
        return status.isValid() ? status.toString().toStdString() : "none";
    }

    // A window shortcut typed into the list; the window must be the active one (other programs on the
    // same display may have taken that from it).
    void PressShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        bool active = false;
        for (int attempt = 0; attempt < 5 && !active; ++attempt) {
            Form->activateWindow();
            active = QTest::qWaitForWindowActive(Form.get(), 1000);
        }
        ASSERT_TRUE(active);
        QTest::keyClick(&List(), key, modifiers);
    }

    // Renames a row through the list's own in-place editor (F2, type, Enter).
    void RenameInPlace(int i, const QString& text) {
        Select(i);
        List().setFocus();
        QTest::keyClick(&List(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (editor = List().viewport()->findChild<QLineEdit*>()) != nullptr; }));
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Delete);
        else
            QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return List().viewport()->findChildren<QLineEdit*>().empty(); }));
    }

    // A real player in a hidden host that is not a window (no display mode is switched).
    TPlay* MakePlayer() {
        return TMainFormTestAccess::SetPlay(*Form, std::make_unique<TPlay>(Form->Project(), PlayHost));
    }
    // Sleep items that are ready at their first step and finished at their second.
    void AddQuickSleeps(int count) {
        for (int i = 0; i < count; ++i) {
            AddItem(itSleep);
            static_cast<TSleepProjectItem*>(Project().Items[Project().Items.Count() - 1])->Delay = -1;
        }
    }

    QWidget PlayHostParent;
    QWidget* PlayHost = new QWidget(&PlayHostParent);
    std::deque<std::string> Names;
    int Position = 0;
    int Result = QDialog::Accepted;
    std::vector<QPointer<TItemTypeForm>> Dialogs;
};

TEST_F(ItemListTest, ListLooksAsAReportOfNamesAndStatuses) {
    TMainForm& form = Start();
    QTreeWidget& list = *form.ProjectListView;
    EXPECT_EQ(list.headerItem()->text(0), "Name");
    EXPECT_EQ(list.headerItem()->text(1), "Status");
    EXPECT_EQ(list.header()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(list.header()->sectionResizeMode(1), QHeaderView::Fixed);
    EXPECT_EQ(list.header()->sectionSize(1), 100);
    EXPECT_EQ(list.header()->sectionSize(0), list.viewport()->width() - 100);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_TRUE(list.viewport()->testAttribute(Qt::WA_Hover));
    EXPECT_EQ(list.contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(list.topLevelItemCount(), 0);
}

TEST_F(ItemListTest, AddItemNamesEachKindFromOneAndTheRealDialogChoosesTheKind) {
    TMainForm& form = Start();
    form.NewAction->Execute();

    // The real dialog once: a new one (not the application's), found among the top-level windows, the
    // second entry chosen from the focused combo box by the keyboard, Ok pressed.
    form.RunItemTypeForm = [](TItemTypeForm& dialog) { return dialog.exec(); };
    QPointer<TItemTypeForm> shown;
    bool comboFocused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TItemTypeForm*>(window);
            if (!dialog || dialog == form.ItemTypeForm() || !dialog->isVisible() || shown) continue;
            shown = dialog;
            comboFocused = dialog->focusWidget() == dialog->ComboBox;
            QTest::keyClick(dialog->ComboBox, Qt::Key_Down);
            QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        }
    });
    poll.start(10);
    form.AddProjectItemAction->Run();
    poll.stop();
    ASSERT_TRUE(shown.isNull()) << "the dialog is freed at the end";
    EXPECT_TRUE(comboFocused);
    ASSERT_EQ(Captions(), std::vector<std::string>{"New Static text Item 1"});
    EXPECT_NE(dynamic_cast<TStaticTextProjectItem*>(Project().Items[0]), nullptr);
    EXPECT_TRUE(Project().Modified);
    ExpectRowsShowItems();

    // Through the seam: each kind by position, its number the smallest free one, letter case counting.
    form.RunItemTypeForm = [this](TItemTypeForm& dialog) {
        Dialogs.emplace_back(&dialog);
        dialog.ComboBox->setCurrentIndex(Position);
        return Result;
    };
    struct {
        int Position;
        const char* Name;
        std::function<bool(TBaseProjectItem*)> IsKind;
    } const table[] = {
        {0, "New Feed Item 1", [](auto* i) { return dynamic_cast<TFeedProjectItem*>(i) != nullptr; }},
        {0, "New Feed Item 2", [](auto* i) { return dynamic_cast<TFeedProjectItem*>(i) != nullptr; }},
        {2, "New Text file Item 1",
         [](auto* i) { return dynamic_cast<TTextFileProjectItem*>(i) != nullptr; }},
        {4, "New Sleep Item 1", [](auto* i) { return dynamic_cast<TSleepProjectItem*>(i) != nullptr; }},
        {5, "New Picture Item 1", [](auto* i) { return dynamic_cast<TPictureProjectItem*>(i) != nullptr; }},
        {1, "New Static text Item 2",
         [](auto* i) { return dynamic_cast<TStaticTextProjectItem*>(i) != nullptr; }},
    };
    for (const auto& entry : table) {
        AddItem(entry.Position);
        TBaseProjectItem* added = Project().Items[Project().Items.Count() - 1];
        EXPECT_EQ(added->Name, entry.Name);
        EXPECT_EQ(added->ItemType, entry.Position) << entry.Name;
        EXPECT_TRUE(entry.IsKind(added)) << entry.Name;
        EXPECT_EQ(added->Project, form.Project());
    }
    EXPECT_TRUE(Errors.empty());
    ExpectRowsShowItems();
    EXPECT_EQ(List().selectedItems().size(), 0) << "adding leaves the selection as it was";

    // The first feed renamed to its own name in other letters: a project file matches sections with the
    // letters a-z folded, so 1 is still taken (and 2); then another name: 1 is free again.
    RenameInPlace(1, "new feed item 1");
    AddItem(0);
    RenameInPlace(1, "Headlines");
    AddItem(0);
    EXPECT_EQ(ItemNames(),
              (std::vector<std::string>{"New Static text Item 1", "Headlines", "New Feed Item 2",
                                        "New Text file Item 1", "New Sleep Item 1", "New Picture Item 1",
                                        "New Static text Item 2", "New Feed Item 3", "New Feed Item 1"}));
    ExpectRowsShowItems();
    for (const QPointer<TItemTypeForm>& dialog : Dialogs) EXPECT_TRUE(dialog.isNull());
}

// A project of 2,000 sleep items numbered 1 to 2,001 but for 1,500, in mixed letter case: Add item takes
// the free number and then the next one after the last; none of the case variants is taken again.
TEST_F(ItemListTest, AddItemSkipsEveryNumberWhoseNameARowBearsInAnyLetterCase) {
    TMainForm& form = Start();
    std::string index = "[Project]\n", sections;
    int item = 0;
    for (int n = 1; n <= 2001; ++n) {
        if (n == 1500) continue;
        const std::string name = (n % 2 ? "new sleep item " : "NEW SLEEP ITEM ") + std::to_string(n);
        index += "Item" + std::to_string(item++) + "=" + name + "\n";
        sections += "[" + name + "]\nItemType=4\n";
    }
    const std::string file = Folder.File("many.ovp");
    std::ofstream(file) << index << sections;
    form.OpenProjectFile(file);
    ASSERT_EQ(List().topLevelItemCount(), 2000);

    AddItem(itSleep);
    AddItem(itSleep);
    ASSERT_EQ(Project().Items.Count(), 2002);
    EXPECT_EQ(Project().Items[2000]->Name, "New Sleep Item 1500");
    EXPECT_EQ(Project().Items[2001]->Name, "New Sleep Item 2002");
    EXPECT_TRUE(Errors.empty());
    ExpectRowsShowItems();
}

// A name that the column cuts off shows whole in a tip; a name that fits shows none.
TEST_F(ItemListTest, ANameCutOffShowsWholeInATip) {
    TMainForm& form = Start();
    const std::string file = Folder.File("names.ovp");
    const std::string longName = "New Static text Item with a name far longer than the list is wide 1";
    std::ofstream(file) << "[Project]\nItem0=" << longName << "\nItem1=Short\n[" << longName
                        << "]\nItemType=1\n[Short]\nItemType=4\n";
    form.OpenProjectFile(file);
    ASSERT_EQ(List().topLevelItemCount(), 2);
    const auto tipAt = [&](int row) {
        const QPoint at = List().visualItemRect(Row(row)).center();
        QHelpEvent help(QEvent::ToolTip, at, List().viewport()->mapToGlobal(at));
        QApplication::sendEvent(List().viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt(0).contains(QString::fromStdString(longName))) << tipAt(0).toStdString();
    QToolTip::hideText();
    ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
    EXPECT_TRUE(tipAt(1).isEmpty());
}

TEST_F(ItemListTest, FreeFormAndCancelAddNothingAndLeaveTheProjectUnmarked) {
    TMainForm& form = Start();
    form.NewAction->Execute();
    struct {
        int Position;
        int Result;
        std::vector<std::string> Errors;
    } const table[] = {
        {itFreeForm, QDialog::Accepted, {"This type of item is not supported!"}},
        {itFeed, QDialog::Rejected, {}},
        {itFreeForm, QDialog::Rejected, {}},
    };
    for (const auto& entry : table) {
        Errors.clear();
        Dialogs.clear();
        AddItem(entry.Position, entry.Result);
        EXPECT_EQ(Errors, entry.Errors);
        EXPECT_EQ(Project().Items.Count(), 0);
        EXPECT_EQ(List().topLevelItemCount(), 0);
        EXPECT_FALSE(Project().Modified);
        ASSERT_EQ(Dialogs.size(), 1u);
        EXPECT_TRUE(Dialogs[0].isNull()) << "freed at the end";
    }
}

TEST_F(ItemListTest, EnablingRulesOverProjectSelectionAndPlayer) {
    TMainForm& form = Start();
    TPlay* play = nullptr;
    using TState = std::array<bool, 6>;   // Add, Remove, Up, Down, ItemProps, ProjectProps
    struct {
        const char* Name;
        std::function<void()> Enter;
        TState Enabled;
    } const table[] = {
        {"no project", [] {}, {false, false, false, false, false, false}},
        {"empty project", [&] { form.NewAction->Execute(); }, {true, false, false, false, false, true}},
        {"three items, none selected", [&] { AddQuickSleeps(3); }, {true, false, false, false, false, true}},
        {"first selected", [&] { Select(0); }, {true, true, false, true, true, true}},
        {"middle selected", [&] { Select(1); }, {true, true, true, true, true, true}},
        {"last selected", [&] { Select(2); }, {true, true, true, false, true, true}},
        {"selection cleared", [&] { List().clearSelection(); }, {true, false, false, false, false, true}},
        {"stopped player",
         [&] {
             Select(1);
             play = MakePlayer();
         },
         {true, true, true, true, true, true}},
        {"playing", [&] { play->Play(); }, {false, false, true, true, true, true}},
        {"paused", [&] { play->Pause(); }, {false, false, true, true, true, true}},
        {"stopped again", [&] { play->Stop(); }, {true, true, true, true, true, true}},
    };
    TAction* const actions[] = {form.AddProjectItemAction, form.RemoveProjectItemAction,
                                form.ItemMoveUpAction,     form.ItemMoveDownAction,
                                form.ItemPropertiesAction, form.ProjectPropertiesAction};
    for (const auto& state : table) {
        state.Enter();
        for (std::size_t a = 0; a < 6; ++a) {
            actions[a]->Update();
            EXPECT_EQ(actions[a]->isEnabled(), state.Enabled[a])
                << state.Name << ", " << actions[a]->objectName().toStdString();
        }
        form.AddProjectItemLargeAction->Update();
        form.RemoveProjectItemLargeAction->Update();
        EXPECT_EQ(form.AddProjectItemLargeAction->isEnabled(), state.Enabled[AddRule]) << state.Name;
        EXPECT_EQ(form.RemoveProjectItemLargeAction->isEnabled(), state.Enabled[RemoveRule]) << state.Name;
    }

    // While it plays, the twins do nothing either: no dialog, no item, no row.
    play->Play();
    Dialogs.clear();
    EXPECT_FALSE(form.AddProjectItemLargeAction->Execute());
    EXPECT_FALSE(form.RemoveProjectItemLargeAction->Execute());
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Project().Items.Count(), 3);
    // Moving goes on while it plays.
    EXPECT_TRUE(form.ItemMoveUpAction->Execute());
    play->Stop();
    ExpectRowsShowItems();
}

TEST_F(ItemListTest, MoveKeepsItemsInTheRowsOrderAndSelectsTheMovedRowWithoutStatus) {
    TMainForm& form = Start();
    form.NewAction->Execute();
    AddItem(itStaticText);
    AddItem(itSleep);
    AddItem(itPicture);
    const std::vector<std::string> original = ItemNames();
    form.PlayItemStatusChanged(Project().Items[0], srRunning);
    form.PlayItemStatusChanged(Project().Items[1], srRunning);
    Project().Modified = false;

    // Ctrl+D moves the first row down: the shortcut of the real window.
    Select(0);
    List().setFocus();
    PressShortcut(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{original[1], original[0], original[2]}));
    ExpectRowsShowItems();
    EXPECT_EQ(form.SelectedProjectRow(), 1);
    EXPECT_EQ(Status(1), "none") << "the moved row has no Status text";
    EXPECT_EQ(Status(0), "Process");
    EXPECT_TRUE(Project().Modified);
    EXPECT_EQ(ItemNames()[0], original[1]) << "the rows written by the move rename nothing";

    form.ItemMoveDownAction->Execute();
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{original[1], original[2], original[0]}));
    EXPECT_EQ(form.SelectedProjectRow(), 2);
    EXPECT_FALSE(form.ItemMoveDownAction->Execute()) << "not past the last row";
    PressShortcut(Qt::Key_U, Qt::ControlModifier);
    PressShortcut(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(ItemNames(), original);
    EXPECT_EQ(form.SelectedProjectRow(), 0);
    EXPECT_FALSE(form.ItemMoveUpAction->Execute()) << "not past the first row";
    ExpectRowsShowItems();
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ItemListTest, RenameInPlaceRefusesAnotherRowsCaptionAndRenamesTheShownItem) {
    TMainForm& form = Start();
    const std::string file = Folder.File("two.ovp");
    std::ofstream(file) << "[Project]\nItem0=Hello\nItem1=Pause\n"
                           "[Hello]\nItemType=1\nText=Hello\n[Pause]\nItemType=4\n";
    form.OpenProjectFile(file);
    ASSERT_EQ(Captions(), (std::vector<std::string>{"Hello", "Pause"}));
    EXPECT_FALSE(Project().Modified) << "the rows of an opened project are no renames";
    Select(0);
    ASSERT_TRUE(form.ItemPropertiesAction->Execute());

    // Another row's caption: refused with the message, both names stay.
    RenameInPlace(1, "Hello");
    ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
    EXPECT_EQ(Errors, std::vector<std::string>{"The Hello item name is already exists."});
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Hello", "Pause"}));
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Hello", "Pause"}));
    EXPECT_FALSE(Project().Modified);

    // Its own text: accepted, nothing changes.
    RenameInPlace(1, "Pause");
    EXPECT_FALSE(Project().Modified);
    // Another row's name in other letters would share its section in the project file; an empty name
    // names none: both refused.
    RenameInPlace(1, "hELLO");
    RenameInPlace(1, "");
    ASSERT_TRUE(WaitFor([&] { return Errors.size() == 3; }));
    EXPECT_EQ(Errors[1], "The hELLO item name is already exists.");
    EXPECT_EQ(Errors[2], "The  item name is already exists.");
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Hello", "Pause"}));
    EXPECT_FALSE(Project().Modified);
    // Its own name in other letters is a rename.
    RenameInPlace(1, "PAUSE");
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Hello", "PAUSE"}));
    EXPECT_TRUE(Project().Modified);

    // The shown item renamed: its page's caption, label and sections follow the new name.
    Project().Modified = false;
    RenameInPlace(0, "Intro");
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Intro", "PAUSE"}));
    EXPECT_TRUE(Project().Modified);
    TItemPropertyFrm& page = *form.ItemPropertyFrm();
    EXPECT_EQ(page.Item(), Project().Items[0]);
    EXPECT_EQ(page.GroupBox->title(), "Intro properties");
    ASSERT_NE(page.Parameters(), nullptr);
    for (int i = 0; i < page.Parameters()->Count(); ++i) EXPECT_EQ((*page.Parameters())[i].Section, "Intro");
    EXPECT_EQ(Errors.size(), 3u);

    // The Status column is not renamed.
    List().editItem(Row(0), 1);
    EXPECT_TRUE(List().viewport()->findChildren<QLineEdit*>().empty());
    ExpectRowsShowItems();
}

// A text of several lines pasted into the rename editor would be saved as several lines, the later ones
// read back as sections and keys of their own: refused with its message, and the saved file reopens whole.
TEST_F(ItemListTest, RenameInPlaceRefusesANamePastedWithLineBreaks) {
    TMainForm& form = Start();
    const std::string file = Folder.File("sky.ovp");
    std::ofstream(file) << "[Project]\nItem0=Sky\nItem1=Pause\n"
                           "[Sky]\nItemType=1\nText=Sky\n[Pause]\nItemType=4\n";
    form.OpenProjectFile(file);
    ASSERT_EQ(Captions(), (std::vector<std::string>{"Sky", "Pause"}));
    for (const char* pasted : {"Sky two\n[Project]\nItem0=Evil", "Sky two\r\nnext", "Sky\rtwo"}) {
        SCOPED_TRACE(pasted);
        Errors.clear();
        Select(0);
        List().setFocus();
        QTest::keyClick(&List(), Qt::Key_F2);
        QLineEdit* editor = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (editor = List().viewport()->findChild<QLineEdit*>()) != nullptr; }));
        QApplication::clipboard()->setText(QString::fromLatin1(pasted));
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(editor->text(), QString::fromLatin1(pasted)) << "the paste kept the line breaks";
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return List().viewport()->findChildren<QLineEdit*>().empty(); }));
        ASSERT_TRUE(WaitFor([&] { return !Errors.empty(); }));
        EXPECT_EQ(Errors, std::vector<std::string>{"The item name cannot contain a line break."});
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Sky", "Pause"}));
        EXPECT_EQ(ItemNames(), (std::vector<std::string>{"Sky", "Pause"}));
        EXPECT_FALSE(Project().Modified);
    }
    // A one-line name still renames; the saved file opens with both items.
    RenameInPlace(0, "Sky two");
    ASSERT_EQ(ItemNames(), (std::vector<std::string>{"Sky two", "Pause"}));
    ASSERT_TRUE(form.SaveAction->Execute());
    form.OpenProjectFile(file);
    DeliverReports();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Sky two", "Pause"}));
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(ItemListTest, StatusColumnFollowsAPlayersReports) {
    TMainForm& form = Start();
    form.NewAction->Execute();
    AddQuickSleeps(3);
    TPlay* play = MakePlayer();
    play->OnItemStatus = [&form](TBaseProjectItem* item, TStepResult status) {
        form.PlayItemStatusChanged(item, status);
    };
    const auto step = [play] { play->SyncTimerProgress(play->SyncTimer(), 0.01, 0); };

    // First step: the first item is ready (running on); the others have no Status yet.
    step();
    EXPECT_EQ(Status(0), "Process");
    EXPECT_EQ(Status(1), "none");
    // Second step: the first finished, the second running.
    step();
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "Process");
    EXPECT_EQ(Status(2), "none");

    // A report on an item that is not (or no longer) in the project changes nothing.
    TSleepProjectItem outsider(form.Project(), itSleep, "Outsider");
    form.PlayItemStatusChanged(&outsider, srRunning);
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "Process");
    EXPECT_EQ(Status(2), "none");
    EXPECT_EQ(List().topLevelItemCount(), 3);

    // Clearing empties the rows that have a Status; a row never reported on stays without.
    form.ClearItemStatuses();
    EXPECT_EQ(Status(0), "");
    EXPECT_EQ(Status(1), "");
    EXPECT_EQ(Status(2), "none");
}

TEST_F(ItemListTest, RemoveFreesTheItemAndNeitherThePageNorAStoppedPlayerKeepsIt) {
    TMainForm& form = Start();
    form.NewAction->Execute();
    AddQuickSleeps(3);
    TPlay* play = MakePlayer();
    play->SyncTimerProgress(play->SyncTimer(), 0.01, 0);   // the first ready, the second queued
    ASSERT_EQ(play->NextItem(), Project().Items[1]);
    ASSERT_EQ(play->ActiveItems().Count(), 2);
    play->Stop();

    Select(1);
    ASSERT_TRUE(form.ItemPropertiesAction->Execute());
    ASSERT_EQ(form.ItemPropertyFrm()->Item(), Project().Items[1]);
    const auto gone = reinterpret_cast<std::uintptr_t>(Project().Items[1]);
    const std::string third = ItemNames()[2];
    Project().Modified = false;

    ASSERT_TRUE(form.RemoveProjectItemLargeAction->Execute());
    EXPECT_EQ(Project().Items.Count(), 2);
    EXPECT_EQ(form.SelectedProjectRow(), -1) << "no row is selected after the removal";
    ExpectRowsShowItems();
    EXPECT_TRUE(Project().Modified);
    // The page is emptied; the player goes on with the item after it.
    EXPECT_EQ(form.ItemPropertyFrm()->Item(), nullptr);
    EXPECT_EQ(form.ItemPropertyFrm()->GroupBox->title(), "Properties");
    for (const TBaseProjectItem* active : play->ActiveItems())
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(active), gone);
    ASSERT_NE(play->NextItem(), nullptr);
    EXPECT_EQ(play->NextItem()->Name, third);
    // Resuming steps only the items still in the project.
    play->OnItemStatus = [&form](TBaseProjectItem* item, TStepResult status) {
        form.PlayItemStatusChanged(item, status);
    };
    play->Play();
    for (int i = 0; i < 4; ++i) play->SyncTimerProgress(play->SyncTimer(), 0.01, 0);
    play->Stop();
    for (const TBaseProjectItem* active : play->ActiveItems()) EXPECT_GE(Project().Items.IndexOf(active), 0);
    EXPECT_NE(Status(1), "none") << "the third item was reached";

    // Removing every item leaves an empty list and nothing more to remove.
    Select(0);
    EXPECT_TRUE(form.RemoveProjectItemAction->Execute());
    Select(0);
    EXPECT_TRUE(form.RemoveProjectItemAction->Execute());
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_EQ(Project().Items.Count(), 0);
    EXPECT_FALSE(form.RemoveProjectItemAction->Execute());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ItemListTest, PropertyPagesEditedThroughTheGridAreSavedForTheSaversLoader) {
    TMainForm& form = Start();
    form.NewAction->Execute();
    AddItem(itStaticText);
    AddItem(itSleep);
    TItemPropertyFrm& page = *form.ItemPropertyFrm();
    testing::TGridDriver grid{page};

    // A click and a double click on a row show its item's page in the bottom area.
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(Row(0)).center());
    EXPECT_EQ(page.Item(), Project().Items[0]);
    EXPECT_EQ(form.BottomFrame(), &page);
    // A double click as the window system reports it: a click, then a press that is a double click.
    const QPoint second = List().visualItemRect(Row(1)).center();
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, second);
    form.ItemPropertyFrm()->Clear();
    QTest::mousePress(List().viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(List().viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(page.Item(), Project().Items[1]);
    // A double click is no rename.
    QTest::qWait(2 * QApplication::doubleClickInterval());
    EXPECT_TRUE(List().viewport()->findChildren<QLineEdit*>().empty());

    // F4: the project's page; its rows are written back under "Project".
    Project().Modified = false;
    PressShortcut(Qt::Key_F4);
    ASSERT_EQ(page.Mode(), 1);
    EXPECT_EQ(page.GroupBox->title(), "Project properties");
    grid.Post("ItemStep", "0.7");
    EXPECT_DOUBLE_EQ(Project().ItemStep, 0.7);
    EXPECT_TRUE(Project().Modified);
    ASSERT_GT(page.Parameters()->Count(), 0);
    for (int i = 0; i < page.Parameters()->Count(); ++i)
        EXPECT_EQ((*page.Parameters())[i].Section, "Project");

    // F3: the static text's page.
    Select(0);
    PressShortcut(Qt::Key_F3);
    ASSERT_EQ(page.Mode(), 0);
    ASSERT_EQ(page.Item(), Project().Items[0]);
    auto& text = *static_cast<TStaticTextProjectItem*>(Project().Items[0]);
    // A repeat of 0 is posted and shown; the item keeps 1.
    grid.Post("ItemRepeat", "0");
    EXPECT_EQ(text.ItemRepeat, 1);
    EXPECT_EQ(grid.Shown("ItemRepeat"), "0");
    // A value far longer than the table's field comes back whole.
    const std::string longText(2000, 'x');
    grid.Post("Text", longText);
    EXPECT_EQ(text.Text, longText);
    EXPECT_EQ(grid.Table().Row(grid.RowOf("Text")).Value, longText);
    // A number that cannot be read: the message, and the row back to what the item holds, so the
    // next posts apply.
    grid.Post("Extrusion", "thick");
    DeliverReports();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(grid.Shown("Extrusion"), "0");
    grid.Post("ItemRepeat", "4");
    DeliverReports();
    EXPECT_EQ(text.ItemRepeat, 4);
    grid.Post("Extrusion", "0.5");
    DeliverReports();
    EXPECT_EQ(Errors.size(), 1u);
    RenameInPlace(0, "Greeting");

    const std::string file = Folder.File("edited.ovp");
    Names.push_back(file);
    ASSERT_TRUE(form.SaveAction->Execute());
    EXPECT_FALSE(Project().Modified);

    TProject loaded;
    LoadProjectFile(loaded, file);
    EXPECT_DOUBLE_EQ(loaded.ItemStep, 0.7);
    ASSERT_EQ(loaded.Items.Count(), 2);
    auto* greeting = dynamic_cast<TStaticTextProjectItem*>(loaded.Items[0]);
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->Name, "Greeting");
    EXPECT_EQ(greeting->Text, longText);
    EXPECT_EQ(greeting->ItemRepeat, 4);
    EXPECT_NE(dynamic_cast<TSleepProjectItem*>(loaded.Items[1]), nullptr);
    EXPECT_EQ(loaded.Items[1]->Name, "New Sleep Item 1");
}

}   // namespace
}   // namespace ovalon

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "xcb");
    ovalon::TApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
