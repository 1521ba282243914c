/*
 * Builds a modeless tool window in which the user places actions from the given action lists onto
 * one tool bar and onto the menus of one menu bar, either by dragging or with the Add and Remove
 * buttons. Choosing a category row refills the actions list, and choosing a target refills the
 * entries list. Each of these, and every change to a bar, ends in UpdateButtons, which enables
 * Add, Remove and the button-style box for the current choices. A drag carries only the action's
 * object name under ActionMimeType, and the bars' event filter looks that name up again in FLists.
 * FTargets holds the tool bar and then each menu, in the same order as the target box's items, so
 * a box index picks a widget.
 */
#include "studio/CustomizeDialog.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "studio/Actions.h"

namespace ovalon {

namespace {

// Each list row keeps its action as a QObject pointer under this role. ChosenAction and
// ChosenEntry cast it back, so a row whose object is not of the expected type reads as no choice.
constexpr int ActionRole = Qt::UserRole;
// A category row's linked list (its index in the dialog's lists), or none for a category of the others.
constexpr int LinkedListRole = Qt::UserRole + 1;

// Removes every ampersand so mnemonic markers do not show in the lists; for example, "&File"
// becomes "File".
QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

// The actions list: a drag carries the chosen action's name.
class TActionDragList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    // Only the dialog's own format is offered, so the bars' event filter can recognize the drag by
    // that format alone.
    QStringList mimeTypes() const override { return {QString::fromLatin1(TCustomizeDialog::ActionMimeType)}; }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        // Only the first dragged row counts. A row without a TAction gives no data, and then no
        // drag starts.
        if (items.isEmpty()) return nullptr;
        auto* action = qobject_cast<TAction*>(items.front()->data(ActionRole).value<QObject*>());
        if (!action) return nullptr;
        auto* data = new QMimeData;
        // The UTF-8 object name is the key that DraggedAction searches the lists for.
        data->setData(QString::fromLatin1(TCustomizeDialog::ActionMimeType), action->objectName().toUtf8());
        return data;
    }
    // Copy only, so a drag never takes the row out of this list.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

}   // namespace

