// The property frame on a real project and real items: what the grid lists, how posted rows reach
// the item or the project, the ellipsis button, the current row across pages and the stored height.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QStyleHints>
#include <QGroupBox>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <gtest/gtest.h>

#include "GridDriver.h"
#include "items/SleepProjectItem.h"
#include "items/StaticTextProjectItem.h"
#include "platform/Registry.h"
#include "platform/SettingsKey.h"
#include "project/Project.h"
#include "studio/GridNavigator.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ParameterTableModel.h"
#include "studio/ValueDelegate.h"
#include "support/WaitFor.h"
#include "values/Exception.h"

namespace ovalon {
namespace {

// An item whose extra rows differ only in the letter case of their category.
class TCategoryItem : public TBaseProjectItem {
public:
    TCategoryItem(TProject* project, const std::string& name, bool allHidden)
        : TBaseProjectItem(project, itFreeForm, name), AllHidden(allHidden) {}
    void GetParameters(TItemParameters& list) override {
        if (AllHidden) {
            list.Add("ItemType", "3", "Hidden", "", ptNumber, Name);
            list.Add("Secret", "1", "Hidden", "", ptString, Name);
            return;
        }
        TBaseProjectItem::GetParameters(list);
        list.Add("Upper", "1", "Hidden", "", ptString, Name);
        list.Add("Lower", "2", "hidden", "", ptString, Name);
    }
    TStepResult Step(bool) override { return srFinished; }
    void Start() override {}
    void Stop() override {}
    bool AllHidden;
};

class PropertyFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Frame = std::make_unique<TItemPropertyFrm>();
        Frame->OnError = [this](const std::exception& e) { Errors.push_back(e.what()); };
        Frame->resize(700, 300);
        Frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
    }

    // Items are owned by the project, which outlives the frame.
    template <class Item, class... Args>
    Item* AddItem(Args&&... args) {
        auto item = std::make_unique<Item>(&Project, std::forward<Args>(args)...);
        Item* added = item.get();
        Project.Items.Add(std::move(item));
        return added;
    }

    TParameterTableModel& Table() const { return *Frame->ClientDataSet; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int r = 0; r < Table().RecordCount(); ++r) names.push_back(Table().Row(r).Name);
        return names;
    }
    testing::TGridDriver Grid() const { return {*Frame}; }
    int RowOf(const std::string& name) const { return Grid().RowOf(name); }
    QModelIndex ValueCell(const std::string& name) const { return Grid().ValueCell(name); }
    QString Shown(const std::string& name) const { return Grid().Shown(name); }
    void Post(const std::string& name, const std::string& value) { Grid().Post(name, value); }
    void ClickEllipsis(const std::string& name) { Grid().ClickEllipsis(name); }

    TProject Project;
    std::unique_ptr<TItemPropertyFrm> Frame;
    std::vector<std::string> Errors;
};

TEST_F(PropertyFrameTest, ProjectPageListsTheSettingsAndWritesThemBackUnderProject) {
    AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(&Project);

    EXPECT_EQ(Frame->GroupBox->title(), "Project properties");
    EXPECT_EQ(Frame->ItemNameLabel->text(), "Project");
    EXPECT_TRUE(Frame->ItemTypeLabel->text().isEmpty());
    EXPECT_FALSE(Frame->Image->pixmap().isNull());
    const std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names.front(), "ItemStep");
    EXPECT_EQ(names.back(), "ScreenDepth");
    EXPECT_TRUE(Frame->GridView->isColumnHidden(TParameterTableModel::ItemParameterTypeColumn));
    EXPECT_FALSE(Table().flags(Table().index(0, TParameterTableModel::NameColumn)) & Qt::ItemIsEditable);

    ASSERT_FALSE(Project.Modified);
    Post("CameraFocalLength", "80");
    EXPECT_TRUE(Errors.empty());
    EXPECT_FLOAT_EQ(Project.Camera->FocalLength(), 80.0f);
    EXPECT_TRUE(Project.Modified);
    ASSERT_EQ(Frame->Parameters()->Count(), 16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((*Frame->Parameters())[i].Section, "Project");
    EXPECT_EQ(Project.Items.Count(), 1);
}

