// The item-type dialog: its entries, and how each way of ending it answers.
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "studio/ItemTypeForm.h"

namespace ovalon {
namespace {

// Builds the dialog with a shown owner window, so that the closing check of where the dialog sits
// has a parent to measure against.
TEST(ItemTypeFormTest, OpensOnTheFirstOfTheSixKindsWithTheComboFocused) {
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    owner.show();
    TItemTypeForm form(&owner);
    form.open();
    // open() shows the dialog without blocking, so the test waits for the window to be exposed
    // before it reads focus or geometry.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.windowTitle(), "Item type");
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::Tool));
    EXPECT_EQ(form.size(), QSize(375, 170));
    EXPECT_EQ(form.GroupBox->title(), "Select a type");
    const QStringList expected = {"Feed", "Static text", "Text file", "Free form", "Sleep", "Picture"};
    ASSERT_EQ(form.ComboBox->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.ComboBox->itemText(i), expected[i]);
        EXPECT_FALSE(form.ComboBox->itemIcon(i).isNull()) << i;
    }
    EXPECT_EQ(form.SelectedPosition(), 0);
    // Focus arrives through the event loop after the show, so it is polled for up to 5 s rather
    // than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == form.ComboBox; }, 5000));
    EXPECT_TRUE(form.OkButton->isDefault());
    // The summed x and y distance between the two centres must stay under 40 pixels; offsets of 12
    // and 20, for example, sum to 32 and pass.
    EXPECT_LT((form.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 40);
}

// Each of the five endings runs on a fresh dialog, with one result expected per ending.
TEST(ItemTypeFormTest, EachWayOfEndingGivesItsResult) {
    struct Case {
        const char* name;
        std::function<void(TItemTypeForm&)> end;
        int result;
    };
    const Case cases[] = {
        {"Ok button", [](TItemTypeForm& f) { QTest::mouseClick(f.OkButton, Qt::LeftButton); },
         QDialog::Accepted},
        {"Enter", [](TItemTypeForm& f) { QTest::keyClick(f.ComboBox, Qt::Key_Return); }, QDialog::Accepted},
        {"Cancel button", [](TItemTypeForm& f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); },
         QDialog::Rejected},
        {"Esc", [](TItemTypeForm& f) { QTest::keyClick(f.ComboBox, Qt::Key_Escape); }, QDialog::Rejected},
        {"close box", [](TItemTypeForm& f) { f.close(); }, QDialog::Rejected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TItemTypeForm form;
        // -1 is neither Accepted (1) nor Rejected (0), so it marks that finished has not been
        // emitted yet.
        int finished = -1;
        QObject::connect(&form, &QDialog::finished, [&](int result) { finished = result; });
        form.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Index 4 differs from the opening position 0, so an accepting ending proves that the
        // choice is kept.
        form.ComboBox->setCurrentIndex(4);
        c.end(form);
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished != -1; }, 5000));
        EXPECT_EQ(finished, c.result);
        EXPECT_FALSE(form.isVisible());
        // Only the accepting endings check the selection; after a rejection it is not checked.
        if (c.result == QDialog::Accepted) {
            EXPECT_EQ(form.SelectedPosition(), 4);
        }
    }
}

}   // namespace
}   // namespace ovalon
