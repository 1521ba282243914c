/*
 * Builds the studio's main window in a fixed order: actions, then menus and the tool bar, then the
 * layout, then the dialogs, then the stored settings. The layout places a page control, a splitter
 * and a main panel side by side; the panel stacks a main frame above a splitter and a bottom
 * frame. The constructor ends by restoring the settings and creating the frames, and then either
 * plays a project named on the command line or holds a splash; CreateApplicationWindows is called
 * after it. Closing asks CheckSaveProject, stops any play quietly, stores all settings and emits
 * Closed, which the program's loop waits for.
 */
#include "studio/MainForm.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "app/Application.h"
#include "app/EventGuard.h"
#include "platform/QtText.h"
#include "platform/SettingsKey.h"
#include "platform/VersionInfo.h"
#include "player/Play.h"
#include "project/Project.h"
#include "studio/AboutFrm.h"
#include "studio/CustomizeDialog.h"
#include "studio/HintStyle.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ItemTypeForm.h"
#include "studio/PlayFrm.h"
#include "studio/PreviewFrm.h"
#include "studio/SplashFrm.h"
#include "studio/Splitter.h"
#include "studio/StudioImages.h"
#include "studio/ValueEditors.h"
#include "studio/WelcomeFrm.h"
#include "studio/XYZEditForm.h"