// Qt::Tool together with WindowStaysOnTopHint keeps the window above the main window while it
// stays modeless, so the bars behind it still take drags and clicks.
TCustomizeDialog::TCustomizeDialog(QWidget* parent, std::vector<TActionList*> lists, QToolBar* toolBar,
                                   QMenuBar* menuBar)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint), FLists(std::move(lists)), FToolBar(toolBar),
      FMenuBar(menuBar) {
    setObjectName("CustomizeDlg");
    setWindowTitle(QStringLiteral("Customize"));
    setModal(false);
    resize(620, 380);

    CategoryList = new QListWidget(this);
    CategoryList->setObjectName("CategoryList");
    // The custom list builds the drag data, and DragOnly keeps drops from landing in it.
    ActionsList = new TActionDragList(this);
    ActionsList->setObjectName("ActionsList");
    ActionsList->setIconSize(QSize(16, 16));
    ActionsList->setDragEnabled(true);
    ActionsList->setDragDropMode(QAbstractItemView::DragOnly);
    ActionsList->setDefaultDropAction(Qt::CopyAction);
    TargetBox = new QComboBox(this);
    TargetBox->setObjectName("TargetBox");
    EntryList = new QListWidget(this);
    EntryList->setObjectName("EntryList");
    EntryList->setIconSize(QSize(16, 16));
    ButtonStyleBox = new QComboBox(this);
    ButtonStyleBox->setObjectName("ButtonStyleBox");
    // Each item stores its Qt::ToolButtonStyle as an int; UpdateButtons finds an item by that data
    // and ApplyButtonStyle casts it back.
    ButtonStyleBox->addItem(QStringLiteral("Picture"), int(Qt::ToolButtonIconOnly));
    ButtonStyleBox->addItem(QStringLiteral("Caption"), int(Qt::ToolButtonTextOnly));
    ButtonStyleBox->addItem(QStringLiteral("Picture and caption"), int(Qt::ToolButtonTextBesideIcon));
    AddButton = new QPushButton(QStringLiteral("Add >"), this);
    AddButton->setObjectName("AddButton");
    RemoveButton = new QPushButton(QStringLiteral("< Remove"), this);
    RemoveButton->setObjectName("RemoveButton");
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName("CloseButton");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Categories:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Actions:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tool bar or menu:"), this), 0, 3);
    grid->addWidget(CategoryList, 1, 0, 3, 1);
    grid->addWidget(ActionsList, 1, 1, 3, 1);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    moves->addWidget(AddButton);
    moves->addWidget(RemoveButton);
    moves->addStretch(1);
    grid->addLayout(moves, 1, 2, 3, 1);
    grid->addWidget(TargetBox, 1, 3);
    grid->addWidget(EntryList, 2, 3);
    auto* style = new QHBoxLayout;
    style->addWidget(new QLabel(QStringLiteral("Button shows:"), this));
    style->addWidget(ButtonStyleBox, 1);
    grid->addLayout(style, 3, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(CloseButton);
    grid->addLayout(bottom, 4, 0, 1, 4);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 3);

    // The tool bar always comes first, so box index 0 is the tool bar. Menu-bar entries without a
    // menu are skipped, which keeps FTargets and the box items in step.
    FTargets.push_back(FToolBar);
    TargetBox->addItem(QStringLiteral("Tool bar \"%1\"").arg(FToolBar->windowTitle()));
    for (QAction* entry : FMenuBar->actions()) {
        if (QMenu* menu = entry->menu()) {
            FTargets.push_back(menu);
            TargetBox->addItem(QStringLiteral("Menu \"%1\"").arg(Plain(menu->title())));
        }
    }

    connect(CategoryList, &QListWidget::currentRowChanged, this, &TCustomizeDialog::FillActions);
    connect(ActionsList, &QListWidget::currentRowChanged, this, &TCustomizeDialog::UpdateButtons);
    connect(TargetBox, &QComboBox::currentIndexChanged, this, &TCustomizeDialog::FillEntries);
    connect(EntryList, &QListWidget::currentRowChanged, this, &TCustomizeDialog::UpdateButtons);
    // activated fires only on a user choice, unlike currentIndexChanged, so when UpdateButtons
    // sets the index to mirror a button, the button is not restyled.
    connect(ButtonStyleBox, &QComboBox::activated, this, &TCustomizeDialog::ApplyButtonStyle);
    connect(AddButton, &QPushButton::clicked, this, &TCustomizeDialog::AddChosenAction);
    connect(RemoveButton, &QPushButton::clicked, this, &TCustomizeDialog::RemoveChosenEntry);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    // The bars take the actions dragged from the list.
    for (QWidget* bar : {static_cast<QWidget*>(FToolBar), static_cast<QWidget*>(FMenuBar)}) {
        // A bar must accept drops before it gets drag events at all; the filter then handles those
        // events before the bar sees them.
        bar->setAcceptDrops(true);
        bar->installEventFilter(this);
    }

    FillCategories();
    // The target box had already chosen its first item before the connection existed, so the
    // entries are filled once here by hand.
    FillEntries();
}

// Resolves the dragged name in list order, and the first list whose Find returns an action wins.
// Missing data or a foreign format gives null.
TAction* TCustomizeDialog::DraggedAction(const QMimeData* data) const {
    if (!data || !data->hasFormat(QString::fromLatin1(ActionMimeType))) return nullptr;
    const QString name = QString::fromUtf8(data->data(QString::fromLatin1(ActionMimeType)));
    for (const TActionList* list : FLists)
        if (TAction* action = list->Find(name)) return action;
    return nullptr;
}

