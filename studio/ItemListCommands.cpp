// The item list of the main window: one ProjectListView row per item of the open project, in the
// project's order (row i shows item i after every command here), with the commands that add, remove,
// move and rename items, the Status column that a preview reports into, and the property pages.
#include <exception>
#include <memory>
#include <string>
#include <unordered_set>

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>

#include "app/EventGuard.h"
#include "items/ProjectItemFactory.h"
#include "platform/QtText.h"
#include "player/Play.h"
#include "project/Project.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ItemTypeForm.h"
#include "studio/MainForm.h"
#include "values/Exception.h"
#include "values/Text.h"

namespace ovalon {

namespace {

constexpr int NameColumn = 0;
constexpr int StatusColumn = 1;
constexpr int StatusColumnWidth = 100;
const QString ProcessStatus = QStringLiteral("Process");

// The list's in-place editor: only captions are renamed, and a rename is vetted before the row takes
// the text. A refused rename leaves the row as it was; its message reaches the error box once the
// editor has closed, so that no message box opens while the editor commits.
class TProjectListDelegate : public QStyledItemDelegate {
public:
    TProjectListDelegate(TMainForm* form, QObject* parent) : QStyledItemDelegate(parent), FForm(form) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (index.column() != NameColumn) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // Hot tracking: the row under the mouse lights up faintly.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if ((option.state & QStyle::State_MouseOver) && !(option.state & QStyle::State_Selected)) {
            QColor hot = option.palette.color(QPalette::Active, QPalette::Highlight);
            hot.setAlpha(48);
            painter->fillRect(option.rect, hot);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