namespace ovalon {

namespace {

// A single hold time for the whole process, 2000 ms unless SetSplashHoldTime changes it before the
// splash shows.
int& SplashHold() {
    static int milliseconds = 2000;
    return milliseconds;
}

// The page control's designed width and the narrowest it may become.
constexpr int PageControlWidth = 321;
constexpr int PageControlMinWidth = 10;

// A check box that shows an action's caption, enabled and checked states and runs it when clicked.
void BindCheckBox(QCheckBox* box, TAction* action) {
    // sync copies the action's caption and its states onto the box. It runs on changed and on
    // toggled, so the box also follows changes made from a menu or from a restored setting.
    const auto sync = [box, action] {
        box->setText(action->Caption());
        box->setEnabled(action->isEnabled());
        box->setChecked(action->isChecked());
    };
    sync();
    QObject::connect(action, &QAction::changed, box, sync);
    QObject::connect(action, &QAction::toggled, box, sync);
    QObject::connect(box, &QCheckBox::clicked, action, [box, action] {
        // A click has already flipped the box's own mark. It is put back to the action's state,
        // and the action's toggled signal then sets the mark, so a Run that does not toggle the
        // action leaves the box as it was.
        box->setChecked(action->isChecked());   // the action decides
        action->Run();
    });
}

// Runs an action once, soon after the window is first exposed.
class TFirstExposure : public QObject {
public:
    // The window is the parent, so a filter whose window is never exposed is freed along with that
    // window.
    TFirstExposure(QWindow* window, std::function<void()> action) : QObject(window), FAction(std::move(action)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Expose events also arrive when the window becomes hidden, where isExposed is false. Only
        // the first event that actually shows the window counts, and a cleared FAction lets all
        // later events pass by.
        if (event->type() == QEvent::Expose && FAction && static_cast<QWindow*>(watched)->isExposed()) {
            // The zero-delay timer runs the action after the current expose event is handled.
            // FAction is moved out and cleared at once, so another expose that comes before
            // deleteLater does nothing.
            QTimer::singleShot(0, watched, std::move(FAction));
            FAction = nullptr;
            deleteLater();
        }
        // Returning false means the window still receives every event, including this one.
        return false;
    }

private:
    std::function<void()> FAction;
};

QString BaseCaption() {
    // The title without any project: the product name and the version text.
    return DecodeText(GetProgramProductName() + " " + GetProgramVersionText());
}

}   // namespace

void TMainForm::SetSplashHoldTime(int milliseconds) {
    // A negative time is stored as 0, and then the splash loop waits for nothing.
    SplashHold() = std::max(0, milliseconds);
}

int TMainForm::SplashHoldTime() {
    return SplashHold();
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    InitStudioResources();
    setObjectName("MainForm");
    resize(890, 521);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setWindowIcon(QIcon(QStringLiteral(":/studio/program.svg")));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    new THintStyleController(this);

    // This order matters. Menus, the check boxes of the layout, the customize dialog and the
    // stored settings all use the actions, and the customize dialog also needs the bars that
    // CreateMenus makes.
    CreateActions();
    CreateMenus();
    CreateLayout();
    CreateDialogs();
    DefineStoredProperties();

    // The window's create event.
    try {
        // A start-up failure is shown here and recorded in FTerminated instead of leaving the
        // constructor, so main can still ask Terminated and end.
        InitializeMainForm();
    } catch (const std::exception& error) {
        ShowErrorBox(error);
        FTerminated = true;
    }
}

TMainForm::~TMainForm() {
    // The settings once more, unchanged, as the window goes; nobody is left to hear of a failure here.
    try {
        // The store is written once more as the window goes, after FormClose may already have
        // written it.
        PropertiesStore.Store();
    } catch (const std::exception&) {
    }
    // Any show is stopped before the player and the project are freed, in that order.
    StopPlayerQuietly();
    FPlay.reset();
    FProject.reset();
}

void TMainForm::CreateApplicationWindows() {
    // The XYZ edit form must exist first, because TValueEditors is given a reference to it.
    FXYZEditForm = new TXYZEditForm(this);
    FValueEditors = std::make_unique<TValueEditors>(*FXYZEditForm);
    FPreviewFrm = new TPreviewFrm(this);
    FPreviewFrm->hide();
    FItemTypeForm = new TItemTypeForm(this);
}

void TMainForm::CreateActions() {
    ActionList = new TActionList(QStringLiteral("actions"), this);
    LargeActionList = new TActionList(QStringLiteral("large"), this);
    LargeActionList->Caption = QStringLiteral("Toolbar actions (large)");
    const auto add = [this](const char* name, const char* category, const char* caption, const char* hint,
                            const QKeySequence& shortcut, int image) {
        return ActionList->Add(QString::fromLatin1(name), QString::fromLatin1(category),
                               QString::fromLatin1(caption), QString::fromLatin1(hint), shortcut, image);
    };
    const QKeySequence none;
    NewAction =
        add("NewAction", "File", "New", "Create a new project", QKeySequence(Qt::CTRL | Qt::Key_N), 2);
    OpenAction = add("OpenAction", "File", "Open", "", QKeySequence(Qt::CTRL | Qt::Key_O), 1);
    SaveAction =
        add("SaveAction", "File", "Save", "Save the current project", QKeySequence(Qt::CTRL | Qt::Key_S), 9);
    SaveAsAction = add("SaveAsAction", "File", "Save As...", "Save As the current project",
                       QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), 9);
    ExitAction = add("ExitAction", "File", "Exit", "Close the application", none, -1);
    EditCut1 = add("EditCut1", "Edit", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard",
                   QKeySequence(Qt::CTRL | Qt::Key_X), 13);
    EditCopy1 = add("EditCopy1", "Edit", "&Copy", "Copy|Copies the selection and puts it on the Clipboard",
                    QKeySequence(Qt::CTRL | Qt::Key_C), 14);
    EditPaste1 = add("EditPaste1", "Edit", "&Paste", "Paste|Inserts Clipboard contents",
                     QKeySequence(Qt::CTRL | Qt::Key_V), 15);
    ProjectPropertiesAction = add("ProjectPropertiesAction", "Project", "Project properties...",
                                  "Show the properties of current project", QKeySequence(Qt::Key_F4), -1);
    AddProjectItemAction = add("AddProjectItemAction", "Project", "Add item", "You can add a project item",
                               QKeySequence(Qt::CTRL | Qt::Key_Insert), 3);
    RemoveProjectItemAction = add("RemoveProjectItemAction", "Project", "Remove item",
                                  "Remove a project item", QKeySequence(Qt::CTRL | Qt::Key_Delete), 4);
    ItemMoveUpAction = add("ItemMoveUpAction", "Project", "Move up", "Move up the selected item",
                           QKeySequence(Qt::CTRL | Qt::Key_U), 6);
    ItemMoveDownAction = add("ItemMoveDownAction", "Project", "Move down", "Move down the selected item",
                             QKeySequence(Qt::CTRL | Qt::Key_D), 5);
    ItemPropertiesAction = add("ItemPropertiesAction", "Project", "Properties...",
                               "Show the properties of selected project item", QKeySequence(Qt::Key_F3), -1);
    PreviewAction = add("PreviewAction", "Run", "Preview", "Play your project in editor window",
                        QKeySequence(Qt::Key_F8), 0);
    PlayAction =
        add("PlayAction", "Run", "Play", "Play your project in new window", QKeySequence(Qt::Key_F9), 10);
    PauseAction = add("PauseAction", "Run", "Pause", "Pause the preview or run to able to continue",
                      QKeySequence(Qt::Key_F10), -1);
    StopAction =
        add("StopAction", "Run", "Stop", "You can stop the preview or run", QKeySequence(Qt::Key_F11), 16);
    ShowAxesAction = add("ShowAxesAction", "Preview", "Show axes", "", none, -1);
    ShowFPSAction = add("ShowFPSAction", "Preview", "Show frame/sec", "", none, -1);
    ShowDistanceCubeAction = add("ShowDistanceCubeAction", "Preview", "Show distance cube", "", none, -1);
    CustomizeToolBarAction =
        add("CustomizeToolBarAction", "Options", "Customize toolbars...",
            "Shows the customize dialog of menu and toolbard to able to modify them properties", none, 14);
    PreferencesAction = add("PreferencesAction", "Options", "Preferences...",
                            "Show the preferences of application", none, -1);
    HelpAction = add("HelpAction", "About", "Help", "", QKeySequence(Qt::Key_F1), -1);
    AboutAction = add("AboutAction", "About", "About", "", none, -1);

    // The tool bar's twins ("Toolbar actions (large)").
    PreviewLargeAction = LargeActionList->AddTwin("PreviewLargeAction", PreviewAction, 0);
    AddProjectItemLargeAction =
        LargeActionList->AddTwin("AddProjectItemLargeAction", AddProjectItemAction, 2);
    RemoveProjectItemLargeAction =
        LargeActionList->AddTwin("RemoveProjectItemLargeAction", RemoveProjectItemAction, 6);
    PlayLargeAction = LargeActionList->AddTwin("PlayLargeAction", PlayAction, 5);
    StopLargeAction = LargeActionList->AddTwin("StopLargeAction", StopAction, 10);

