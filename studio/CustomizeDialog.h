#pragma once
// Customize toolbars: a modeless dialog, staying on top, that lists the actions by category and lets the
// user put actions onto the tool bar and into the menus, take them off again, and choose how each
// tool-bar button shows (picture, caption, or both). The changes last until the program ends.
#include <vector>

#include <QDialog>

class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QAction;

namespace ovalon {

class TAction;
class TActionList;

class TCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    TCustomizeDialog(QWidget* parent, std::vector<TActionList*> lists, QToolBar* toolBar, QMenuBar* menuBar);

    // The entries of the dialog, for the user and for tests.
    QListWidget* CategoryList = nullptr;
    QListWidget* ActionsList = nullptr;
    QComboBox* TargetBox = nullptr;   // the tool bar, then each menu of the menu bar
    QListWidget* EntryList = nullptr;   // what the chosen target shows, top to bottom
    QComboBox* ButtonStyleBox = nullptr;   // "Picture", "Caption", "Picture and caption"
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* CloseButton = nullptr;

    // The widget the target box has chosen (the tool bar or a menu).
    QWidget* Target() const;
    // Puts the chosen action into the target after its chosen entry (at the end when none is chosen).
    void AddChosenAction();
    // Takes the chosen entry off the target.
    void RemoveChosenEntry();

private:
    void FillCategories();
    void FillActions();
    void FillEntries();
    void UpdateButtons();
    void ApplyButtonStyle();
    TAction* ChosenAction() const;
    QAction* ChosenEntry() const;

    std::vector<TActionList*> FLists;
    QToolBar* FToolBar;
    QMenuBar* FMenuBar;
    std::vector<QWidget*> FTargets;
};

}   // namespace ovalon
