// The value dialogs driven for real: a timer finds the open dialog, changes it and accepts or rejects it.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "dialogs/ValueDialogs.h"
#include "values/Exception.h"
#include "values/ValueTexts.h"

using namespace ovalon;

namespace {

// Stops its dialog driver when the test ends, whether or not the dialog opened.
class TDriver {
public:
    // Takes ownership of a parentless timer made by WhenShown. The driver's lifetime decides how
    // long that timer keeps polling for a dialog.
    explicit TDriver(QTimer* timer) : Timer(timer) {}
    // Lets WhenShown return the driver by value. QPointer becomes null once its timer is deleted,
    // so whichever destructor runs second deletes a null pointer and does nothing.
    TDriver(TDriver&& other) noexcept : Timer(std::move(other.Timer)) {}
    // Deleting the timer also stops it and drops its connection, so a driver whose dialog never
    // opened stops polling when the test's scope ends.
    ~TDriver() { delete Timer.data(); }

private:
    // A guarded pointer rather than a raw one, so a timer that is already destroyed reads back as
    // null instead of dangling.
    QPointer<QTimer> Timer;
};

// Runs 'act' on the first modal dialog of type D that opens; gives up (rejecting whatever is open) after 10 s.
template <class D>
[[nodiscard]] TDriver WhenShown(std::function<void(D*)> act, bool* seen = nullptr) {
    // Has no parent. Ownership passes to the returned TDriver, which deletes it.
    auto* timer = new QTimer;
    // The timeout lambda is not mutable, so its by-value captures are const. A shared counter lets
    // each tick add one to a count that persists between calls.
    auto tries = std::make_shared<int>(0);
    // Each tick checks the active modal widget, because the code under test is blocked in the
    // dialog's own event loop, which still delivers these ticks. At 10 ms a tick, 1000 tries give
    // the 10 s limit.
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<D*>(modal)) {
            // Stopped before act runs, so only the first matching dialog is driven. A driver kept
            // alive through later dialogs in the same test never touches them.
            timer->stop();
            if (seen) *seen = true;
            act(dialog);
        } else if (++*tries > 1000) {
            timer->stop();
            ADD_FAILURE() << "the expected dialog did not open";
            // Rejecting an unexpected dialog lets the blocked call return, so the test ends
            // instead of hanging.
            if (auto* other = qobject_cast<QDialog*>(modal)) other->reject();
        }
    });
    timer->start(10);
    // Marked nodiscard because a discarded driver is destroyed at once, which deletes the timer
    // before any dialog is shown.
    return TDriver(timer);
}

// Builds the expected text with the same FontToText the code under test uses, so tests compare
// against its format instead of spelling it out.
std::string FontText(const QString& family, int size) {
    TFont font;
    font.Name = family.toStdString();
    font.Size = size;
    return FontToText(font);
}

// Hidden dialogs still count among top-level widgets, so this passes only when the dialog object
// has been destroyed after closing.
bool NoDialogLeft() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(widget)) return false;
    return true;
}

TEST(FontDialogTest, ConfirmedFontGivesFaceAndSizeOnly) {
    // Uses the first installed family so the chosen face is one the dialog can select. An empty
    // family list would make the check meaningless, hence the assert.
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    auto driver = WhenShown<QFontDialog>([&](QFontDialog* dialog) {
        QFont font(family, 14);
        // Bold, underline and strike-out are set only to show that the returned text drops them.
        font.setBold(true);
        font.setUnderline(true);
        font.setStrikeOut(true);
        dialog->setCurrentFont(font);
        dialog->accept();
    });
    // The starting text names Arial at 10. Only the family and the size of 14 set in the dialog
    // come back.
    EXPECT_EQ(EditFontText("Font", "Arial,10"), FontText(family, 14));
    EXPECT_TRUE(NoDialogLeft());
}

TEST(FontDialogTest, CancelGivesTheCurrentTextBack) {
    // Padded, quoted and empty texts must each come back byte for byte on cancel, not reformatted.
    const char* texts[] = {"Arial,12", " Arial , 12 ", "\"Times New Roman\",9", ""};
    for (const char* text : texts) {
        QFont opened;
        auto driver = WhenShown<QFontDialog>([&](QFontDialog* dialog) {
            opened = dialog->currentFont();
            // The dialog's font is changed before rejecting, to prove the change is thrown away.
            dialog->setCurrentFont(QFont(QFontDatabase::families().value(0), 30));
            dialog->reject();
        });
        EXPECT_EQ(EditFontText("Font", text), text);
        // Only the empty text and "Arial,12" have their opening size checked. The padded and
        // quoted texts are checked only for the text returned.
        if (*text == 0) {
            EXPECT_EQ(opened.pointSize(), DefaultFontSize);   // the default font
        } else if (*text == 'A') {
            EXPECT_EQ(opened.pointSize(), 12);
        }
    }
}