    NewAction->OnExecute = [this] { NewActionExecute(); };
    OpenAction->OnExecute = [this] { OpenActionExecute(); };
    SaveAction->OnUpdate = [this] { return SaveActionUpdate(); };
    SaveAction->OnExecute = [this] { SaveActionExecute(); };
    SaveAsAction->OnUpdate = [this] { return SaveAsActionUpdate(); };
    SaveAsAction->OnExecute = [this] { SaveAsActionExecute(); };
    ExitAction->OnExecute = [this] { ExitActionExecute(); };
    // The edit commands act on whatever widget has the focus at the moment of update or execute,
    // not on one fixed control.
    EditCut1->OnUpdate = [] { return EditTarget::CanCut(EditTarget::Focused()); };
    EditCut1->OnExecute = [] { EditTarget::Cut(EditTarget::Focused()); };
    EditCopy1->OnUpdate = [] { return EditTarget::CanCopy(EditTarget::Focused()); };
    EditCopy1->OnExecute = [] { EditTarget::Copy(EditTarget::Focused()); };
    EditPaste1->OnUpdate = [] { return EditTarget::CanPaste(EditTarget::Focused()); };
    EditPaste1->OnExecute = [] { EditTarget::Paste(EditTarget::Focused()); };
    PreviewAction->OnUpdate = [this] { return PreviewActionUpdate(); };
    PreviewAction->OnExecute = [this] { PreviewActionExecute(); };
    PlayAction->OnUpdate = [this] { return PlayActionUpdate(); };
    PlayAction->OnExecute = [this] { PlayActionExecute(); };
    // Pause uses Stop's update, so the two are always enabled and disabled together.
    PauseAction->OnUpdate = [this] { return StopActionUpdate(); };
    PauseAction->OnExecute = [this] { PauseActionExecute(); };
    StopAction->OnUpdate = [this] { return StopActionUpdate(); };
    StopAction->OnExecute = [this] { StopActionExecute(); };
    // The preview options toggle themselves, then apply their new mark.
    for (TAction* option : {ShowAxesAction, ShowFPSAction, ShowDistanceCubeAction}) {
        option->setCheckable(true);
        option->OnUpdate = [this] { return PreviewSettingsUpdate(); };
    }
    ShowAxesAction->OnExecute = [this] { ShowAxesActionExecute(); };
    ShowDistanceCubeAction->OnExecute = [this] { ShowDistanceCubeActionExecute(); };
    ShowFPSAction->OnExecute = [this] { ShowFPSActionExecute(); };
    CustomizeToolBarAction->OnExecute = [this] { CustomizeToolBarActionExecute(); };
    AboutAction->OnExecute = [this] { AboutActionExecute(); };
    // Item list commands; the large twins run their models' handlers.
    ProjectPropertiesAction->OnUpdate = [this] { return ProjectPropertiesActionUpdate(); };
    ProjectPropertiesAction->OnExecute = [this] { ProjectPropertiesActionExecute(); };
    AddProjectItemAction->OnUpdate = [this] { return AddProjectItemActionUpdate(); };
    AddProjectItemAction->OnExecute = [this] { AddProjectItemActionExecute(); };
    RemoveProjectItemAction->OnUpdate = [this] { return RemoveProjectItemActionUpdate(); };
    RemoveProjectItemAction->OnExecute = [this] { RemoveProjectItemActionExecute(); };
    ItemMoveUpAction->OnUpdate = [this] { return ItemMoveUpActionUpdate(); };
    ItemMoveUpAction->OnExecute = [this] { ItemMoveUpActionExecute(); };
    ItemMoveDownAction->OnUpdate = [this] { return ItemMoveDownActionUpdate(); };
    ItemMoveDownAction->OnExecute = [this] { ItemMoveDownActionExecute(); };
    ItemPropertiesAction->OnUpdate = [this] { return ItemPropertiesActionUpdate(); };
    ItemPropertiesAction->OnExecute = [this] { ItemPropertiesActionExecute(); };
    // Preferences and Help never have a command.

    // Every action's shortcut works in the whole window, whether or not a menu shows the action.
    for (TAction* action : ActionList->Actions()) addAction(action);
    // Updating once now gives every action its enabled state before any menu or button is drawn.
    ActionList->UpdateAll();
    LargeActionList->UpdateAll();
}

