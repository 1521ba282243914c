// The value editor chosen for each parameter type, with the titles and prompts it is given, and the whole
// way from the grid's ellipsis button through the coordinate picker to the item's object.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "GridDriver.h"
#include "items/PictureProjectItem.h"
#include "project/Project.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ValueEditors.h"
#include "studio/XYZEditForm.h"
#include "values/ValueTexts.h"

namespace ovalon {
namespace {

// True only when Qt runs on its xcb platform plugin; the picker test below skips otherwise, as the
// picker's GL view needs an X server.
bool HaveX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// One record for each editor opened through a replaced hook: the editor's tag ("input", "font",
// "file" or "colour"), its title, its prompt (empty for the dialog editors, which take none) and
// the value it was preset with.
struct TShown {
    std::string Editor, Title, Prompt, Value;
};

class ValueEditorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are replaced so that no real dialog opens. The input box answers with Answer
        // as it is, so an unset Answer stands for Cancel.
        Editors.InputBox = [this](const std::string& title, const std::string& prompt,
                                  const std::string& value) {
            Shown.push_back({"input", title, prompt, value});
            return Answer;
        };
        // Builds the hook for one named editor. Each editor passed is a string literal, so the
        // captured pointer outlives the hook. An unset Answer gives the value back, as a cancelled
        // dialog does.
        auto dialog = [this](const char* editor) {
            return [this, editor](const std::string& title, const std::string& value) {
                Shown.push_back({editor, title, "", value});
                return Answer.value_or(value);
            };
        };
        Editors.FontEditor = dialog("font");
        Editors.FileNameEditor = dialog("file");
        Editors.ColorEditor = dialog("colour");
    }

    // Runs the editors on a parameter named "Value" of the given type and section. The result
    // starts as "(untouched)", so a type that opens no editor shows up as that text rather than as
    // an empty string.
    std::string Edit(TParameterType type, const std::string& section, const std::string& value) {
        TItemParameter parameter(&Project, "Value", value, "", "", type, section);
        std::string result = "(untouched)";
        Editors.EditParameterValue(parameter, value, result);
        return result;
    }

    TProject Project;
    TXYZEditForm Picker;
    // Declared after Picker, so the picker is already built when Editors takes it; members are
    // initialised in declaration order.
    TValueEditors Editors{Picker};
    std::optional<std::string> Answer;
    std::vector<TShown> Shown;
};

TEST_F(ValueEditorsTest, EachTypeOpensItsEditorWithItsTitleAndPrompt) {
    struct Case {
        TParameterType Type;
        const char* Section;
        TShown Expected;
    };
    // Booleans are titled by the section alone: ptBoolean of "Project" gives the title "Project",
    // where the other input types give "Value of Project".
    const Case cases[] = {
        {ptString, "Hello", {"input", "Value of Hello", "Type a String:", "abc"}},
        {ptNumber, "Hello", {"input", "Value of Hello", "Type a Number:", "abc"}},
        {ptFloat, "Project", {"input", "Value of Project", "Type a Float:", "abc"}},
        {ptBoolean, "Project", {"input", "Project", "Type a boolean where 0 is false and 1 is true:", "abc"}},
        {ptBoolean, "Hello", {"input", "Hello", "Type a boolean where 0 is false and 1 is true:", "abc"}},
        {ptFont, "Hello", {"font", "Specify the Value of Hello", "", "abc"}},
        {ptFilePath, "Hello", {"file", "Open Value of Hello", "", "abc"}},
        {ptColor, "Hello", {"colour", "Specify the Value of Hello", "", "abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ParameterTypeNames[c.Type]) + " of " + c.Section);
        // Cleared for each case, so that the size check counts only this case's editor.
        Shown.clear();
        Answer = "typed";
        EXPECT_EQ(Edit(c.Type, c.Section, "abc"), "typed");
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Editor, c.Expected.Editor);
        EXPECT_EQ(Shown[0].Title, c.Expected.Title);
        EXPECT_EQ(Shown[0].Prompt, c.Expected.Prompt);
        EXPECT_EQ(Shown[0].Value, c.Expected.Value);
        // Cancel gives the current value back, so the grid posts it unchanged.
        Answer.reset();
        EXPECT_EQ(Edit(c.Type, c.Section, "abc"), "abc");
    }
}

TEST_F(ValueEditorsTest, AnEmptyValueOpensAnEmptyFieldAndTypesAboveNineOpenNothing) {
    Answer = "";
    EXPECT_EQ(Edit(ptString, "Hello", ""), "");
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Value, "");
    Shown.clear();
    // 10 lies past the last type in the table; the editors then leave the result as it was and no
    // hook runs.
    EXPECT_EQ(Edit(static_cast<TParameterType>(10), "Hello", "x"), "(untouched)");
    EXPECT_TRUE(Shown.empty());
}

TEST_F(ValueEditorsTest, AValueThatIsNoVectorTextFailsBeforeThePickerShows) {
    // "1,2" holds two numbers where a vector needs three; the throw comes before the picker opens,
    // so it stays hidden.
    EXPECT_THROW(Edit(ptDirection, "Hello", "1,2"), Exception);
    EXPECT_FALSE(Picker.isVisible());
}

// The input box once it is on screen, or null when none comes within Qt Test's wait.
QInputDialog* ShownInputBox() {
    QInputDialog* box = nullptr;
    // Polls until a visible input dialog is found or Qt Test's default wait runs out. The box
    // variable holds the last cast tried, so it is returned only when the wait succeeded.
    const bool open = QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((box = qobject_cast<QInputDialog*>(w)) && box->isVisible()) return true;
        return false;
    });
    return open ? box : nullptr;
}