bool TCustomizeDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* bar = qobject_cast<QWidget*>(watched);
    const bool isBar = bar && (bar == FToolBar || bar == FMenuBar);
    // Watched objects other than the two bars are mapped to QEvent::None, which sends them to the
    // default branch.
    switch (isBar ? event->type() : QEvent::None) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Returning false lets the bar handle a drag that carries no known action.
        if (!DraggedAction(drag->mimeData())) return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        TAction* action = DraggedAction(drop->mimeData());
        if (!action) return false;
        // The drop point is in the bar's own coordinates, which is what actionAt expects.
        DropAction(bar, action, drop->position().toPoint());
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TCustomizeDialog::DropAction(QWidget* bar, TAction* action, const QPoint& at) {
    QAction* there = nullptr;
    QRect place;
    if (bar == FToolBar) {
        there = FToolBar->actionAt(at);
        if (there) place = FToolBar->actionGeometry(there);
    } else {
        there = FMenuBar->actionAt(at);
        if (there) place = FMenuBar->actionGeometry(there);
        if (there && there->menu()) {
            // Onto a menu's title: the action goes to the end of that menu.
            QMenu* menu = there->menu();
            // A menu takes the action only once; an action already in that menu stays where it is.
            if (!menu->actions().contains(action)) menu->addAction(action);
            FillEntries();
            return;
        }
    }
    // Dropping an action onto its own entry leaves the bar unchanged.
    if (there == action) return;
    // Removing the action first turns a drop of an action already on the bar into a move. The
    // following index lookup then works on the new order.
    if (bar->actions().contains(action)) bar->removeAction(action);
    // Past the middle of the entry there, the action goes after it.
    QAction* before = there;
    // For example, with entries A, B and C and a point right of B's center, before becomes C, so
    // the action lands between B and C. Past C's center there is no next entry, before is null and
    // the action is appended.
    if (there && at.x() > place.center().x()) {
        const QList<QAction*> entries = bar->actions();
        const qsizetype next = entries.indexOf(there) + 1;
        before = next < entries.size() ? entries[next] : nullptr;
    }
    bar->insertAction(before, action);
    FillEntries();
}

void TCustomizeDialog::FillCategories() {
    // The categories of the lists without a caption, in table order, then each linked list by its caption.
    QStringList categories;
    for (const TActionList* list : FLists)
        if (list->Caption.isEmpty())
            for (const TAction* action : list->Actions())
                if (!categories.contains(action->Category())) categories << action->Category();
    CategoryList->addItems(categories);
    for (std::size_t i = 0; i < FLists.size(); ++i) {
        if (FLists[i]->Caption.isEmpty()) continue;
        // Only these rows hold a valid LinkedListRole value, which is how FillActions tells a
        // linked-list row from a category row.
        auto* row = new QListWidgetItem(FLists[i]->Caption, CategoryList);
        row->setData(LinkedListRole, static_cast<int>(i));
    }
    // Every entry whole, the long caption of a linked list too.
    CategoryList->setMinimumWidth(CategoryList->sizeHintForColumn(0) + 2 * CategoryList->frameWidth() + 8);
    // Choosing row 0 triggers FillActions through the connection; with no rows the current row
    // stays at -1.
    CategoryList->setCurrentRow(0);
}

void TCustomizeDialog::FillActions() {
    ActionsList->clear();
    const QListWidgetItem* category = CategoryList->currentItem();
    if (!category) return;
    const QVariant linked = category->data(LinkedListRole);
    for (std::size_t i = 0; i < FLists.size(); ++i) {
        const TActionList* list = FLists[i];
        // A linked row lists only the list at its stored index, whatever each action's category.
        // For example, a row holding 2 shows every action of FLists[2]. A category row lists only
        // the actions of uncaptioned lists.
        const bool listed = linked.isValid() ? linked.toInt() == static_cast<int>(i) : list->Caption.isEmpty();
        if (!listed) continue;
        for (TAction* action : list->Actions()) {
            // The category row's text must equal the action's Category exactly.
            if (!linked.isValid() && action->Category() != category->text()) continue;
            auto* row = new QListWidgetItem(action->icon(), Plain(action->text()), ActionsList);
            row->setData(ActionRole, QVariant::fromValue(static_cast<QObject*>(action)));
            row->setToolTip(action->objectName());
        }
    }
    // The list was just cleared, so this emits currentRowChanged only when a row exists; the
    // explicit UpdateButtons also covers an empty list.
    ActionsList->setCurrentRow(0);
    UpdateButtons();
}