void TMainForm::CreateMenus() {
    ActionMainMenuBar = new QMenuBar(this);
    ActionMainMenuBar->setObjectName("ActionMainMenuBar");
    ActionMainMenuBar->setFixedHeight(25);
    setMenuBar(ActionMainMenuBar);

    // An entry with no action stands for a separator, and its caption is not used.
    struct TEntry {
        TAction* Action;   // none: a separator
        const char* Caption;
    };
    const auto addMenu = [this](const char* objectName, const char* title,
                                std::initializer_list<TEntry> entries) {
        QMenu* menu = ActionMainMenuBar->addMenu(QString::fromLatin1(title));
        menu->setObjectName(QString::fromLatin1(objectName));
        menu->setToolTipsVisible(true);
        // Separators are not collapsed, so each separator listed shows even where two end up next
        // to each other.
        menu->setSeparatorsCollapsible(false);
        for (const TEntry& entry : entries) {
            if (!entry.Action) {
                menu->addSeparator();
                continue;
            }
            // The menu caption replaces the action's text everywhere the action appears, including
            // the project popup menu built below.
            entry.Action->setText(QString::fromLatin1(entry.Caption));
            menu->addAction(entry.Action);
        }
        ActionList->WatchMenu(menu);
        LargeActionList->WatchMenu(menu);
        return menu;
    };
    addMenu("FileMenu", "&File",
            {{NewAction, "&New"},
             {OpenAction, "&Open"},
             {SaveAction, "&Save"},
             {SaveAsAction, "S&ave As..."},
             {ExitAction, "&Exit"}});
    addMenu("EditMenu", "&Edit", {{EditCut1, "Cu&t"}, {EditCopy1, "&Copy"}, {EditPaste1, "&Paste"}});
    addMenu("ProjectMenu", "&Project",
            {{ProjectPropertiesAction, "Pro&ject properties..."},
             {nullptr, nullptr},
             {AddProjectItemAction, "&Add item"},
             {RemoveProjectItemAction, "&Remove item"},
             {nullptr, nullptr},
             {ItemMoveUpAction, "&Move up"},
             {ItemMoveDownAction, "M&ove down"},
             {nullptr, nullptr},
             {ItemPropertiesAction, "&Properties..."}});
    addMenu(
        "RunMenu", "&Run",
        {{PreviewAction, "&Preview"}, {PlayAction, "P&lay"}, {PauseAction, "P&ause"}, {StopAction, "S&top"}});
    addMenu("OptionsMenu", "&Options",
            {{CustomizeToolBarAction, "&Customize toolbars..."}, {PreferencesAction, "&Preferences..."}});
    addMenu("AboutMenu", "&About", {{HelpAction, "&Help"}, {AboutAction, "&About"}});

    ActionToolBar = new QToolBar(QStringLiteral("Tools"), this);
    ActionToolBar->setObjectName("ActionToolBar");
    ActionToolBar->setMovable(false);
    ActionToolBar->setFloatable(false);
    ActionToolBar->setIconSize(QSize(32, 32));
    ActionToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar->setMinimumHeight(43);
    // The tool bar blocks its context menu, so a right click there does not offer the main
    // window's menu for hiding bars.
    ActionToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    const auto addButton = [this](TAction* twin, const char* caption) {
        // Only the twin's text changes; the model action keeps its menu caption.
        twin->setText(QString::fromLatin1(caption));
        ActionToolBar->addAction(twin);
    };
    addButton(AddProjectItemLargeAction, "&Add item");
    addButton(RemoveProjectItemLargeAction, "&Remove item");
    ActionToolBar->addSeparator();
    addButton(PreviewLargeAction, "&Preview");
    addButton(PlayLargeAction, "P&lay");
    addButton(StopLargeAction, "&Stop");
    addToolBar(Qt::TopToolBarArea, ActionToolBar);

    // Both bars: a stretched background picture, highlighted entries in red 247, green 246, blue 238 and
    // pressed buttons in the button face.
    setStyleSheet(QStringLiteral(
        "QMenuBar#ActionMainMenuBar { border-image: url(:/studio/backgrounds/menubar.svg) 0 0 0 0 stretch "
        "stretch; }"
        "QMenuBar#ActionMainMenuBar::item { background: transparent; padding: 3px 8px; }"
        "QMenuBar#ActionMainMenuBar::item:selected { background: rgb(247, 246, 238);"
        " border: 1px solid rgb(172, 168, 153); }"
        "QToolBar#ActionToolBar { border-image: url(:/studio/backgrounds/toolbar.svg) 0 0 0 0 stretch "
        "stretch;"
        " border-bottom: 1px solid rgb(172, 168, 153); spacing: 2px; padding: 2px; }"
        "QToolBar#ActionToolBar QToolButton { border: 1px solid transparent; padding: 1px 4px; }"
        "QToolBar#ActionToolBar QToolButton:hover { background: rgb(247, 246, 238);"
        " border: 1px solid rgb(172, 168, 153); }"
        "QToolBar#ActionToolBar QToolButton:pressed { background: palette(button); }"
        // The page control's tabs light up under the mouse.
        "QTabWidget#PageControl > QTabBar::tab:hover:!selected { background: qlineargradient(x1: 0, y1: 0,"
        " x2: 0, y2: 1, stop: 0 rgb(255, 255, 255), stop: 1 rgb(247, 246, 238)); }"));
    // Menus slide open.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, true);
    QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);

    ProjectPopupMenu = new QMenu(this);
    ProjectPopupMenu->setObjectName("ProjectPopupMenu");
    ProjectPopupMenu->setToolTipsVisible(true);
    ProjectPopupMenu->addAction(ProjectPropertiesAction);
    ProjectPopupMenu->addSeparator();
    ProjectPopupMenu->addAction(AddProjectItemAction);
    ProjectPopupMenu->addAction(RemoveProjectItemAction);
    ProjectPopupMenu->addSeparator();
    ProjectPopupMenu->addAction(ItemMoveUpAction);
    ProjectPopupMenu->addAction(ItemMoveDownAction);
    ProjectPopupMenu->addSeparator();
    ProjectPopupMenu->addAction(ItemPropertiesAction);
    ProjectPopupMenu->setDefaultAction(ItemPropertiesAction);   // drawn bold
    ActionList->WatchMenu(ProjectPopupMenu);

    // The play window's menu, with the actions' pictures.
    PlayPopupMenu = new QMenu(this);
    PlayPopupMenu->setObjectName("PlayPopupMenu");
    PlayPopupMenu->addAction(PlayAction);
    PlayPopupMenu->addAction(PauseAction);
    PlayPopupMenu->addAction(StopAction);
    PlayPopupMenu->addSeparator();
    PlayPopupMenu->addAction(ExitAction);
    ActionList->WatchMenu(PlayPopupMenu);
}