TEST_F(PropertyFrameTest, OnlyTheExactCategoryHiddenIsLeftOut) {
    auto* item = AddItem<TCategoryItem>("Mixed", false);
    Frame->ShowProperties(item);
    EXPECT_EQ(Names(), (std::vector<std::string>{"ItemRepeat", "Lower"}));
    EXPECT_EQ(Frame->GroupBox->title(), "Mixed properties");
    EXPECT_EQ(Frame->ItemTypeLabel->text(), "Free form");

    Post("ItemRepeat", "4");
    EXPECT_EQ(item->ItemRepeat, 4);
    // After a write-back the list holds the table's rows only.
    ASSERT_EQ(Frame->Parameters()->Count(), 2);
    EXPECT_EQ((*Frame->Parameters())[1].Name, "Lower");
    EXPECT_EQ((*Frame->Parameters())[1].Section, "Mixed");

    Frame->ShowProperties(AddItem<TCategoryItem>("Nothing", true));
    EXPECT_EQ(Table().RecordCount(), 0);
    EXPECT_EQ(Table().CurrentRow(), -1);
}

TEST_F(PropertyFrameTest, TypedZeroRepeatIsPostedAndShownWhileTheItemKeepsOne) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(item);
    EXPECT_EQ(Frame->ItemTypeLabel->text(), "Static text");

    // Through the cell's own editor: open it, type, press Enter.
    const QModelIndex cell = ValueCell("ItemRepeat");
    Frame->GridView->setCurrentIndex(cell);
    Frame->GridView->edit(cell);
    TValueEdit* editor = Frame->ValueDelegate->OpenEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->LineEdit->text(), "1");
    editor->LineEdit->selectAll();
    QTest::keyClicks(editor->LineEdit, "0");
    QTest::keyClick(editor->LineEdit, Qt::Key_Return);

    EXPECT_TRUE(QTest::qWaitFor([&] { return Frame->ValueDelegate->OpenEditor() == nullptr; }, 5000));
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(item->ItemRepeat, 1);
    EXPECT_EQ(Shown("ItemRepeat"), "0");
    EXPECT_TRUE(Project.Modified);
    Frame->ShowProperties(item);
    EXPECT_EQ(Shown("ItemRepeat"), "1");
}

// A value the object cannot apply: its message, and the row back to the value the object holds, so that
// the next post of any row applies and the table never shows what the object does not hold.
TEST_F(PropertyFrameTest, AValueThatCannotBeAppliedGoesBackToTheStandingValue) {
    Frame->ShowProperties(&Project);
    Post("ItemStep", "abc");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "Eror in item parameter loading. 'abc' is not a valid floating point value");
    EXPECT_EQ(Shown("ItemStep"), "0.3");
    EXPECT_EQ(Frame->Parameters()->Find("Project", "ItemStep")->Value, "0.3");
    EXPECT_DOUBLE_EQ(Project.ItemStep, 0.3);
    EXPECT_TRUE(Project.Modified);
    Post("ProjectName", "Show");
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Project.ProjectName, "Show");

    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(item);
    Post("ItemRepeat", "3");
    const struct {
        const char* Row;
        const char* Typed;
        const char* Message;
        const char* Standing;
    } refused[] = {
        {"ItemRepeat", "abc", "'abc' is not a valid integer value", "3"},
        {"Scale", "1,1", "List index out of bounds (2)", "1,1,1"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Row);
        Errors.clear();
        Post(c.Row, c.Typed);
        ASSERT_EQ(Errors.size(), 1u);
        EXPECT_NE(Errors[0].find(c.Message), std::string::npos) << Errors[0];
        EXPECT_EQ(Shown(c.Row), c.Standing);
        // Another row's post, read after the refused one, applies at once with no message.
        Post("Text", std::string("Applied after ") + c.Row);
        EXPECT_EQ(Errors.size(), 1u);
        EXPECT_EQ(item->Text, std::string("Applied after ") + c.Row);
    }
    EXPECT_EQ(item->ItemRepeat, 3);
}