TEST(FontDialogTest, BadSizeFailsBeforeTheDialogOpens) {
    bool seen = false;
    // The flag is set only if a font dialog becomes the active modal widget.
    auto driver = WhenShown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); }, &seen);
    try {
        EditFontText("Font", "Arial,big");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'big' is not a valid integer value");
    }
    // Had the dialog opened, the driver would have closed it.
    EXPECT_FALSE(seen);
    // After the throw no modal widget may remain either.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ColorDialogTest, LowByteIsRedAndChosenColourComesBackAsText) {
    // Slot 0 is filled before the call, and the dialog is expected to show white there when it
    // opens.
    QColorDialog::setCustomColor(0, QColor(Qt::green));   // left over from an earlier dialog
    QColor opened, custom;
    auto driver = WhenShown<QColorDialog>([&](QColorDialog* dialog) {
        opened = dialog->currentColor();
        custom = QColorDialog::customColor(0);
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    // The stored value keeps red in its low byte: "#0000FF" opens as pure red, and the blue
    // (0,0,255) chosen in the dialog is written back as "#FF0000".
    EXPECT_EQ(EditColorText("Colour", "#0000FF"), "#FF0000");
    EXPECT_EQ(opened, QColor(255, 0, 0));
    EXPECT_EQ(custom, QColor(Qt::white));
}

TEST(ColorDialogTest, CancelGivesTheCurrentTextBack) {
    // Each case gives the text passed, the text expected back after cancel, and the colour the
    // dialog opens with. For example, "#123456" opens as (0x56,0x34,0x12), its bytes read from low
    // to high as red, green and blue.
    struct Case {
        const char* Text;
        const char* Result;
        QColor Opened;
    } cases[] = {
        {"", "#000000", QColor(0, 0, 0)},
        {"#123456", "#123456", QColor(0x56, 0x34, 0x12)},
        {"#00fF00", "#00fF00", QColor(0, 255, 0)},
    };
    for (const Case& c : cases) {
        QColor opened;
        auto driver = WhenShown<QColorDialog>([&](QColorDialog* dialog) {
            opened = dialog->currentColor();
            dialog->setCurrentColor(QColor(1, 2, 3));
            dialog->reject();
        });
        // Cancel returns the input unchanged, letter case included, except that an empty text
        // comes back as "#000000".
        EXPECT_EQ(EditColorText("Colour", c.Text), c.Result);
        EXPECT_EQ(opened, c.Opened) << c.Text;
    }
}

TEST(ColorDialogTest, TextThatIsNoNumberFailsBeforeTheDialogOpens) {
    bool seen = false;
    auto driver = WhenShown<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); }, &seen);
    try {
        EditColorText("Colour", "#red");
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        // The expected message shows the text with '$' in place of '#'.
        EXPECT_STREQ(e.what(), "'$red' is not a valid integer value");
    }
    EXPECT_FALSE(seen);
}

TEST(FileDialogTest, TypedNameOfAMissingFileComesBackAsFullPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString caption;
    auto driver = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        dialog->setDirectory(dir.path());
        // The name is typed into the widget dialog's own file name field, found by its object
        // name; the dereference assumes that field exists.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("new picture.jpg");
        static_cast<QDialog*>(dialog)->accept();   // QFileDialog::accept reads the typed name
    });
    const std::string result = EditFileNameText("Choose a picture", "");
    // The typed name is joined to the chosen directory with '/' and returned even though no such
    // file exists.
    EXPECT_EQ(result, (dir.path() + "/new picture.jpg").toStdString());
    EXPECT_FALSE(std::filesystem::exists(result));
    EXPECT_EQ(caption, "Choose a picture");
}

TEST(FileDialogTest, PresetNameAndCancel) {
    QTemporaryDir dir;
    // The file is never created; only its path is used.
    const std::string current = (dir.path() + "/demo.ovp").toStdString();
    QString preset;
    auto driver = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        // The name field is preset with the file name alone, without its folder.
        preset = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("other.ovp");
        dialog->reject();
    });
    // Cancel returns the current path even after the name field was edited.
    EXPECT_EQ(EditFileNameText("Open", current), current);
    EXPECT_EQ(preset, "demo.ovp");

    // Confirmed unchanged: the preset file, with its folder.
    auto confirm =
        WhenShown<QFileDialog>([&](QFileDialog* dialog) { static_cast<QDialog*>(dialog)->accept(); });
    // Accepting without edits returns the same full path, and the first driver has already
    // stopped, so it does not touch this dialog.
    EXPECT_EQ(EditFileNameText("Open", current), current);

    // A Windows-1252 name from a project file shows decoded and comes back in its own bytes.
    const std::string stored = dir.path().toStdString() + "/caf\xe9.ovp";
    QString shown;
    auto again = WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        shown = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        static_cast<QDialog*>(dialog)->accept();
    });
    // The returned string keeps the stored single-byte form, so it equals the stored text exactly.
    EXPECT_EQ(EditFileNameText("Open", stored), stored);
    EXPECT_EQ(shown, QString::fromUtf8("caf\xc3\xa9.ovp"));
}

}   // namespace