// Builds a page with a 48x48 picture in the top-left corner at row 0, column 0, and wrapped text
// beside it. Callers put their content at row 1, column 1 and stretch row 1, so the content takes
// the remaining height.
QWidget* TMainForm::CreateSheet(const QString& name, const QString& picture, const QString& text) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(15, 15, 15, 15);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    auto* image = new QLabel(sheet);
    image->setObjectName(name + "Image");
    image->setFixedSize(48, 48);
    image->setPixmap(QIcon(picture).pixmap(48, 48));
    grid->addWidget(image, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    auto* label = new QLabel(text, sheet);
    label->setObjectName(name + "Label");
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(label, 0, 1);
    grid->setColumnStretch(1, 1);
    return sheet;
}

void TMainForm::CreateLayout() {
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    auto* row = new QHBoxLayout(client);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    PageControl = new QTabWidget(client);
    PageControl->setObjectName("PageControl");
    // The page control's width is fixed. Only setFixedWidth changes it, whether from the stored
    // setting or after a move of the splitter.
    PageControl->setFixedWidth(PageControlWidth);
    PageControl->setDocumentMode(false);
    ProjectSheet =
        CreateSheet(QStringLiteral("ProjectSheet"), QStringLiteral(":/studio/pages/project.svg"),
                    QStringLiteral("Edit and specify your project settings, add and remove items to "
                                   "allow to display text such as RSS, static text and others."));
    ProjectListView = new QTreeWidget(ProjectSheet);
    ProjectListView->setObjectName("ProjectListView");
    ProjectListView->setColumnCount(2);
    ProjectListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status")});
    ProjectListView->setRootIsDecorated(false);
    ProjectListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ProjectListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProjectListView->setAllColumnsShowFocus(true);
    ProjectListView->header()->setStretchLastSection(false);
    ProjectListView->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ProjectListView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    // The Name column stretches while Status keeps a fixed 100 pixels.
    ProjectListView->header()->resizeSection(1, 100);
    ProjectListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ProjectListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The request gives a position in viewport coordinates, so the position is mapped from the
        // viewport to find the click point on the screen.
        ProjectPopupMenu->popup(ProjectListView->viewport()->mapToGlobal(pos));
    });
    CreateItemListBehaviour();
    static_cast<QGridLayout*>(ProjectSheet->layout())->addWidget(ProjectListView, 1, 1);
    static_cast<QGridLayout*>(ProjectSheet->layout())->setRowStretch(1, 1);

    PreviewSheet =
        CreateSheet(QStringLiteral("PreviewSheet"), QStringLiteral(":/studio/pages/preview.svg"),
                    QStringLiteral("Change your preview setting to help yourself to design the project."));
    auto* options = new QVBoxLayout;
    options->setSpacing(6);
    ShowAxesCheckBox = new QCheckBox(PreviewSheet);
    ShowAxesCheckBox->setObjectName("ShowAxesCheckBox");
    ShowDistanceCubeCheckBox = new QCheckBox(PreviewSheet);
    ShowDistanceCubeCheckBox->setObjectName("ShowDistanceCubeCheckBox");
    ShowFPSCheckBox = new QCheckBox(PreviewSheet);
    ShowFPSCheckBox->setObjectName("ShowFPSCheckBox");
    BindCheckBox(ShowAxesCheckBox, ShowAxesAction);
    BindCheckBox(ShowDistanceCubeCheckBox, ShowDistanceCubeAction);
    BindCheckBox(ShowFPSCheckBox, ShowFPSAction);
    options->addWidget(ShowAxesCheckBox);
    options->addWidget(ShowDistanceCubeCheckBox);
    options->addWidget(ShowFPSCheckBox);
    options->addStretch(1);
    static_cast<QGridLayout*>(PreviewSheet->layout())->addLayout(options, 1, 1);
    static_cast<QGridLayout*>(PreviewSheet->layout())->setRowStretch(1, 1);

    // Tab pictures 0 and 1.
    PageControl->addTab(ProjectSheet, QIcon(QStringLiteral(":/studio/pages/project.svg")),
                        QStringLiteral("Project"));
    PageControl->addTab(PreviewSheet, QIcon(QStringLiteral(":/studio/pages/preview.svg")),
                        QStringLiteral("Preview"));
    row->addWidget(PageControl);

    ProjectSplitter = new TSplitter(Qt::Vertical, client);
    ProjectSplitter->setObjectName("ProjectSplitter");
    // The splitter between the page control and the main panel lets the page control shrink no
    // narrower than 10 pixels.
    ProjectSplitter->MinSize = PageControlMinWidth;
    ProjectSplitter->setToolTip(QStringLiteral("Move this slide to make more space to design"));
    row->addWidget(ProjectSplitter);

    MainPanel = new QWidget(client);
    MainPanel->setObjectName("MainPanel");
    MainPanel->setAutoFillBackground(true);
    QPalette white = MainPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    MainPanel->setPalette(white);
    auto* panel = new QVBoxLayout(MainPanel);
    panel->setContentsMargins(15, 15, 15, 15);
    panel->setSpacing(0);
    // Stretch 1 gives the main panel all the width that the page control and the splitter leave
    // over.
    row->addWidget(MainPanel, 1);
    ProjectSplitter->SetControls(PageControl, MainPanel);

    FrameSplitter = new TSplitter(Qt::Horizontal, MainPanel);
    FrameSplitter->setObjectName("FrameSplitter");
    FrameSplitter->hide();   // until a bottom frame is docked

    setCentralWidget(client);
}