// A value of several lines would write its other lines into the project file as sections and keys of
// their own: pasted into the cell's editor, or given by a value editor, it is refused with its message and
// the row keeps the value the object holds.
TEST_F(PropertyFrameTest, AValueWithALineBreakIsRefusedPastedOrEdited) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Sky");
    item->Text = "Sky";
    const struct {
        bool OnProjectPage;
        const char* Row;
        const char* Pasted;
    } pasted[] = {
        {false, "Text", "Sky two\n[Project]\nItem0=Evil"},
        {false, "Text", "Sky\r\ntwo"},
        {true, "ProjectName", "Lobby\rscreen"},
    };
    for (const auto& c : pasted) {
        SCOPED_TRACE(c.Pasted);
        if (c.OnProjectPage)
            Frame->ShowProperties(&Project);
        else
            Frame->ShowProperties(item);
        Errors.clear();
        Project.Modified = false;
        const QString standing = Shown(c.Row);
        // Pasted into the cell's own editor, then Enter.
        const QModelIndex cell = ValueCell(c.Row);
        Frame->GridView->setCurrentIndex(cell);
        Frame->GridView->edit(cell);
        TValueEdit* editor = Frame->ValueDelegate->OpenEditor();
        ASSERT_NE(editor, nullptr);
        QApplication::clipboard()->setText(QString::fromLatin1(c.Pasted));
        editor->LineEdit->selectAll();
        QTest::keyClick(editor->LineEdit, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(editor->LineEdit->text(), QString::fromLatin1(c.Pasted))
            << "the paste kept the line breaks";
        QTest::keyClick(editor->LineEdit, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Frame->ValueDelegate->OpenEditor() == nullptr; }, 5000));
        EXPECT_EQ(Errors, std::vector<std::string>{std::string("The ") + c.Row +
                                                   " value cannot contain a line break."});
        EXPECT_EQ(Shown(c.Row), standing);
        EXPECT_EQ(Frame->Parameters()->Find(c.OnProjectPage ? "Project" : "Sky", c.Row)->Value,
                  standing.toStdString());
        EXPECT_FALSE(Project.Modified);
    }
    EXPECT_EQ(item->Text, "Sky");
    EXPECT_EQ(Project.ProjectName, "");

    // A value editor's answer of several lines (a file name may hold one) is refused the same way.
    Project.OnEditParameter = [](TItemParameter&, const std::string&, std::string& result) {
        result = "/tmp/sky\n.jpg";
    };
    Frame->ShowProperties(item);
    Errors.clear();
    const std::string texture = item->TexturePictureFileName;
    ClickEllipsis("TexturePictureFileName");
    EXPECT_EQ(Errors,
              std::vector<std::string>{"The TexturePictureFileName value cannot contain a line break."});
    EXPECT_EQ(Shown("TexturePictureFileName").toStdString(), texture);
    EXPECT_EQ(item->TexturePictureFileName, texture);
    // The next value applies as ever.
    Post("Text", "Sky two");
    EXPECT_EQ(item->Text, "Sky two");
    EXPECT_EQ(Errors.size(), 1u);
}

TEST_F(PropertyFrameTest, ColumnsAreFittedAgainAfterAPost) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(item);
    const int value = TParameterTableModel::ValueColumn;
    const int before = Frame->GridView->columnWidth(value);
    Post("Text", "a value far wider than any value that the page showed when it was filled");
    EXPECT_GT(Frame->GridView->columnWidth(value), before);
}

