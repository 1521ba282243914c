#pragma once
// The property grid's navigator: a bar of tool buttons that move through the rows, edit, post and
// cancel the current value, and narrow the shown rows by a typed filter text.
#include <array>

#include <QPointer>
#include <QSortFilterProxyModel>
#include <QWidget>

class QLineEdit;
class QTableView;
class QToolButton;

namespace ovalon {

class TParameterTableModel;
class TValueDelegate;

// Shows the rows whose Name, Value, Category or Description contains the filter text (letter case
// ignored); every row while the text is empty.
class TParameterFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TParameterFilterModel(QObject* parent = nullptr);
    void SetFilterText(const QString& text);
    const QString& FilterText() const { return FText; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString FText;
};

class TGridNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button {
        nbFirst,
        nbPriorPage,
        nbPrior,
        nbNext,
        nbNextPage,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh,
        nbSaveBookmark,
        nbFilter
    };
    static constexpr int ButtonCount = nbFilter + 1;

    explicit TGridNavigator(QWidget* parent = nullptr);

    // The grid the bar drives; none of them is owned.
    void Attach(QTableView* view, TParameterTableModel* model, TParameterFilterModel* filter,
                TValueDelegate* delegate);

    QToolButton* GetButton(Button button) const { return FButtons[button]; }
    QLineEdit* FilterEdit() const { return FFilterEdit; }

    void PriorPage() { MoveBy(-PageRows()); }
    void Prior() { MoveBy(-1); }
    void Next() { MoveBy(1); }
    void NextPage() { MoveBy(PageRows()); }
    void Last();
    // Opens the editor of the current row's value.
    void EditValue();
    // Writes the open editor's text and posts the row that is being edited.
    void PostValue();
    // Closes the open editor and drops the edit.
    void CancelValue();
    // Shows or hides the filter text; hiding it shows every row again.
    void SetFilterShown(bool shown);

public slots:
    void UpdateButtons();

private:
    QToolButton* AddButton(Button button, const QString& glyph, const QString& hint);
    int VisibleCurrentRow() const;
    int PageRows() const;
    void MoveBy(int delta);
    void MoveTo(int row);
    bool Editing() const;

    std::array<QToolButton*, ButtonCount> FButtons{};
    QLineEdit* FFilterEdit = nullptr;
    QPointer<QTableView> FView;
    QPointer<TParameterTableModel> FModel;
    QPointer<TParameterFilterModel> FFilter;
    QPointer<TValueDelegate> FDelegate;
};

}   // namespace ovalon