void TMainForm::CreateDialogs() {
    const QString filter = QStringLiteral("Ovalon Studio Project (*.ovp)");
    OpenDialog = new QFileDialog(this, QStringLiteral("Open project..."), QString(), filter);
    OpenDialog->setObjectName("OpenDialog");
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::AnyFile);   // a name that does not exist is accepted
    OpenDialog->setDefaultSuffix(QStringLiteral("ovp"));
    OpenDialog->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog = new QFileDialog(this, QStringLiteral("Save project..."), QString(), filter);
    SaveDialog->setObjectName("SaveDialog");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setDefaultSuffix(QStringLiteral("ovp"));
    SaveDialog->setOption(QFileDialog::HideNameFilterDetails);
    SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);   // replaces without asking

    // The chosen file comes back in the local file-name encoding. Cancel, or an empty selection,
    // gives nullopt.
    ChooseFileName = [](QFileDialog& dialog) -> std::optional<std::string> {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        return QFile::encodeName(chosen.front()).toStdString();
    };
    AskSaveProject = [this](const QString& text) {
        QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        // Over the play window too, which stays on top while Exit is chosen from its menu.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // The returned value is the button the user pressed. Esc and the close box both give
        // Cancel.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };

    // The customize dialog receives both action lists and both bars, so it must be created after
    // CreateActions and CreateMenus.
    FCustomizeDlg =
        new TCustomizeDialog(this, {ActionList, LargeActionList}, ActionToolBar, ActionMainMenuBar);
}

void TMainForm::DefineStoredProperties() {
    const auto fit = [this](int value, bool across) {
        const QRect screen =
            (this->screen() ? this->screen() : QGuiApplication::primaryScreen())->availableGeometry();
        // A stored size is kept between 100 and the screen's available size in that direction. For
        // example, a width of 3000 on a screen 1920 wide gives 1920, and a stored 50 gives 100.
        return std::clamp(value, 100, std::max(100, across ? screen.width() : screen.height()));
    };
    // The bounds of the window as it shows when it is not maximised, also while it is. A window that was
    // never shown (a play started from the command line) has no place or state of the user's: it keeps
    // the values it read.
    const auto kept = [this](std::optional<int> TMainForm::*read, int current) {
        // kept points at one of the values read at start. Before the window has ever shown, the
        // read value is written back if there was one; otherwise the live value is used.
        return !FEverShown && this->*read ? *(this->*read) : current;
    };
    PropertiesStore.AddInteger(
        "MainForm.Left", [this, kept] { return kept(&TMainForm::FReadLeft, RestoredBounds().x()); },
        [this](int v) {
            FReadLeft = v;
            // Each setter records what was read and changes just one coordinate, so the four
            // bounds can be restored in any order.
            move(v, y());
        });
    PropertiesStore.AddInteger(
        "MainForm.Top", [this, kept] { return kept(&TMainForm::FReadTop, RestoredBounds().y()); },
        [this](int v) {
            FReadTop = v;
            move(x(), v);
        });
    PropertiesStore.AddInteger(
        "MainForm.Width", [this, kept] { return kept(&TMainForm::FReadWidth, RestoredBounds().width()); },
        [this, fit](int v) {
            FReadWidth = v;
            resize(fit(v, true), height());
        });
    PropertiesStore.AddInteger(
        "MainForm.Height", [this, kept] { return kept(&TMainForm::FReadHeight, RestoredBounds().height()); },
        [this, fit](int v) {
            FReadHeight = v;
            resize(width(), fit(v, false));
        });
    // After the bounds: a window closed maximised opens maximised over them.
    PropertiesStore.AddInteger(
        "MainForm.WindowState",
        [this, kept] {
            return kept(&TMainForm::FReadWindowState,
                        isMaximized() ? WindowStateMaximized : WindowStateNormal);
        },
        [this](int v) {
            FReadWindowState = v;
            // The state is only recorded here. showEvent maximises the window the first time it
            // shows, after the window has been centred.
            FOpenMaximized = v == WindowStateMaximized;
        });
    PropertiesStore.AddString(
        "PageControl.ActivePage",
        [this] {
            return PageControl->currentWidget() ? PageControl->currentWidget()->objectName().toStdString()
                                                : "";
        },
        [this](const std::string& name) {
            // findChild searches all descendants. The indexOf check accepts only a widget that is
            // one of the tab pages.
            if (QWidget* page = PageControl->findChild<QWidget*>(QString::fromStdString(name)))
                if (PageControl->indexOf(page) >= 0) PageControl->setCurrentWidget(page);
        });
    PropertiesStore.AddInteger(
        "PageControl.Width", [this] { return PageControl->width(); },
        [this](int v) {
            const int most =
                std::max(PageControlMinWidth, width() - ProjectSplitter->width() - PageControlMinWidth);
            PageControl->setFixedWidth(std::clamp(v, PageControlMinWidth, most));
        });
    for (TAction* option : {ShowAxesAction, ShowDistanceCubeAction, ShowFPSAction}) {
        // The key comes from the action's object name, for example ShowAxesAction.Checked.
        PropertiesStore.AddInteger((option->objectName() + ".Checked").toStdString(),
                                   [option] { return option->isChecked() ? 1 : 0; },
                                   [option](int v) { option->setChecked(v != 0); });
    }
}