    // A name cut off by the column's width shows whole in a tip; one that fits shows none.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!event || !view || event->type() != QEvent::ToolTip || index.column() != NameColumn)
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        if (!item.text.isEmpty() && item.fontMetrics.horizontalAdvance(item.text) > room.width() - 2 * margin)
            QToolTip::showText(event->globalPos(), QStringLiteral("<p style='white-space:pre'>") +
                                                       item.text.toHtmlEscaped() + QStringLiteral("</p>"),
                               view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* edit = qobject_cast<QLineEdit*>(editor);
        if (!edit || index.column() != NameColumn) return;
        QString text = edit->text();
        QTreeWidgetItem* row = FForm->ProjectListView->topLevelItem(index.row());
        if (!row) return;
        if (!Guarded([&] { FForm->ProjectListViewEdited(row, text); })) return;
        model->setData(index, text, Qt::EditRole);
    }

private:
    TMainForm* FForm;
};

}   // namespace

void TMainForm::CreateItemListBehaviour() {
    QTreeWidget* list = ProjectListView;
    list->setIconSize(QSize(16, 16));
    list->setUniformRowHeights(true);
    list->setItemsExpandable(false);
    list->setExpandsOnDoubleClick(false);
    list->setSortingEnabled(false);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    // "Name" takes the width that "Status" leaves; "Status" is 100 pixels and never wider.
    QHeaderView* header = list->header();
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(StatusColumn, QHeaderView::Fixed);
    header->resizeSection(StatusColumn, StatusColumnWidth);
    // The selected row stays marked while the list has no focus.
    QPalette colours = list->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    list->setPalette(colours);
    // Hot tracking (drawn by the delegate).
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    // Renamed in place by a click on the selected row or F2; a double click shows the properties.
    list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    list->setItemDelegate(new TProjectListDelegate(this, list));

    connect(list, &QTreeWidget::itemChanged, this,
            GuardedSlot([this](QTreeWidgetItem* row, int column) { ProjectListViewChange(row, column); }));
    connect(list, &QAbstractItemView::clicked, this, GuardedSlot([this] { ProjectListViewDblClick(); }));
    connect(list, &QAbstractItemView::doubleClicked, this,
            GuardedSlot([this] { ProjectListViewDblClick(); }));

    RunItemTypeForm = [](TItemTypeForm& dialog) { return dialog.exec(); };
}

int TMainForm::SelectedProjectRow() const {
    if (!FProject) return -1;
    const QList<QTreeWidgetItem*> selected = ProjectListView->selectedItems();
    if (selected.isEmpty()) return -1;
    const int row = ProjectListView->indexOfTopLevelItem(selected.front());
    return row < FProject->Items.Count() ? row : -1;
}

// --- Add item ---

void TMainForm::AddProjectItemActionExecute() {
    // A dialog of its own for this command, freed at the end whatever happens (unless the window took
    // it along already).
    QPointer<TItemTypeForm> dialog = new TItemTypeForm(this);
    const auto freeDialog = qScopeGuard([&dialog] { delete dialog.data(); });
    const int result = RunItemTypeForm(*dialog);
    if (!dialog || result != QDialog::Accepted || !FProject) return;
    const int position = dialog->SelectedPosition();
    if (position < 0) return;
    const QString description = dialog->ComboBox->itemText(position);

    // The smallest number from 1 up whose name no row bears. Rows are item sections in the project
    // file, which match names with the letters a-z folded: a name equal to a row's under that rule
    // would share its section. One set of the rows' folds keeps the search linear.
    std::unordered_set<std::string> taken;
    taken.reserve(static_cast<std::size_t>(FProject->Items.Count()));
    for (const TBaseProjectItem* existing : FProject->Items) taken.insert(FoldTextAZ(existing->Name));
    std::string name;
    for (int n = 1;; ++n) {
        name = EncodeText(QStringLiteral("New %1 Item %2").arg(description).arg(n));
        if (!taken.contains(FoldTextAZ(name))) break;
    }

    std::unique_ptr<TBaseProjectItem> item =
        CreateProjectItem(FProject.get(), static_cast<TProjectItemType>(position), name);
    if (!item) throw Exception("This type of item is not supported!");
    const TBaseProjectItem* added = item.get();
    FProject->Items.Add(std::move(item));
    FProject->Modified = true;
    const QSignalBlocker quiet(ProjectListView);   // the studio's own caption is no rename
    AddProjectListItem(added);
}

bool TMainForm::AddProjectItemActionUpdate() const {
    return FProject && (!FPlay || FPlay->GetState() == psStopped);
}

// --- Remove item ---

void TMainForm::RemoveProjectItemActionExecute() {
    const int index = SelectedProjectRow();
    if (index < 0) return;
    TBaseProjectItem* leaving = FProject->Items.GetItem(index);
    // No player plays or pauses now (the rule sees to it); a stopped one lets go of the item, so that
    // resuming it never steps what is freed here.
    if (FPlay) FPlay->ForgetItem(leaving);
    if (FItemPropertyFrm->Item() == leaving) FItemPropertyFrm->Clear();
    std::unique_ptr<TBaseProjectItem> item = FProject->Items.Extract(index);
    FProject->Modified = true;
    {
        const QSignalBlocker quiet(ProjectListView);
        delete ProjectListView->takeTopLevelItem(index);
        // The removed row's selection goes with it; no other row takes it.
        ProjectListView->clearSelection();
    }
    // What the item still shows in the scene goes with it.
    item->Stop();
}

bool TMainForm::RemoveProjectItemActionUpdate() const {
    return SelectedProjectRow() >= 0 && (!FPlay || FPlay->GetState() == psStopped);
}

// --- Move up, Move down ---

void TMainForm::MoveSelectedItem(int delta) {
    // The rows written here are the studio's own: the change handler is detached until the end.
    const QSignalBlocker detached(ProjectListView);
    const int from = SelectedProjectRow();
    const int to = from + delta;
    if (from < 0 || to < 0 || to >= FProject->Items.Count()) return;
    FProject->Items.Exchange(from, to);
    FProject->Modified = true;
    delete ProjectListView->takeTopLevelItem(from);
    QTreeWidgetItem* row = InsertProjectListItem(to, FProject->Items.GetItem(to));
    ProjectListView->setCurrentItem(row);
    row->setSelected(true);
}

void TMainForm::ItemMoveUpActionExecute() {
    MoveSelectedItem(-1);
}

bool TMainForm::ItemMoveUpActionUpdate() const {
    return SelectedProjectRow() > 0;
}

void TMainForm::ItemMoveDownActionExecute() {
    MoveSelectedItem(+1);
}

bool TMainForm::ItemMoveDownActionUpdate() const {
    const int row = SelectedProjectRow();
    return row >= 0 && row < ProjectListView->topLevelItemCount() - 1;
}

// --- Rename in place ---

void TMainForm::ProjectListViewEdited(QTreeWidgetItem* row, QString& text) {
    // A name is an item's section in the project file, where names match with the letters a-z folded:
    // a name equal to another row's under that rule would merge two items on the next save and load,
    // and an empty one names no section.
    const auto refuse = [&text] {
        throw Exception(Format("The %s item name is already exists.", EncodeText(text).c_str()));
    };
    if (text.isEmpty()) refuse();
    // A line break (a pasted text of several lines) would end the section line in the file and make
    // its other lines sections and keys of their own.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        throw Exception("The item name cannot contain a line break.");
    const int edited = ProjectListView->indexOfTopLevelItem(row);
    const int count = FProject ? FProject->Items.Count() : 0;
    const std::string name =
        EncodeText(text, edited >= 0 && edited < count ? FProject->Items.GetItem(edited)->Name : std::string());
    for (int i = 0; i < count; ++i)
        if (i != edited && SameTextAZ(FProject->Items.GetItem(i)->Name, name)) refuse();
}

void TMainForm::ProjectListViewChange(QTreeWidgetItem* row, int column) {
    if (!FProject || !row || column != NameColumn) return;
    const int index = ProjectListView->indexOfTopLevelItem(row);
    if (index < 0 || index >= FProject->Items.Count()) return;
    TBaseProjectItem* item = FProject->Items.GetItem(index);
    const QString caption = row->text(NameColumn);
    if (caption == DecodeText(item->Name)) return;   // the picture or the caption written anew
    item->Name = EncodeText(caption, item->Name);
    FProject->Modified = true;
    FItemPropertyFrm->ItemRenamed(item);
}

// --- Status column ---

void TMainForm::PlayItemStatusChanged(TBaseProjectItem* item, TStepResult status) {
    if (!FProject) return;
    const int index = FProject->Items.IndexOf(item);
    if (index < 0) return;
    QTreeWidgetItem* row = ProjectListView->topLevelItem(index);
    if (!row) return;
    // A row has no Status text until the first report on its item.
    if (!row->data(StatusColumn, Qt::DisplayRole).isValid()) row->setText(StatusColumn, QString());
    if (status == srFinished)
        row->setText(StatusColumn, QString());
    else if (row->text(StatusColumn) != ProcessStatus)
        row->setText(StatusColumn, ProcessStatus);
}

void TMainForm::ClearItemStatuses() {
    for (int i = 0; i < ProjectListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ProjectListView->topLevelItem(i);
        if (row->data(StatusColumn, Qt::DisplayRole).isValid()) row->setText(StatusColumn, QString());
    }
}

// --- Property pages ---

void TMainForm::ItemPropertiesActionExecute() {
    const int index = SelectedProjectRow();
    if (index < 0) return;
    FItemPropertyFrm->ShowProperties(FProject->Items.GetItem(index));
    ShowBottomFrame(FItemPropertyFrm);
}

bool TMainForm::ItemPropertiesActionUpdate() const {
    return SelectedProjectRow() >= 0;
}

void TMainForm::ProjectPropertiesActionExecute() {
    FItemPropertyFrm->ShowProperties(FProject.get());
    ShowBottomFrame(FItemPropertyFrm);
}

bool TMainForm::ProjectPropertiesActionUpdate() const {
    return FProject != nullptr;
}

void TMainForm::ProjectListViewDblClick() {
    ItemPropertiesAction->Run();
}

}   // namespace ovalon
