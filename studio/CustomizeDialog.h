#pragma once
// Customize toolbars: a modeless dialog, staying on top, that lists the actions by category (a linked
// action list's under its caption) and lets the user drag actions onto the tool bar and the menu bar (onto
// a menu's title: into that menu), put them there and into the menus with its buttons, take them off
// again, and choose how each tool-bar button shows (picture, caption, or both). The changes last until the
// program ends.
#include <vector>

#include <QDialog>

class QComboBox;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QAction;
class QMimeData;
class QPoint;

namespace ovalon {

class TAction;
class TActionList;

class TCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    // What a drag from the actions list carries: the action's object name.
    static constexpr const char* ActionMimeType = "application/x-ovalon-action";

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

protected:
    // The drops onto the tool bar and the menu bar.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TAction* DraggedAction(const QMimeData* data) const;
    // Puts the action onto the bar at the point (before the entry there, after it past its middle; into
    // the menu whose title is there); an action already on the bar moves.
    void DropAction(QWidget* bar, TAction* action, const QPoint& at);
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