void TMainForm::InitializeMainForm() {
    FBottomFrame = nullptr;
    FMainFrame = nullptr;
    // The frames and the project are cleared before the settings are restored, so the restore
    // starts from an empty state.
    FProject.reset();
    setWindowTitle(BaseCaption());
    // The application title: the name the desktop shows for the program.
    QApplication::setApplicationName(DecodeText(GetProgramProductName()));
    PropertiesStore.StorageName = GetSettingsKeyPath("Main");
    // Restore applies the stored values through the setters that DefineStoredProperties
    // registered, so it has to come after that call.
    PropertiesStore.Restore();

    FWelcomeFrm = new TWelcomeFrm(this);
    FWelcomeFrm->hide();
    FAboutFrm = new TAboutFrm(this);
    FAboutFrm->hide();
    FPlayFrm = new TPlayFrm(this);
    FPlayFrm->SetPlayPopupMenu(PlayPopupMenu);
    FItemPropertyFrm = new TItemPropertyFrm(this);
    FItemPropertyFrm->hide();

    // The About frame fills the main area and the Welcome frame sits below it, separated by the
    // frame splitter.
    ShowMainFrame(FAboutFrm);
    ShowBottomFrame(FWelcomeFrm);
    PageControl->setCurrentWidget(ProjectSheet);

    // A project named on the command line: opened and played at once in the play window, without the
    // splash and without the main window; from then on a stop closes the studio. A project that cannot
    // be read or loaded, or whose play cannot start, ends the start-up with its message (the program
    // then ends); one without items (which cannot play) leaves the main window to be shown instead.
    const QStringList arguments = QCoreApplication::arguments();
    // Only an existing file as the first argument starts a play. Anything else leads to the normal
    // start with the splash.
    if (arguments.size() > 1 && QFileInfo(arguments.at(1)).isFile()) {
        ShowMainForm = false;
        OpenProjectFile(QFile::encodeName(arguments.at(1)).toStdString());
        FPlayAndExit = true;
        // Execute returns false when the play is not run, and then both flags go back to a normal
        // start.
        if (!PlayAction->Execute()) {
            FPlayAndExit = false;
            ShowMainForm = true;
        }
        // The project counts as unchanged, even though it was only opened and played here.
        FProject->Modified = false;
        return;
    }

    ShowSplash();
}

void TMainForm::ShowSplash() {
    // The unique_ptr frees the splash when this function ends, whether it returns or throws.
    auto splash = std::make_unique<TSplashFrm>(this);
    FSplashFrm = splash.get();
    splash->show();
    splash->repaint();
    // repaint and processEvents draw the splash on the screen before any waiting begins.
    QApplication::processEvents();
    // The hold: the splash stays painted while input waits until the studio is ready. A timer may fire
    // early (a long one is coarse), so the time that passed is measured and the rest waited.
    QElapsedTimer held;
    held.start();
    // The remaining time is worked out again after each wait. With a 2000 ms hold and a timer that
    // fires at 1990 ms, the loop waits another 10 ms.
    for (qint64 rest = SplashHoldTime(); rest > 0; rest = SplashHoldTime() - held.elapsed()) {
        QEventLoop hold;
        QTimer::singleShot(std::chrono::milliseconds(rest), Qt::PreciseTimer, &hold, &QEventLoop::quit);
        if (hold.exec(QEventLoop::ExcludeUserInputEvents) != 0) break;   // the program is told to end
    }
    splash->hide();
    FSplashFrm = nullptr;
}

void TMainForm::ShowMainFrame(QWidget* frame) {
    auto* panel = static_cast<QVBoxLayout*>(MainPanel->layout());
    if (FMainFrame) {
        FMainFrame->hide();
        // The previous main frame is hidden and taken out of the layout, but it keeps its parent,
        // so it can be shown again later.
        panel->removeWidget(FMainFrame);
    }
    if (frame->parentWidget() != MainPanel) frame->setParent(MainPanel);
    // Index 0 with stretch 1 places the main frame above the splitter and the bottom frame, and
    // gives it all spare height.
    panel->insertWidget(0, frame, 1);
    FMainFrame = frame;
    FrameSplitter->SetControls(FBottomFrame, FMainFrame);
    frame->show();
}

void TMainForm::ShowBottomFrame(QWidget* frame) {
    auto* panel = static_cast<QVBoxLayout*>(MainPanel->layout());
    if (FBottomFrame) {
        FBottomFrame->hide();
        panel->removeWidget(FBottomFrame);
    }
    // The splitter is removed here and inserted again just above the new bottom frame. This keeps
    // the order main frame, splitter, bottom frame.
    panel->removeWidget(FrameSplitter);
    if (frame->parentWidget() != MainPanel) frame->setParent(MainPanel);
    // The frame keeps its own height; the splitter above it changes that height.
    frame->setFixedHeight(std::max(frame->height(), 0));
    panel->addWidget(frame, 0);
    FrameSplitter->SetControls(frame, FMainFrame);
    FBottomFrame = frame;
    frame->show();
    // Inserting at the frame's own index puts the splitter directly before it.
    panel->insertWidget(panel->indexOf(frame), FrameSplitter);
    FrameSplitter->show();
}

