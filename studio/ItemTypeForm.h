#pragma once
// The item-type dialog of Add item: one choice among the six item kinds, by an entry's position.
#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace ovalon {

class TItemTypeForm : public QDialog {
    Q_OBJECT
public:
    explicit TItemTypeForm(QWidget* parent = nullptr);

    // The position of the chosen entry, which is also its item kind number.
    int SelectedPosition() const;

    void OkButtonClick();
    void CancelButtonClick();

    QGroupBox* GroupBox = nullptr;
    QLabel* SelectLabel = nullptr;
    QComboBox* ComboBox = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

}   // namespace ovalon
