#include "studio/Actions.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "app/EventGuard.h"

namespace ovalon {

namespace {

// How often the enabled states are brought up to date while the program is idle.
constexpr int IdleUpdateInterval = 100;

// The lists alive, brought up to date together after every command.
std::vector<TActionList*>& LiveLists() {
    static std::vector<TActionList*> lists;
    return lists;
}

}   // namespace

TAction::TAction(const QString& name, const QString& category, const QString& caption, const QString& hint,
                 const QKeySequence& shortcut, int imageIndex, QObject* parent)
    : QAction(caption, parent), FCaption(caption), FCategory(category), FHint(hint), FImageIndex(imageIndex) {
    setObjectName(name);
    setShortcut(shortcut);
    setToolTip(ShortHint());
    setStatusTip(LongHint());
    connect(this, &QAction::triggered, this, &TAction::Triggered);
    Update();
}

QString TAction::ShortHint() const {
    return FHint.section(QLatin1Char('|'), 0, 0);
}

QString TAction::LongHint() const {
    const qsizetype bar = FHint.indexOf(QLatin1Char('|'));
    return bar < 0 ? FHint : FHint.mid(bar + 1);
}

void TAction::SetModel(TAction* model) {
    FModel = model;
    Update();
}

void TAction::Update() {
    const TAction* source = FModel ? FModel : this;
    setEnabled(source->OnExecute && (!source->OnUpdate || source->OnUpdate()));
}

bool TAction::Execute() {
    Update();
    if (!isEnabled()) return false;
    if (isCheckable()) setChecked(!isChecked());
    // A copy: the command may give the action another one while it runs.
    const std::function<void()> command = (FModel ? FModel : this)->OnExecute;
    command();
    // What the command changed shows at once on every button and menu entry.
    for (TActionList* list : std::vector<TActionList*>(LiveLists())) list->UpdateAll();
    return true;
}

void TAction::Run() {
    Guarded([this] { Execute(); });
}

void TAction::Triggered() {
    // Qt has already toggled a checkable action; Execute toggles it itself once the rule lets it run.
    if (isCheckable()) setChecked(!isChecked());
    Run();
}

TActionList::TActionList(const QString& imageFolder, QObject* parent)
    : QObject(parent), FImageFolder(imageFolder) {
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(IdleUpdateInterval);
    connect(FIdleTimer, &QTimer::timeout, this, GuardedSlot([this] { UpdateAll(); }));
    FIdleTimer->start();
    LiveLists().push_back(this);
    // A shortcut acts on the enabled state of its action: bring the states up to date before Qt looks the
    // key up (the override request reaches the focused widget just before that).
    qApp->installEventFilter(this);
}

TActionList::~TActionList() {
    std::erase(LiveLists(), this);
}

bool TActionList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) Guarded([this] { UpdateAll(); });
    return QObject::eventFilter(watched, event);
}

TAction* TActionList::Add(const QString& name, const QString& category, const QString& caption,
                          const QString& hint, const QKeySequence& shortcut, int imageIndex) {
    auto* action = new TAction(name, category, caption, hint, shortcut, imageIndex, this);
    action->setIcon(Image(imageIndex));
    FActions.push_back(action);
    return action;
}

TAction* TActionList::AddTwin(const QString& name, TAction* model, int imageIndex) {
    TAction* twin =
        Add(name, model->Category(), model->Caption(), model->Hint(), model->shortcut(), imageIndex);
    twin->SetModel(model);
    // The model's window-wide shortcut already runs the command; the twin's is shown only.
    twin->setShortcutContext(Qt::WidgetShortcut);
    return twin;
}

TAction* TActionList::Find(const QString& name) const {
    for (TAction* action : FActions)
        if (action->objectName() == name) return action;
    return nullptr;
}

QIcon TActionList::Image(int index) const {
    if (index < 0) return QIcon();
    const QString path = QStringLiteral(":/studio/%1/%2.svg").arg(FImageFolder).arg(index);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

void TActionList::UpdateAll() {
    for (TAction* action : FActions) action->Update();
}

void TActionList::WatchMenu(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, GuardedSlot([this] { UpdateAll(); }));
}

namespace EditTarget {

namespace {

// Whether the clipboard holds text, asked once per change: asking the owner of the X selection on
// every idle update could wait on another program.
bool ClipboardHasText() {
    static bool known = false;
    static bool hasText = false;
    static bool watching = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!watching) {
        watching = true;
        QObject::connect(clipboard, &QClipboard::dataChanged, [] { known = false; });
    }
    if (!known) {
        const QMimeData* data = clipboard->mimeData();
        hasText = data && data->hasText();
        known = true;
    }
    return hasText;
}

QLineEdit* LineEditOf(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->findChild<QLineEdit*>();
    return nullptr;
}

bool Shows(const QLineEdit* edit) {
    return edit->echoMode() == QLineEdit::Normal;
}

}   // namespace

QWidget* Focused() {
    return QApplication::focusWidget();
}

bool CanCut(QWidget* widget) {
    if (QLineEdit* edit = LineEditOf(widget))
        return !edit->isReadOnly() && edit->hasSelectedText() && Shows(edit);
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return !edit->isReadOnly() && edit->textCursor().hasSelection();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return !edit->isReadOnly() && edit->textCursor().hasSelection();
    return false;
}

bool CanCopy(QWidget* widget) {
    if (QLineEdit* edit = LineEditOf(widget)) return edit->hasSelectedText() && Shows(edit);
    if (auto* edit = qobject_cast<QTextEdit*>(widget)) return edit->textCursor().hasSelection();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->textCursor().hasSelection();
    return false;
}

bool CanPaste(QWidget* widget) {
    bool editable = false;
    if (QLineEdit* edit = LineEditOf(widget))
        editable = !edit->isReadOnly();
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        editable = !edit->isReadOnly();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        editable = !edit->isReadOnly();
    return editable && ClipboardHasText();
}

void Cut(QWidget* widget) {
    if (QLineEdit* edit = LineEditOf(widget))
        edit->cut();
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        edit->cut();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        edit->cut();
}

void Copy(QWidget* widget) {
    if (QLineEdit* edit = LineEditOf(widget))
        edit->copy();
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        edit->copy();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        edit->copy();
}

void Paste(QWidget* widget) {
    if (QLineEdit* edit = LineEditOf(widget))
        edit->paste();
    else if (auto* edit = qobject_cast<QTextEdit*>(widget))
        edit->paste();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        edit->paste();
}

}   // namespace EditTarget

}   // namespace ovalon