TEST_F(PropertyFrameTest, LongValuesComeBackWhole) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Long");
    std::string text;
    for (int i = 0; i < 200; ++i) text += "caf\xE9 0123 ";   // Windows-1252 bytes, 2000 in all
    ASSERT_EQ(text.size(), 2000u);
    item->Text = text;
    Frame->ShowProperties(item);
    EXPECT_EQ(Shown("Text").size(), 2000);
    EXPECT_TRUE(Shown("Text").startsWith(QStringLiteral("caf\u00E9 ")));

    // The cut cell shows its whole text as a tip; a cell that fits shows none.
    auto tipAt = [&](const std::string& name) {
        const QPoint at = Frame->GridView->visualRect(ValueCell(name)).center();
        QHelpEvent help(QEvent::ToolTip, at, Frame->GridView->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Frame->GridView->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_TRUE(tipAt("Text").contains(QStringLiteral("café 0123 café 0123")));
    EXPECT_EQ(tipAt("Text").count(QStringLiteral("café")), 200);
    tipAt("ItemRepeat");
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));

    Post("ItemRepeat", "2");   // another row's write-back carries the long value unchanged
    EXPECT_EQ(item->ItemRepeat, 2);
    EXPECT_EQ(item->Text, text);

    const std::string typed(2000, 'x');
    Post("Text", typed);
    EXPECT_EQ(item->Text, typed);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(PropertyFrameTest, EllipsisButtonPostsWhatTheProjectsEditHandlerGives) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    std::vector<std::string> asked;
    std::string answer;
    Project.OnEditParameter = [&](TItemParameter& parameter, const std::string& value, std::string& result) {
        asked.push_back(parameter.Name + "=" + value + "@" + parameter.Section);
        if (!answer.empty()) result = answer;
    };
    Frame->ShowProperties(item);

    // A cancelled editor gives the old text back: it is still posted and written back.
    ClickEllipsis("ItemRepeat");
    EXPECT_EQ(asked, (std::vector<std::string>{"ItemRepeat=1@Hello"}));
    EXPECT_TRUE(Project.Modified);

    answer = "7";
    ClickEllipsis("ItemRepeat");
    EXPECT_EQ(item->ItemRepeat, 7);
    EXPECT_EQ(Shown("ItemRepeat"), "7");
    EXPECT_EQ(Table().GetState(), TParameterTableModel::State::Browse);

    // A renamed item's rows follow the name, so the button still finds them.
    item->Name = "Renamed";
    Frame->ItemRenamed(item);
    EXPECT_EQ(Frame->GroupBox->title(), "Renamed properties");
    answer = "9";
    ClickEllipsis("ItemRepeat");
    EXPECT_EQ(asked.back(), "ItemRepeat=7@Renamed");
    EXPECT_EQ(item->ItemRepeat, 9);

    // A failing editor leaves the row in editing with its old value, for the navigator to cancel.
    Project.OnEditParameter = [](TItemParameter&, const std::string&, std::string&) {
        throw Exception("editor failed");
    };
    ClickEllipsis("ItemRepeat");
    EXPECT_EQ(Errors, (std::vector<std::string>{"editor failed"}));
    EXPECT_EQ(Table().GetState(), TParameterTableModel::State::Edit);
    EXPECT_TRUE(Frame->Navigator->GetButton(TGridNavigator::nbCancel)->isEnabled());
    QTest::mouseClick(Frame->Navigator->GetButton(TGridNavigator::nbCancel), Qt::LeftButton);
    EXPECT_EQ(Table().GetState(), TParameterTableModel::State::Browse);
    EXPECT_EQ(Shown("ItemRepeat"), "9");
    EXPECT_EQ(item->ItemRepeat, 9);
}