void TMainForm::SetProjectCaption() {
    // The title reads as the base caption followed by the file name in brackets. Without a
    // project, the brackets are empty.
    setWindowTitle(BaseCaption() + QStringLiteral(" [") +
                   DecodeText(FProject ? FProject->FileName : std::string()) + QStringLiteral("]"));
}

void TMainForm::ExitActionExecute() {
    close();
}

void TMainForm::AboutActionExecute() {
    ShowMainFrame(FAboutFrm);
}

void TMainForm::CustomizeToolBarActionExecute() {
    FCustomizeDlg->show();
    FCustomizeDlg->raise();
    FCustomizeDlg->activateWindow();
}

void TMainForm::FormCloseQuery(bool& canClose) {
    // Closing is allowed only when CheckSaveProject agrees.
    canClose = CheckSaveProject();
}

void TMainForm::FormClose() {
    StopPlayerQuietly();
    StoreSettings();
}

void TMainForm::StoreSettings() {
    // The window's settings and the heights of the two bottom frames in one write of the hive; the
    // frames' own stores then find their values written when they go.
    TPropertiesStore::StoreAll({&PropertiesStore, FWelcomeFrm ? &FWelcomeFrm->PropertiesStore : nullptr,
                                FItemPropertyFrm ? &FItemPropertyFrm->PropertiesStore : nullptr});
}

void TMainForm::EndFromOutside() {
    // Told to end by a signal: whatever dialog is open, the show gives the display mode back and the
    // settings are written; the project is not saved and nobody is asked.
    StopPlayerQuietly();
    try {
        StoreSettings();
    } catch (const std::exception&) {
        // Ending anyway: the next start keeps the previous settings.
    }
    // This flag makes closeEvent accept the close without asking the user anything.
    FEndedFromOutside = true;
}

void TMainForm::StopPlayerQuietly() {
    // A show that switched the display mode gives it back before the studio ends (freeing a player does
    // not); the stop is the studio's own, so it reports to nobody.
    if (!FPlay || FPlay->GetState() == psStopped) return;
    // With the stop handler cleared, this stop reports to nobody.
    FPlay->OnStop = nullptr;
    try {
        FPlay->Stop();
    } catch (const std::exception&) {
        // Ending anyway.
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (FEndedFromOutside) {
        event->accept();
        return;
    }
    bool canClose = true;
    // A failure inside the close query keeps the window open, just as a refusal does.
    if (!Guarded([&] { FormCloseQuery(canClose); })) canClose = false;
    if (!canClose) {
        event->ignore();
        return;
    }
    // A failure while stopping the play or storing the settings does not prevent the window from
    // closing.
    Guarded([this] { FormClose(); });
    event->accept();
    // Closed is emitted only for a close that is accepted; main's quit timer starts on it.
    emit Closed();
}

QRect TMainForm::RestoredBounds() const {
    const QRect normal = normalGeometry();
    // For a normal window, or one whose normal geometry is unknown, the stored bounds are its
    // frame position and its client size.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) ||
        !normal.isValid())
        return QRect(pos(), size());
    // The normal geometry is the client area's; the stored place is the frame's, as for a normal window.
    return QRect(normal.topLeft() - (geometry().topLeft() - pos()), normal.size());
}

void TMainForm::showEvent(QShowEvent* event) {
    // From the first show onward, the stored values are the live bounds rather than the values
    // read at start.
    FEverShown = true;
    if (!FCentred) {
        // Centred on the desktop when first shown: the restored size stays, the restored place gives way.
        // The frame that a window manager gives the window is known once the window shows on the screen:
        // then the frame is kept on the desktop.
        FCentred = true;
        CentreOnDesktop();
        if (QWindow* window = windowHandle()) new TFirstExposure(window, [this] { KeepFrameOnDesktop(); });
        // The window is maximised after centring, so its normal geometry is the centred one.
        if (FOpenMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    }
    QMainWindow::showEvent(event);
}

void TMainForm::CentreOnDesktop() {
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen->availableGeometry();
    const QSize outer = frameGeometry().size();
    // The outer frame is centred. On a desktop at (0,0) of 1920x1040, a 906x560 frame moves to
    // (507,240).
    move(desktop.x() + (desktop.width() - outer.width()) / 2, desktop.y() + (desktop.height() - outer.height()) / 2);
    KeepFrameOnDesktop();
}

void TMainForm::KeepFrameOnDesktop() {
    // A window larger than the desktop (a size kept from a larger screen, or one that filled the screen
    // and got a title bar on top) is made to fit, its title bar on the desktop.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // border is the frame's extra width and height around the client area.
    const QSize border = frame.size() - size();
    // The client may grow no larger than the desktop minus the border, and no smaller than
    // 100x100. A 1920x1040 desktop with a 16x39 border allows at most 1904x1001.
    const QSize client = size().boundedTo((desktop.size() - border).expandedTo(QSize(100, 100)));
    if (client != size()) resize(client);
    const QSize outer = client + border;
    const int left =
        std::clamp(frame.x(), desktop.x(), std::max(desktop.x(), desktop.x() + desktop.width() - outer.width()));
    const int top = std::clamp(frame.y(), desktop.y(),
                               std::max(desktop.y(), desktop.y() + desktop.height() - outer.height()));
    if (left != frame.x() || top != frame.y()) move(left, top);
}

}   // namespace ovalon
