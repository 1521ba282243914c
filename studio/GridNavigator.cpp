/*
 * Provides a filter proxy that keeps the parameter rows matching a typed text, and a navigator bar
 * that drives a table view shown through that proxy. The constructor builds one tool button per
 * Button value in enum order, hides those the grid has no use for, and wires the rest to moving,
 * editing, posting and cancelling. Those calls do nothing until Attach hands over the view, source
 * model, filter and delegate. Moves work on visible rows: the model's current row is mapped
 * through the filter, shifted by a delta and clamped. UpdateButtons recomputes the enabled states
 * from the model's open and edit state and the visible row, and it runs on each model change,
 * delegate change and filter-text change.
 */
#include "studio/GridNavigator.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "app/EventGuard.h"
#include "studio/ParameterTableModel.h"
#include "studio/ValueDelegate.h"

namespace ovalon {

// --- TParameterFilterModel ---

TParameterFilterModel::TParameterFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void TParameterFilterModel::SetFilterText(const QString& text) {
    // Setting the same text again does not re-run the filter.
    if (text == FText) return;
    FText = text;
    invalidateFilter();
}

bool TParameterFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (FText.isEmpty()) return true;
    const QAbstractItemModel* source = sourceModel();
    // A row passes when the display text of any of these four columns contains the filter text,
    // ignoring case. For example, "col" matches a Category of "Colors".
    for (int column : {TParameterTableModel::NameColumn, TParameterTableModel::ValueColumn,
                       TParameterTableModel::CategoryColumn, TParameterTableModel::DescriptionColumn}) {
        const QString text = source->index(sourceRow, column, sourceParent).data().toString();
        if (text.contains(FText, Qt::CaseInsensitive)) return true;
    }
    return false;
}

// --- TGridNavigator ---

TGridNavigator::TGridNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->setSpacing(1);
    AddButton(nbFirst, QStringLiteral("\u21E4"), {});
    AddButton(nbPriorPage, QStringLiteral("\u00AB"), QStringLiteral("Go to previous page"));
    AddButton(nbPrior, QStringLiteral("\u2039"), QStringLiteral("Go to previous record"));
    AddButton(nbNext, QStringLiteral("\u203A"), QStringLiteral("Go to next record"));
    AddButton(nbNextPage, QStringLiteral("\u00BB"), QStringLiteral("Go to next page"));
    AddButton(nbLast, QStringLiteral("\u21E5"), QStringLiteral("Go to last record"));
    AddButton(nbInsert, QStringLiteral("+"), {});
    AddButton(nbDelete, QStringLiteral("\u2212"), {});
    AddButton(nbEdit, QStringLiteral("\u270E"), QStringLiteral("Edit the selected value"));
    AddButton(nbPost, QStringLiteral("\u2714"), QStringLiteral("Submit your changes"));
    AddButton(nbCancel, QStringLiteral("\u2716"), QStringLiteral("Cancel your changes"));
    AddButton(nbRefresh, QStringLiteral("\u21BB"), {});
    AddButton(nbSaveBookmark, QStringLiteral("\u2605"), {});
    AddButton(nbFilter, QStringLiteral("\u25BD"),
              QStringLiteral("Make a filter to create a more fiendly view"));
    // The grid's rows are the object's parameters: none is added or removed here, and the table is
    // refilled only by showing the properties again.
    for (Button hidden : {nbFirst, nbInsert, nbDelete, nbRefresh, nbSaveBookmark}) {
        // Disabling keeps them off for good, because UpdateButtons never sets them.
        FButtons[hidden]->setVisible(false);
        FButtons[hidden]->setEnabled(false);
    }
    // Checkable, so its toggled signal shows and hides the filter edit.
    FButtons[nbFilter]->setCheckable(true);

    FFilterEdit = new QLineEdit(this);
    FFilterEdit->setPlaceholderText(QStringLiteral("Filter"));
    FFilterEdit->setClearButtonEnabled(true);
    FFilterEdit->setVisible(false);
    layout->addWidget(FFilterEdit, 1);
    layout->addStretch();

    connect(FButtons[nbPriorPage], &QToolButton::clicked, this, GuardedSlot([this] { PriorPage(); }));
    connect(FButtons[nbPrior], &QToolButton::clicked, this, GuardedSlot([this] { Prior(); }));
    connect(FButtons[nbNext], &QToolButton::clicked, this, GuardedSlot([this] { Next(); }));
    connect(FButtons[nbNextPage], &QToolButton::clicked, this, GuardedSlot([this] { NextPage(); }));
    connect(FButtons[nbLast], &QToolButton::clicked, this, GuardedSlot([this] { Last(); }));
    connect(FButtons[nbEdit], &QToolButton::clicked, this, GuardedSlot([this] { EditValue(); }));
    connect(FButtons[nbPost], &QToolButton::clicked, this, GuardedSlot([this] { PostValue(); }));
    connect(FButtons[nbCancel], &QToolButton::clicked, this, GuardedSlot([this] { CancelValue(); }));
    connect(FButtons[nbFilter], &QToolButton::toggled, this, &TGridNavigator::SetFilterShown);
    connect(FFilterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // FFilter is null until Attach, so text typed before then only refreshes the buttons.
        if (FFilter) FFilter->SetFilterText(text);
        UpdateButtons();
    });
    UpdateButtons();
}

