/*
 * Stores parameter rows as engine bytes in a vector and serves them to Qt views, decoding on read
 * and encoding on write. All methods share a current row index and a state of Inactive, Browse or
 * Edit. Edit copies the current value into a buffer, SetCurrentValue replaces that buffer, Post
 * moves it into the row and keeps the old value, and Cancel drops it. Moving or appending first
 * settles a pending edit, and each change repaints the row and its header indicator.
 */
#include "studio/ParameterTableModel.h"

#include <utility>

#include "platform/QtText.h"

namespace ovalon {

TParameterTableModel::TParameterTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int TParameterTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RecordCount();
}

int TParameterTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TParameterTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= RecordCount()) return {};
    // Checked ahead of the role filter so it answers for every column; it is true only on the
    // current row's cells.
    if (role == CurrentRowRole) return index.row() == FCurrent;
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) return {};
    const TParameterRow& row = Row(index.row());
    switch (index.column()) {
    case NameColumn:
        return DecodeText(row.Name);
    case ValueColumn:
        // While editing, the current row shows the unposted buffer, so a view sees the typed text
        // before Post commits it.
        return DecodeText(FState == State::Edit && index.row() == FCurrent ? FEditValue : row.Value);
    case CategoryColumn:
        return DecodeText(row.Category);
    case DescriptionColumn:
        return DecodeText(row.Description);
    case ItemParameterTypeColumn:
        return row.ItemParameterType;
    default:
        return {};
    }
}

bool TParameterTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != ValueColumn ||
        index.row() >= RecordCount())
        return false;
    // Moving posts or cancels any edit on the old row; the check after the move refuses the write
    // if the current row still differs.
    if (index.row() != FCurrent) {
        SetCurrentRow(index.row());
        if (FCurrent != index.row()) return false;
    }
    if (FState != State::Edit) Edit();
    SetCurrentValue(EncodeText(value.toString(), Row(index.row()).Value));
    // Each successful setData posts at once, so the AfterPost callback runs once per edited cell.
    Post();
    return true;
}

Qt::ItemFlags TParameterTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ValueColumn) result |= Qt::ItemIsEditable;
    return result;
}

QVariant TParameterTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role != Qt::DisplayRole) return {};
        static const char* const names[ColumnCount] = {"Name", "Value", "Category", "Description",
                                                       "ItemParameterType"};
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
    }
    // The row indicator: a pointer at the current row, a pencil while it is being edited.
    if (role == Qt::DisplayRole)
        return section == FCurrent ? QString(FState == State::Edit ? QChar(0x270E) : QChar(0x25B6))
                                   : QString();
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

void TParameterTableModel::Close() {
    // The reset brackets the clearing so attached views drop every index; StateChanged is emitted
    // here directly because SetState is bypassed, even if the table was already Inactive.
    beginResetModel();
    FRows.clear();
    FCurrent = -1;
    FEditValue.clear();
    FState = State::Inactive;
    endResetModel();
    emit StateChanged();
}

void TParameterTableModel::CreateAnew() {
    Close();
    SetState(State::Browse);
}

void TParameterTableModel::SetCurrentRow(int row) {
    if (FRows.empty()) return;
    // Out-of-range requests are clamped: with 3 rows, -4 becomes 0 and 7 becomes 2.
    if (row < 0) row = 0;
    if (row >= RecordCount()) row = RecordCount() - 1;
    if (row == FCurrent) return;
    if (FState == State::Edit) {
        // A pending edit is posted only if its buffer differs from the committed value, so an
        // unchanged edit moves on without running AfterPost.
        if (FEditValue != Row(FCurrent).Value)
            Post();
        else
            Cancel();
    }
    const int previous = FCurrent;
    FCurrent = row;
    // Both the old and the new row repaint so CurrentRowRole and the header arrow move; RowChanged
    // ignores -1 when there was no current row.
    RowChanged(previous);
    RowChanged(FCurrent);
    emit CurrentRowChanged(FCurrent, previous);
}

bool TParameterTableModel::BookmarkValid(const Bookmark& bookmark) const {
    return IsOpen() && bookmark.Row >= 0 && bookmark.Row < RecordCount();
}

void TParameterTableModel::AppendRow(TParameterRow row) {
    if (!IsOpen()) return;
    if (FState == State::Edit) Post();
    const int at = RecordCount();
    beginInsertRows({}, at, at);
    FRows.push_back(std::move(row));
    endInsertRows();
    const int previous = FCurrent;
    FCurrent = at;
    RowChanged(previous);
    RowChanged(FCurrent);
    emit CurrentRowChanged(FCurrent, previous);
    // The appended row counts as posted, so AfterPost runs here too.
    if (AfterPost) AfterPost();
}

void TParameterTableModel::Edit() {
    if (FState != State::Browse || FCurrent < 0) return;
    FEditValue = Row(FCurrent).Value;
    SetState(State::Edit);
    RowChanged(FCurrent);
}

const std::string& TParameterTableModel::CurrentValue() const {
    static const std::string none;
    if (FCurrent < 0) return none;
    return FState == State::Edit ? FEditValue : Row(FCurrent).Value;
}

void TParameterTableModel::SetCurrentValue(std::string value) {
    if (FState != State::Edit) return;
    FEditValue = std::move(value);
    RowChanged(FCurrent);
}

void TParameterTableModel::Post() {
    if (FState != State::Edit) return;
    // FCurrent is at least 0 here, since Edit refuses to start without a current row.
    std::string& value = FRows[static_cast<std::size_t>(FCurrent)].Value;
    FPreviousValue = std::move(value);
    value = std::move(FEditValue);
    FEditValue.clear();
    // The state returns to Browse before AfterPost runs, so a throwing callback still leaves the
    // row committed.
    SetState(State::Browse);
    RowChanged(FCurrent);
    if (AfterPost) AfterPost();
}

void TParameterTableModel::Cancel() {
    if (FState != State::Edit) return;
    FEditValue.clear();
    SetState(State::Browse);
    RowChanged(FCurrent);
}

void TParameterTableModel::SetRowValue(int row, std::string value) {
    if (row < 0 || row >= RecordCount()) return;
    FRows[static_cast<std::size_t>(row)].Value = std::move(value);
    RowChanged(row);
}

void TParameterTableModel::RowChanged(int row) {
    if (row < 0 || row >= RecordCount()) return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

void TParameterTableModel::SetState(State state) {
    if (FState == state) return;
    FState = state;
    // The vertical header shows a pointer or a pencil depending on the state, so the current row's
    // section is refreshed.
    if (FCurrent >= 0) emit headerDataChanged(Qt::Vertical, FCurrent, FCurrent);
    emit StateChanged();
}

}   // namespace ovalon
