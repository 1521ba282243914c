#pragma once
// The property grid's cell delegate. Editable cells edit in a line edit with an ellipsis button; the
// button is also painted in the editable cell of the current row while no editor is open, and a click
// on it reports ButtonClicked without opening the editor. Cells whose text is cut show their whole
// text as a tool tip.
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QLineEdit;
class QToolButton;

namespace ovalon {

// The editor: a line edit and an ellipsis button, side by side.
class TValueEdit : public QWidget {
    Q_OBJECT
public:
    explicit TValueEdit(QWidget* parent = nullptr);
    QLineEdit* LineEdit = nullptr;
    QToolButton* EllipsisButton = nullptr;
};

class TValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TValueDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    // Writes only when the text was changed in the editor.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the ellipsis button sits in a cell.
    static QRect ButtonRect(const QRect& cell);

    // The open editor, if any, and its cell.
    TValueEdit* OpenEditor() const { return FEditor.data(); }
    QModelIndex OpenEditorIndex() const { return FEditorIndex; }
    // Writes the open editor's text (when changed) and closes it; false when none is open.
    bool CommitOpenEditor();
    // Closes the open editor without writing; false when none is open.
    bool DiscardOpenEditor();

signals:
    // The ellipsis button of the cell at index was pressed.
    void ButtonClicked(const QModelIndex& index);
    // An editor opened or closed.
    void EditorStateChanged();

private:
    bool ShowsButton(const QModelIndex& index) const;

    mutable QPointer<TValueEdit> FEditor;
    mutable QPersistentModelIndex FEditorIndex;
    QPersistentModelIndex FPressed;
};

}   // namespace ovalon