QToolButton* TGridNavigator::AddButton(Button button, const QString& glyph, const QString& hint) {
    auto* tool = new QToolButton(this);
    tool->setText(glyph);
    tool->setToolTip(hint);
    tool->setAutoRaise(true);
    // NoFocus keeps keyboard focus in the grid when a button is clicked.
    tool->setFocusPolicy(Qt::NoFocus);
    tool->setFixedSize(22, 20);
    // Buttons join the layout in call order, which sets their order from left to right.
    layout()->addWidget(tool);
    FButtons[button] = tool;
    return tool;
}

void TGridNavigator::Attach(QTableView* view, TParameterTableModel* model, TParameterFilterModel* filter,
                            TValueDelegate* delegate) {
    // These are QPointer members, so a view, model, filter or delegate deleted later reads as
    // null.
    FView = view;
    FModel = model;
    FFilter = filter;
    FDelegate = delegate;
    // Each of these signals can change the current row, the edit state or the row count, so each
    // one re-runs UpdateButtons.
    connect(model, &TParameterTableModel::CurrentRowChanged, this, &TGridNavigator::UpdateButtons);
    connect(model, &TParameterTableModel::StateChanged, this, &TGridNavigator::UpdateButtons);
    connect(model, &QAbstractItemModel::modelReset, this, &TGridNavigator::UpdateButtons);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TGridNavigator::UpdateButtons);
    connect(delegate, &TValueDelegate::EditorStateChanged, this, &TGridNavigator::UpdateButtons);
    UpdateButtons();
}

bool TGridNavigator::Editing() const {
    // Editing counts both a model row in the Edit state and an editor the delegate has open.
    return (FModel && FModel->GetState() == TParameterTableModel::State::Edit) ||
           (FDelegate && FDelegate->OpenEditor());
}

int TGridNavigator::VisibleCurrentRow() const {
    if (!FModel || !FFilter || FModel->CurrentRow() < 0) return -1;
    // A current row that the filter hides maps to an invalid index, so row() gives -1 here as
    // well.
    return FFilter->mapFromSource(FModel->index(FModel->CurrentRow(), 0)).row();
}

int TGridNavigator::PageRows() const {
    if (!FView) return 1;
    const int rowHeight = std::max(1, FView->verticalHeader()->defaultSectionSize());
    // A page is the number of default-height rows that fit in the viewport, and at least 1. For
    // example, a 200-pixel viewport with 24-pixel rows gives 8.
    return std::max(1, FView->viewport()->height() / rowHeight);
}

void TGridNavigator::MoveTo(int row) {
    if (!FView || !FFilter || FFilter->rowCount() == 0) return;
    // Clamping makes a page move near either end stop at the first or last visible row.
    row = std::clamp(row, 0, FFilter->rowCount() - 1);
    // Keeps the current column, or uses column 0 when there is no current index.
    const int column = std::max(0, FView->currentIndex().column());
    FView->setCurrentIndex(FFilter->index(row, column));
}

void TGridNavigator::MoveBy(int delta) {
    const int current = VisibleCurrentRow();
    // With no visible current row, any move goes to the first row.
    MoveTo(current < 0 ? 0 : current + delta);
}

void TGridNavigator::Last() {
    // With no rows this passes -1, but MoveTo returns before using it.
    if (FFilter) MoveTo(FFilter->rowCount() - 1);
}

void TGridNavigator::EditValue() {
    const int row = VisibleCurrentRow();
    if (!FView || row < 0) return;
    // Always edits the Value column, whatever column is current.
    const QModelIndex at = FFilter->index(row, TParameterTableModel::ValueColumn);
    FView->setCurrentIndex(at);
    FView->edit(at);
}

void TGridNavigator::PostValue() {
    // The editor's text is committed before Post so that the posted row holds it.
    if (FDelegate) FDelegate->CommitOpenEditor();
    if (FModel) FModel->Post();
}

void TGridNavigator::CancelValue() {
    if (FDelegate) FDelegate->DiscardOpenEditor();
    if (FModel) FModel->Cancel();
}

void TGridNavigator::SetFilterShown(bool shown) {
    // Syncs the button when this method is called directly. setChecked then re-enters it once
    // through toggled with the same value.
    if (FButtons[nbFilter]->isChecked() != shown) FButtons[nbFilter]->setChecked(shown);
    FFilterEdit->setVisible(shown);
    if (shown) {
        FFilterEdit->setFocus();
    } else {
        // Clearing emits textChanged, which empties the filter text so every row shows again.
        FFilterEdit->clear();
    }
}

void TGridNavigator::UpdateButtons() {
    const bool open = FModel && FModel->IsOpen();
    const int count = FFilter ? FFilter->rowCount() : 0;
    const int row = VisibleCurrentRow();
    const bool editing = Editing();
    // Backward moves need a visible row above the current one, and forward moves and Last need a
    // row below it. For example, with 5 visible rows, row 4 disables Next, NextPage and Last.
    FButtons[nbPriorPage]->setEnabled(open && row > 0);
    FButtons[nbPrior]->setEnabled(open && row > 0);
    FButtons[nbNext]->setEnabled(open && row >= 0 && row < count - 1);
    FButtons[nbNextPage]->setEnabled(open && row >= 0 && row < count - 1);
    FButtons[nbLast]->setEnabled(open && row >= 0 && row < count - 1);
    // Edit is enabled only while nothing is being edited, and Post and Cancel only while something
    // is.
    FButtons[nbEdit]->setEnabled(open && row >= 0 && !editing);
    FButtons[nbPost]->setEnabled(open && editing);
    FButtons[nbCancel]->setEnabled(open && editing);
    FButtons[nbFilter]->setEnabled(open);
}

}   // namespace ovalon