// The real input box: preset with the value, OK gives the text as typed, Cancel gives nothing.
TEST(InputBox, OkGivesTheTypedTextAndCancelNothing) {
    // ShowInputBox blocks until the box closes, so the single-shot timer queued before it fires
    // inside the box's own event loop.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QString preset;
        QTimer::singleShot(0, [&] {
            QInputDialog* box = ShownInputBox();
            if (!box) return;
            preset = box->textValue();
            // "café 2" checks that the text comes back as UTF-8: é is the two bytes C3 A9 in the
            // expected string.
            box->setTextValue(QStringLiteral("caf\u00e9 2"));
            ok ? box->accept() : box->reject();
        });
        const std::optional<std::string> typed = ShowInputBox("Text of Hello", "Type a String:", "old");
        EXPECT_EQ(preset, "old");
        if (ok)
            EXPECT_EQ(typed, std::optional<std::string>("caf\xC3\xA9 2"));
        else
            EXPECT_FALSE(typed.has_value());
    }
}

// The input box shows its whole caption and enough of a long value to edit it, within the screen.
TEST(InputBox, ShowsTheWholeCaptionAndMuchOfALongValue) {
    const std::string title = "TexturePictureFileName of New Static text Item 12 with a long name";
    // A 600-character value is far wider than any screen, so the field's width is limited only by
    // the box's own sizing.
    const std::string value(600, 'x');
    int boxWidth = 0, fieldWidth = 0, screenWidth = 0;
    QTimer::singleShot(0, [&] {
        QInputDialog* box = ShownInputBox();
        if (!box) return;
        boxWidth = box->width();
        if (auto* field = box->findChild<QLineEdit*>()) fieldWidth = field->width();
        screenWidth = box->screen()->availableGeometry().width();
        box->reject();
    });
    ShowInputBox(title, "Type a String:", value);
    // Three checks: the box is wider than the title in the application font, the field takes at
    // least half of the screen's available width, and the box is no wider than that width.
    EXPECT_GT(boxWidth, QFontMetrics(QApplication::font()).horizontalAdvance(QString::fromStdString(title)));
    EXPECT_GE(fieldWidth, screenWidth / 2);
    EXPECT_LE(boxWidth, screenWidth);
}

// From the grid's ellipsis button on a picture's Position row: the picker opens on the value, a Shift drag
// moves its cube, Ok posts the cube's position and the picture's plane moves there.
TEST_F(ValueEditorsTest, TheEllipsisOnAPositionRowMovesTheItemThroughThePicker) {
    if (!HaveX()) GTEST_SKIP() << "the picker's view needs an X server";
    auto owned = std::make_unique<TPictureProjectItem>(&Project, itPicture, "Photo");
    // The pointer is kept before the move, since the project owns the item once it has been added.
    TPictureProjectItem* picture = owned.get();
    Project.Items.Add(std::move(owned));
    // The grid's ellipsis reaches the real editors, and so the Picker, through this hook on the
    // project.
    Project.OnEditParameter = [this](TItemParameter& parameter, const std::string& value,
                                     std::string& result) {
        Editors.EditParameterValue(parameter, value, result);
    };
    TItemPropertyFrm frame;
    std::vector<std::string> errors;
    // The frame's failures are collected here, so the check below sees them instead of a message
    // box.
    frame.OnError = [&](const std::exception& e) { errors.push_back(e.what()); };
    frame.resize(700, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.ShowProperties(picture);
    const testing::TGridDriver grid{frame};
    const float before = picture->Plane()->Position().X();

    bool shown = false;
    // Queued with Picker as context; it runs inside the picker's modal loop, which ClickEllipsis
    // starts and which blocks until the picker closes.
    QTimer::singleShot(0, &Picker, [&] {
        // The wait goes on until the picker is visible, exposed and active, so that the synthetic
        // events below reach a live view.
        shown = QTest::qWaitFor([&] { return Picker.isVisible(); }, 10000) &&
                QTest::qWaitForWindowExposed(&Picker) && QTest::qWaitForWindowActive(&Picker);
        if (shown) {
            QWidget* view = Picker.GLSceneViewer();
            // A drag 40 pixels to the right of the view's centre, through a midpoint at 20. Shift
            // is held on every event, so the drag moves the cube instead of orbiting the camera.
            const QPoint from(view->width() / 2, view->height() / 2), to = from + QPoint(40, 0);
            auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
                QMouseEvent event(type, QPointF(p), QPointF(view->mapToGlobal(p)), button, buttons,
                                  Qt::ShiftModifier);
                QApplication::sendEvent(view, &event);
            };
            send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            send(QEvent::MouseMove, from + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            QTest::mouseClick(Picker.OkButton(), Qt::LeftButton);
        }
        // Ends the modal loop if the drag or the Ok click failed, so a failing check cannot hang
        // the test.
        if (Picker.isVisible()) Picker.reject();
    });
    grid.ClickEllipsis("Position");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(errors.empty());

    const float moved = picture->Plane()->Position().X();
    // The 0.1 margin shows that a drag to the right raised X by more than rounding could.
    EXPECT_GT(moved, before + 0.1f) << "dragged to the right";
    const TCoordinates cube = Picker.GLCube().Position().AsVector();
    // The grid shows the cube's position as text. The plane's X equals the X parsed back from that
    // text, so the value posted is the short text, not the cube's raw float.
    EXPECT_EQ(grid.Shown("Position").toStdString(), CoordinatesToText(cube));
    EXPECT_FLOAT_EQ(moved, TextToCoordinates(CoordinatesToText(cube)).X);
    EXPECT_TRUE(Project.Modified);
}

}   // namespace
}   // namespace ovalon
