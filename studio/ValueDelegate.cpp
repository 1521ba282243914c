/*
 * Implements the property grid's value cells. createEditor opens a TValueEdit and records it and
 * its cell in FEditor and FEditorIndex, which destroyEditor clears. While no editor is open, paint
 * draws a button in the editable cell of the current row, and editorEvent turns a press and
 * release on that button into ButtonClicked. The editor's own ellipsis button drops the typed text
 * before it reports ButtonClicked. CommitOpenEditor and DiscardOpenEditor close the open editor
 * from outside the view.
 */
#include "studio/ValueDelegate.h"

#include <limits>

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>

#include "studio/ParameterTableModel.h"

namespace ovalon {

namespace {

constexpr int ButtonWidth = 18;

// Rich text so that a long text wraps inside the tip instead of running off the screen.
QString WrappedTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}   // namespace

TValueEdit::TValueEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    LineEdit = new QLineEdit(this);
    LineEdit->setFrame(false);
    // Values are kept whole, however long.
    LineEdit->setMaxLength(std::numeric_limits<int>::max());
    EllipsisButton = new QToolButton(this);
    EllipsisButton->setText(QStringLiteral("..."));
    EllipsisButton->setFixedWidth(ButtonWidth);
    // Takes no focus, so clicking the button leaves the focus in the line edit.
    EllipsisButton->setFocusPolicy(Qt::NoFocus);
    EllipsisButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    layout->addWidget(LineEdit);
    layout->addWidget(EllipsisButton);
    setFocusProxy(LineEdit);
    setAutoFillBackground(true);
}

TValueDelegate::TValueDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* TValueDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const {
    auto* editor = new TValueEdit(parent);
    // These members are mutable because createEditor is const. They name at most one editor, the
    // one created last.
    FEditor = editor;
    FEditorIndex = index;
    auto* self = const_cast<TValueDelegate*>(this);
    connect(editor->EllipsisButton, &QToolButton::clicked, self, [self, editor] {
        // The button edits the row's value through the parameter's editor: what was typed and not yet
        // posted is dropped, and the result is posted and shown in the cell.
        const QModelIndex at = self->FEditorIndex;
        // The index is read first, because the discard closes the editor and so may clear
        // FEditorIndex. The comparison skips the discard when another editor has replaced this
        // one.
        if (self->FEditor == editor) self->DiscardOpenEditor();
        if (at.isValid()) emit self->ButtonClicked(at);
    });
    // Queued, so listeners hear of the new editor only after the view has finished opening it.
    QMetaObject::invokeMethod(self, &TValueDelegate::EditorStateChanged, Qt::QueuedConnection);
    return editor;
}

void TValueDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = qobject_cast<TValueEdit*>(editor);
    if (!edit) return;
    edit->LineEdit->setText(index.data(Qt::EditRole).toString());
    // Cleared so that setModelData writes only what is typed after this.
    edit->LineEdit->setModified(false);
}

void TValueDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    auto* edit = qobject_cast<TValueEdit*>(editor);
    if (!edit || !edit->LineEdit->isModified()) return;
    // Cleared before the write, so a second commit of the same editor writes nothing.
    edit->LineEdit->setModified(false);
    model->setData(index, edit->LineEdit->text(), Qt::EditRole);
}

void TValueDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

void TValueDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    if (FEditor == editor) {
        FEditor = nullptr;
        FEditorIndex = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
    emit const_cast<TValueDelegate*>(this)->EditorStateChanged();
}

QRect TValueDelegate::ButtonRect(const QRect& cell) {
    // The button is 18 pixels wide and hugs the cell's right edge; for a cell spanning x 0 to 99,
    // it spans 82 to 99. A cell narrower than 18 pixels is covered entirely.
    const int width = std::min(ButtonWidth, cell.width());
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

bool TValueDelegate::ShowsButton(const QModelIndex& index) const {
    // No button is painted in the cell whose editor is open, because the editor shows its own.
    return (index.flags() & Qt::ItemIsEditable) &&
           index.data(TParameterTableModel::CurrentRowRole).toBool() && !(FEditor && FEditorIndex == index);
}

void TValueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    if (!ShowsButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem textOption = option;
    const QRect button = ButtonRect(option.rect);
    textOption.rect.setRight(button.left() - 1);
    QStyledItemDelegate::paint(painter, textOption, index);

    QStyleOptionButton buttonOption;
    buttonOption.rect = button;
    buttonOption.text = QStringLiteral("...");
    buttonOption.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (FPressed == index) buttonOption.state |= QStyle::State_Sunken;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &buttonOption, painter, widget);
}

bool TValueDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
    const auto type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onButton = mouse->button() == Qt::LeftButton && ShowsButton(index) &&
                              ButtonRect(option.rect).contains(mouse->position().toPoint());
        // Any release that follows a press on a button ends that press and is consumed, wherever
        // it lands. ButtonClicked fires only when the release is on the button of the same cell
        // that was pressed.
        if (type == QEvent::MouseButtonRelease && FPressed.isValid()) {
            const QModelIndex pressed = FPressed;
            FPressed = QPersistentModelIndex();
            if (auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget)))
                view->viewport()->update();
            if (onButton && pressed == index) emit ButtonClicked(index);
            return true;
        }
        if (onButton) {
            // A press or double click on the button records the cell and returns true, marking the
            // event as handled.
            if (type != QEvent::MouseButtonRelease) FPressed = index;
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TValueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                               const QModelIndex& index) {
    if (!event || !view || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QStyleOptionViewItem textOption = option;
    initStyleOption(&textOption, index);
    QRect textRect = option.rect;
    // The room is the text's width beside any painted button, less the focus-frame margin plus one
    // pixel on each side.
    if (ShowsButton(index)) textRect.setRight(ButtonRect(option.rect).left() - 1);
    const QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = textRect.width() - 2 * margin;
    const QString text = textOption.text;
    // The tip appears only when the text is wider than that room, and it is tied to the cell's
    // rectangle; otherwise any tip already shown is hidden.
    if (!text.isEmpty() && textOption.fontMetrics.horizontalAdvance(text) > room) {
        QToolTip::showText(event->globalPos(), WrappedTip(text), view->viewport(), option.rect);
    } else {
        QToolTip::hideText();
    }
    return true;
}

bool TValueDelegate::CommitOpenEditor() {
    TValueEdit* editor = FEditor.data();
    if (!editor) return false;
    // Listeners of commitData can end this editor, so the close is sent only while it is still the
    // open one.
    emit commitData(editor);
    if (FEditor == editor) emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool TValueDelegate::DiscardOpenEditor() {
    TValueEdit* editor = FEditor.data();
    if (!editor) return false;
    // Clearing the modified flag keeps any later setModelData for this editor from writing the
    // typed text.
    editor->LineEdit->setModified(false);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

}   // namespace ovalon
