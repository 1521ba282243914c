#pragma once
// The studio's small action layer. Every user command is a TAction: a QAction with a category, a hint
// ("short|long"), a picture index, an enabling (update) handler and a command (execute handler).
// Executing an action first runs its update handler and runs the command only when the action is then
// enabled; this holds for menus, buttons and shortcuts as much as for the studio running a command
// itself. An action without a command is disabled. A twin (the large tool-bar actions) shares the
// update handler and the command of its model, whatever they are at the time it runs.
#include <functional>
#include <vector>

#include <QAction>
#include <QIcon>
#include <QString>

class QMenu;
class QTimer;
class QWidget;

namespace ovalon {

class TAction : public QAction {
    Q_OBJECT
public:
    // The hint's text before "|" is the short hint (tool tips), the rest the long one (status line);
    // a hint without "|" is both.
    TAction(const QString& name, const QString& category, const QString& caption, const QString& hint,
            const QKeySequence& shortcut, int imageIndex, QObject* parent);

    // Returns whether the action is enabled; runs when the action updates. An action with a command and
    // no rule is enabled; an action without a command is disabled.
    std::function<bool()> OnUpdate;
    std::function<void()> OnExecute;

    // The caption of the action table; text() is what menus and buttons show (with accelerator letters).
    const QString& Caption() const { return FCaption; }
    const QString& Category() const { return FCategory; }
    const QString& Hint() const { return FHint; }
    QString ShortHint() const;
    QString LongHint() const;
    int ImageIndex() const { return FImageIndex; }

    // A twin runs its model's handlers (and toggles its model when that is checkable).
    void SetModel(TAction* model);
    TAction* Model() const { return FModel; }

    // Runs the update handler and sets the enabled state from it.
    void Update();
    // Update, then the command when enabled (a checkable action toggles its checked state first).
    // Returns whether the command ran. Failures pass on to the caller.
    bool Execute();
    // Execute, showing a failure in the standard error box once the event that ran it has returned: the path
    // of menus, buttons, shortcuts and links.
    void Run();

private:
    void Triggered();

    QString FCaption;
    QString FCategory;
    QString FHint;
    int FImageIndex = -1;
    TAction* FModel = nullptr;
};

// The actions of one window, in table order, with the idle timer that keeps their enabled states
// current (buttons grey as soon as a rule changes) and the update of a menu's actions when it opens.
class TActionList : public QObject {
    Q_OBJECT
public:
    // Pictures are looked up as imageFolder + "/" + index + ".svg" in the resources.
    TActionList(const QString& imageFolder, QObject* parent);
    ~TActionList() override;

    TAction* Add(const QString& name, const QString& category, const QString& caption, const QString& hint,
                 const QKeySequence& shortcut, int imageIndex);
    // A twin of model with its own picture from this list's images.
    TAction* AddTwin(const QString& name, TAction* model, int imageIndex);

    const std::vector<TAction*>& Actions() const { return FActions; }
    TAction* Find(const QString& name) const;
    // A linked list's caption: the customize dialog lists its actions under it, apart from the categories.
    // Empty for a list whose actions show under their categories.
    QString Caption;
    QIcon Image(int index) const;
    void UpdateAll();
    // Updates the actions of the menu each time it opens.
    void WatchMenu(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString FImageFolder;
    std::vector<TAction*> FActions;
    QTimer* FIdleTimer = nullptr;
};

// The focused edit control's clipboard commands (line edits, also those inside spin and combo boxes,
// and text edits): what it can do now, and doing it.
namespace EditTarget {
QWidget* Focused();
bool CanCut(QWidget* widget);
bool CanCopy(QWidget* widget);
bool CanPaste(QWidget* widget);
void Cut(QWidget* widget);
void Copy(QWidget* widget);
void Paste(QWidget* widget);
}   // namespace EditTarget

}   // namespace ovalon