TEST_F(PropertyFrameTest, TheClickThatFocusesACellDoesNotOpenItsEditor) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(item);
    QAbstractItemView* view = Frame->GridView;
    // The cell editor that shows, if any.
    const auto editor = [&]() -> TValueEdit* {
        for (TValueEdit* open : view->viewport()->findChildren<TValueEdit*>())
            if (open->isVisible()) return open;
        return nullptr;
    };
    const auto click = [&](const QModelIndex& cell) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    };
    // Longer than a click's wait for a double click, after which a click opens the editor.
    const auto waitPastDoubleClick = [] {
        QElapsedTimer waited;
        waited.start();
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        testing::WaitFor([&] { return waited.elapsed() > 2 * interval; });
    };
    const QModelIndex text = ValueCell("Text");
    const QModelIndex repeat = ValueCell("ItemRepeat");

    // The row is current with its name focused: the click on its value focuses the value only.
    view->setCurrentIndex(text.siblingAtColumn(TParameterTableModel::NameColumn));
    click(text);
    EXPECT_EQ(view->currentIndex(), text);
    waitPastDoubleClick();
    EXPECT_EQ(editor(), nullptr);
    // The next click, on the focused cell, opens it.
    click(text);
    ASSERT_TRUE(testing::WaitFor([&] { return editor() != nullptr; }));
    EXPECT_EQ(editor()->LineEdit->text(), Shown("Text"));
    Frame->ValueDelegate->DiscardOpenEditor();
    ASSERT_TRUE(testing::WaitFor([&] { return editor() == nullptr; }));

    // A cell of another row: the click makes the row current and focuses the cell, nothing more.
    click(repeat);
    EXPECT_EQ(Table().CurrentRow(), RowOf("ItemRepeat"));
    waitPastDoubleClick();
    EXPECT_EQ(editor(), nullptr);
    // A double click (press, release, press, double click) on a cell without the focus opens it at once.
    QTest::mouseDClick(view->window()->windowHandle(), Qt::LeftButton, {},
                       view->viewport()->mapTo(view->window(), view->visualRect(text).center()));
    EXPECT_TRUE(testing::WaitFor([&] { return editor() != nullptr; }));
    Frame->ValueDelegate->DiscardOpenEditor();
    EXPECT_TRUE(Errors.empty());
}