QWidget* TCustomizeDialog::Target() const {
    const int index = TargetBox->currentIndex();
    // Gives null when the box has no current item (index -1) or an index beyond FTargets.
    return index >= 0 && index < static_cast<int>(FTargets.size()) ? FTargets[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

void TCustomizeDialog::FillEntries() {
    EntryList->clear();
    QWidget* target = Target();
    if (!target) return;
    // Rows follow the order of target->actions(), so a row number is also the action's index
    // there, which AddChosenAction relies on.
    for (QAction* entry : target->actions()) {
        auto* row = entry->isSeparator()
                        ? new QListWidgetItem(QStringLiteral("----------"), EntryList)
                        : new QListWidgetItem(entry->icon(), Plain(entry->text()), EntryList);
        // Separators are stored too, so they can be chosen and removed like any other entry.
        row->setData(ActionRole, QVariant::fromValue(static_cast<QObject*>(entry)));
    }
    UpdateButtons();
}

TAction* TCustomizeDialog::ChosenAction() const {
    const QListWidgetItem* row = ActionsList->currentItem();
    return row ? qobject_cast<TAction*>(row->data(ActionRole).value<QObject*>()) : nullptr;
}

QAction* TCustomizeDialog::ChosenEntry() const {
    const QListWidgetItem* row = EntryList->currentItem();
    return row ? qobject_cast<QAction*>(row->data(ActionRole).value<QObject*>()) : nullptr;
}

void TCustomizeDialog::UpdateButtons() {
    QWidget* target = Target();
    TAction* action = ChosenAction();
    // Add is offered only for an action that is not yet on the chosen target.
    AddButton->setEnabled(target && action && !target->actions().contains(action));
    QAction* entry = ChosenEntry();
    RemoveButton->setEnabled(entry != nullptr);
    auto* button =
        target == FToolBar && entry ? qobject_cast<QToolButton*>(FToolBar->widgetForAction(entry)) : nullptr;
    ButtonStyleBox->setEnabled(button != nullptr);
    // findData matches the stored int, so the box shows the button's current style.
    if (button) ButtonStyleBox->setCurrentIndex(ButtonStyleBox->findData(int(button->toolButtonStyle())));
}

void TCustomizeDialog::AddChosenAction() {
    QWidget* target = Target();
    TAction* action = ChosenAction();
    if (!target || !action || target->actions().contains(action)) return;
    const QList<QAction*> entries = target->actions();
    const int after = EntryList->currentRow();
    // Inserting before the entry after the chosen row puts the action after that row. For example,
    // with 3 entries and row 1 chosen, before is entries[2]; with row 2 or no row chosen, before
    // is null and the action is appended.
    QAction* before = after >= 0 && after + 1 < entries.size() ? entries[after + 1] : nullptr;
    target->insertAction(before, action);
    FillEntries();
    // Selecting the new row makes the next Add go after it.
    EntryList->setCurrentRow(static_cast<int>(target->actions().indexOf(action)));
}

void TCustomizeDialog::RemoveChosenEntry() {
    QWidget* target = Target();
    QAction* entry = ChosenEntry();
    if (!target || !entry) return;
    // The row is saved before the refill so that the selection stays at the same place, clamped to
    // the new last row; on an empty list this gives -1, which is no selection.
    const int row = EntryList->currentRow();
    target->removeAction(entry);
    // Only a separator parented by the target is deleted. Any other removed action stays alive, so
    // it can be added again.
    if (entry->isSeparator() && entry->parent() == target) entry->deleteLater();
    FillEntries();
    EntryList->setCurrentRow(std::min(row, EntryList->count() - 1));
}

void TCustomizeDialog::ApplyButtonStyle() {
    QAction* entry = ChosenEntry();
    // An entry without a QToolButton on the tool bar gives null, and the style is then left alone.
    auto* button = entry ? qobject_cast<QToolButton*>(FToolBar->widgetForAction(entry)) : nullptr;
    if (!button) return;
    button->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(ButtonStyleBox->currentData().toInt()));
}

}   // namespace ovalon
