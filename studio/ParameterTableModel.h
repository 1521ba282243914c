#pragma once
// The in-memory table behind the property grid: rows of Name, Value, Category, Description and
// ItemParameterType, a current row, bookmarks with a validity test, an open or closed state, appending
// and posting rows, and a callback that runs after every posted row.
//
// Texts are kept as the engine's bytes, whole (no field length cuts them); the model decodes them
// for display and encodes edited text back.
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

namespace ovalon {

struct TParameterRow {
    std::string Name;
    std::string Value;
    std::string Category;
    std::string Description;
    int ItemParameterType = 0;
};

class TParameterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, ValueColumn, CategoryColumn, DescriptionColumn, ItemParameterTypeColumn };
    static constexpr int ColumnCount = 5;
    // True for the cells of the current row.
    static constexpr int CurrentRowRole = Qt::UserRole + 1;

    enum class State { Inactive, Browse, Edit };
    // Designates a row of the table; a default bookmark designates none.
    struct Bookmark {
        int Row = -1;
    };

    explicit TParameterTableModel(QObject* parent = nullptr);

    // QAbstractTableModel. Only Value is editable; setData on it edits the row and posts it.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Open and closed. A closed table has no rows; CreateAnew closes, empties and opens it.
    bool IsOpen() const { return FState != State::Inactive; }
    void Close();
    void CreateAnew();
    State GetState() const { return FState; }

    // The rows, committed texts (an edit in progress is not seen here until posted).
    int RecordCount() const { return static_cast<int>(FRows.size()); }
    const TParameterRow& Row(int row) const { return FRows.at(static_cast<std::size_t>(row)); }

    // The current row: -1 while the table is empty or closed.
    int CurrentRow() const { return FCurrent; }
    // Moves to row (kept inside the table); an edit in progress is posted first, as moving a data set does.
    void SetCurrentRow(int row);
    void First() { SetCurrentRow(0); }

    Bookmark GetBookmark() const { return {FCurrent}; }
    bool BookmarkValid(const Bookmark& bookmark) const;
    void GotoBookmark(const Bookmark& bookmark) { SetCurrentRow(bookmark.Row); }

    // Appends a row, makes it current and posts it (the after-post callback runs). Needs an open table.
    void AppendRow(TParameterRow row);
    // Puts the current row into editing; its value can then be set and the row posted or cancelled.
    void Edit();
    // The value of the current row: the edited one while editing.
    const std::string& CurrentValue() const;
    void SetCurrentValue(std::string value);
    // Commits the edited row and runs the after-post callback (also when nothing changed). A callback that
    // throws leaves the row posted. Does nothing unless a row is in editing.
    void Post();
    void Cancel();
    // The value the last posted row held before that post.
    const std::string& PreviousValue() const { return FPreviousValue; }
    // Gives a row another committed value, as the object behind it holds it; nothing is posted.
    void SetRowValue(int row, std::string value);

    // Runs after every posted row; empty when detached.
    std::function<void()> AfterPost;

signals:
    void CurrentRowChanged(int current, int previous);
    void StateChanged();

private:
    void RowChanged(int row);
    void SetState(State state);

    std::vector<TParameterRow> FRows;
    State FState = State::Inactive;
    int FCurrent = -1;
    std::string FEditValue;
    std::string FPreviousValue;
};

}   // namespace ovalon
