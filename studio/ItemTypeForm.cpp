/*
 * Shows a fixed-size tool dialog whose combo box lists the six item kinds, each entry with its
 * picture from the project item image list and its own position as the entry's data. The caller
 * runs the dialog and, once it is accepted, reads SelectedPosition, which is the combo box's
 * current index. Ok and Cancel end the dialog through done. Each time the dialog is shown, it
 * centres itself over its parent's window and gives the focus back to the combo box.
 */
#include "studio/ItemTypeForm.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "studio/StudioImages.h"

namespace ovalon {

namespace {

// Entry descriptions in position order; an entry's position is its kind number and its image index.
constexpr const char* EntryDescriptions[] = {"Feed",      "Static text", "Text file",
                                             "Free form", "Sleep",       "Picture"};

}   // namespace

TItemTypeForm::TItemTypeForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ItemTypeForm"));
    setWindowTitle(QStringLiteral("Item type"));
    setFixedSize(375, 170);

    GroupBox = new QGroupBox(QStringLiteral("Select a type"), this);
    SelectLabel = new QLabel(QStringLiteral("Select a type of item that you want to use from the list below"),
                             GroupBox);
    SelectLabel->setWordWrap(true);
    ComboBox = new QComboBox(GroupBox);
    ComboBox->setObjectName(QStringLiteral("ComboBox"));
    const TImageList& images = ProjectItemImageList();
    ComboBox->setIconSize(images.Size());
    // Position p gets EntryDescriptions[p] and image p, so an entry's index, its data and its
    // picture all agree.
    for (int position = 0; position < 6; ++position)
        ComboBox->addItem(images.Icon(position), QString::fromLatin1(EntryDescriptions[position]), position);
    // Starting on the first entry means SelectedPosition gives 0, not -1, when the user accepts
    // without choosing.
    ComboBox->setCurrentIndex(0);

    auto* groupLayout = new QVBoxLayout(GroupBox);
    groupLayout->addWidget(SelectLabel);
    groupLayout->addWidget(ComboBox);
    groupLayout->addStretch();

    OkButton = new QPushButton(QStringLiteral("Ok"), this);
    // Enter accepts through Ok. Cancel is kept from becoming the default when it has the focus.
    OkButton->setDefault(true);
    OkButton->setAutoDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(false);
    connect(OkButton, &QPushButton::clicked, this, &TItemTypeForm::OkButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TItemTypeForm::CancelButtonClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox, 1);
    layout->addLayout(buttons);

    ComboBox->setFocus();
}

int TItemTypeForm::SelectedPosition() const {
    // This index is the kind number only because the entries are added in position order and none
    // is ever removed.
    return ComboBox->currentIndex();
}

// Closing the dialog by itself would give Cancel: the result is set as it closes.
void TItemTypeForm::OkButtonClick() {
    done(QDialog::Accepted);
}

// Esc and the close box end the same way (QDialog rejects on both).
void TItemTypeForm::CancelButtonClick() {
    done(QDialog::Rejected);
}

void TItemTypeForm::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        // The dialog's own size is centred on the owner's outer frame. For example, an owner frame
        // at (100,100) of 800x600 has its centre at (499,399), so the 375x170 dialog moves to
        // (312,314).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // The focus is set on every show, not only at construction, so a dialog that is reused starts
    // on the list again.
    ComboBox->setFocus();
    QDialog::showEvent(event);
}

}   // namespace ovalon
