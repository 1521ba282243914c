#include "studio/CustomizeDialog.h"

#include <QComboBox>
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

constexpr int ActionRole = Qt::UserRole;

QString Plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

}   // namespace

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
    ActionsList = new QListWidget(this);
    ActionsList->setObjectName("ActionsList");
    ActionsList->setIconSize(QSize(16, 16));
    TargetBox = new QComboBox(this);
    TargetBox->setObjectName("TargetBox");
    EntryList = new QListWidget(this);
    EntryList->setObjectName("EntryList");
    EntryList->setIconSize(QSize(16, 16));
    ButtonStyleBox = new QComboBox(this);
    ButtonStyleBox->setObjectName("ButtonStyleBox");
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
    connect(ButtonStyleBox, &QComboBox::activated, this, &TCustomizeDialog::ApplyButtonStyle);
    connect(AddButton, &QPushButton::clicked, this, &TCustomizeDialog::AddChosenAction);
    connect(RemoveButton, &QPushButton::clicked, this, &TCustomizeDialog::RemoveChosenEntry);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);

    FillCategories();
    FillEntries();
}

void TCustomizeDialog::FillCategories() {
    QStringList categories;
    for (const TActionList* list : FLists)
        for (const TAction* action : list->Actions())
            if (!categories.contains(action->Category())) categories << action->Category();
    CategoryList->addItems(categories);
    CategoryList->setCurrentRow(0);
}

void TCustomizeDialog::FillActions() {
    ActionsList->clear();
    const QListWidgetItem* category = CategoryList->currentItem();
    if (!category) return;
    for (const TActionList* list : FLists) {
        for (TAction* action : list->Actions()) {
            if (action->Category() != category->text()) continue;
            auto* row = new QListWidgetItem(action->icon(), Plain(action->text()), ActionsList);
            row->setData(ActionRole, QVariant::fromValue(static_cast<QObject*>(action)));
            row->setToolTip(action->objectName());
        }
    }
    ActionsList->setCurrentRow(0);
    UpdateButtons();
}

QWidget* TCustomizeDialog::Target() const {
    const int index = TargetBox->currentIndex();
    return index >= 0 && index < static_cast<int>(FTargets.size()) ? FTargets[static_cast<std::size_t>(index)]
                                                                   : nullptr;
}

void TCustomizeDialog::FillEntries() {
    EntryList->clear();
    QWidget* target = Target();
    if (!target) return;
    for (QAction* entry : target->actions()) {
        auto* row = entry->isSeparator()
                        ? new QListWidgetItem(QStringLiteral("----------"), EntryList)
                        : new QListWidgetItem(entry->icon(), Plain(entry->text()), EntryList);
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
    AddButton->setEnabled(target && action && !target->actions().contains(action));
    QAction* entry = ChosenEntry();
    RemoveButton->setEnabled(entry != nullptr);
    auto* button =
        target == FToolBar && entry ? qobject_cast<QToolButton*>(FToolBar->widgetForAction(entry)) : nullptr;
    ButtonStyleBox->setEnabled(button != nullptr);
    if (button) ButtonStyleBox->setCurrentIndex(ButtonStyleBox->findData(int(button->toolButtonStyle())));
}

void TCustomizeDialog::AddChosenAction() {
    QWidget* target = Target();
    TAction* action = ChosenAction();
    if (!target || !action || target->actions().contains(action)) return;
    const QList<QAction*> entries = target->actions();
    const int after = EntryList->currentRow();
    QAction* before = after >= 0 && after + 1 < entries.size() ? entries[after + 1] : nullptr;
    target->insertAction(before, action);
    FillEntries();
    EntryList->setCurrentRow(static_cast<int>(target->actions().indexOf(action)));
}

void TCustomizeDialog::RemoveChosenEntry() {
    QWidget* target = Target();
    QAction* entry = ChosenEntry();
    if (!target || !entry) return;
    const int row = EntryList->currentRow();
    target->removeAction(entry);
    if (entry->isSeparator() && entry->parent() == target) entry->deleteLater();
    FillEntries();
    EntryList->setCurrentRow(std::min(row, EntryList->count() - 1));
}

void TCustomizeDialog::ApplyButtonStyle() {
    QAction* entry = ChosenEntry();
    auto* button = entry ? qobject_cast<QToolButton*>(FToolBar->widgetForAction(entry)) : nullptr;
    if (!button) return;
    button->setToolButtonStyle(static_cast<Qt::ToolButtonStyle>(ButtonStyleBox->currentData().toInt()));
}

}   // namespace ovalon