TEST_F(PropertyFrameTest, AClickNeverScrollsTheGridSideways) {
    auto* item = AddItem<TStaticTextProjectItem>(itStaticText, "Hello");
    Frame->ShowProperties(item);
    QTableView* view = Frame->GridView;
    QScrollBar* sideways = view->horizontalScrollBar();
    const auto editor = [&]() -> TValueEdit* {
        for (TValueEdit* open : view->viewport()->findChildren<TValueEdit*>())
            if (open->isVisible()) return open;
        return nullptr;
    };
    // The frame sized so that the grid's view ends at x of the unscrolled columns.
    const auto viewEndsAt = [&](int x) {
        Frame->resize(Frame->width() + x - view->viewport()->width(), Frame->height());
        return testing::WaitFor([&] { return view->viewport()->width() == x; });
    };
    // A click as the window system delivers it, on the part of the cell that shows.
    const auto click = [&](const QModelIndex& cell) {
        const QRect shown = view->visualRect(cell).intersected(view->viewport()->rect());
        QTest::mouseClick(Frame->windowHandle(), Qt::LeftButton, {},
                          view->viewport()->mapTo(Frame.get(), shown.center()));
    };
    // Past the view's own scroll to a clicked cell, which waits for a double click first.
    const auto waitPastDelayedScroll = [] {
        QElapsedTimer waited;
        waited.start();
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        testing::WaitFor([&] { return waited.elapsed() > 2 * interval + 200; });
    };
    const int value = TParameterTableModel::ValueColumn,
              description = TParameterTableModel::DescriptionColumn;
    const struct {
        const char* Case;
        int Column;
        int CutAfter;   // pixels of the column that show
    } rows[] = {
        {"a value cut at the right edge", value, 30},
        {"a description cut at the right edge", description, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        sideways->setValue(0);
        view->setCurrentIndex(ValueCell("ItemRepeat").siblingAtColumn(TParameterTableModel::NameColumn));
        ASSERT_TRUE(viewEndsAt(view->columnViewportPosition(row.Column) + row.CutAfter));
        ASSERT_GT(sideways->maximum(), 0);
        const QModelIndex cell = ValueCell("Text").siblingAtColumn(row.Column);
        click(cell);
        EXPECT_EQ(view->currentIndex(), cell);
        waitPastDelayedScroll();
        EXPECT_EQ(sideways->value(), 0);
        EXPECT_GT(view->visualRect(cell).intersected(view->viewport()->rect()).width(), 0);
        if (row.Column != value) continue;
        // The second click lands on the same cell and opens its editor.
        click(cell);
        ASSERT_TRUE(testing::WaitFor([&] { return editor() != nullptr; }));
        EXPECT_EQ(editor()->LineEdit->text(), Shown("Text"));
        EXPECT_EQ(sideways->value(), 0);
        Frame->ValueDelegate->DiscardOpenEditor();
        ASSERT_TRUE(testing::WaitFor([&] { return editor() == nullptr; }));
    }
    // Keys still bring the cell they move to into view.
    sideways->setValue(0);
    view->setCurrentIndex(ValueCell("Text"));
    view->setFocus();
    for (int column = value; column < description; ++column) QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex().column(), description);
    EXPECT_GT(sideways->value(), 0);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(PropertyFrameTest, CurrentRowKeptByItsBookmarkWhenTheNewPageHasIt) {
    auto* first = AddItem<TStaticTextProjectItem>(itStaticText, "First");
    auto* second = AddItem<TStaticTextProjectItem>(itStaticText, "Second");
    auto* sleep = AddItem<TSleepProjectItem>(itSleep, "Pause");

    Frame->ShowProperties(first);   // the table was closed: the first row
    EXPECT_EQ(Table().CurrentRow(), 0);
    Frame->GridView->setCurrentIndex(Frame->DataSource->index(3, 0));
    ASSERT_EQ(Table().CurrentRow(), 3);

    Frame->ShowProperties(second);
    EXPECT_EQ(Table().CurrentRow(), 3);
    EXPECT_EQ(Frame->GridView->currentIndex().row(), 3);

    Frame->ShowProperties(sleep);   // one row only: the bookmark is not valid there
    ASSERT_EQ(Names(), (std::vector<std::string>{"Delay"}));
    EXPECT_EQ(Table().CurrentRow(), 0);

    // Removing and freeing a shown item: the page is emptied first.
    Frame->Clear();
    EXPECT_EQ(Frame->Item(), nullptr);
    EXPECT_FALSE(Table().IsOpen());
    EXPECT_EQ(Frame->GroupBox->title(), "Properties");
    Frame->ShowProperties(first);
    EXPECT_EQ(Table().CurrentRow(), 0);
}

TEST_F(PropertyFrameTest, FilterNarrowsTheShownRows) {
    Frame->ShowProperties(&Project);
    QTest::mouseClick(Frame->Navigator->GetButton(TGridNavigator::nbFilter), Qt::LeftButton);
    ASSERT_TRUE(Frame->Navigator->FilterEdit()->isVisible());
    QTest::keyClicks(Frame->Navigator->FilterEdit(), "full screen");
    EXPECT_EQ(Frame->DataSource->rowCount(), 3);
    Post("ScreenWidth", "1024");
    EXPECT_EQ(Project.ScreenWidth, 1024);
    QTest::mouseClick(Frame->Navigator->GetButton(TGridNavigator::nbFilter), Qt::LeftButton);
    EXPECT_EQ(Frame->DataSource->rowCount(), 16);
}

TEST(PropertyFrameHeightTest, HeightIsStoredAndRestored) {
    TRegistry().DeleteKey(GetSettingsKeyPath(TItemPropertyFrm::SettingsGroup));
    {
        TItemPropertyFrm frame;
        EXPECT_EQ(frame.height(), 246);
        frame.resize(frame.width(), 181);
    }
    TItemPropertyFrm again;
    EXPECT_EQ(again.height(), 181);
    again.resize(again.width(), 246);
}

}   // namespace
}   // namespace ovalon
