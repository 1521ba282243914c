#pragma once
// OvalonStudio's main window: menu bar, tool bar, the page control with the item list and the preview
// options, and the main panel with its two docking areas (the main area and the bottom area under the
// frame splitter). It holds the open project and the player, creates the studio's windows and frames,
// and keeps its settings in the registry. The commands live by concern: the project file commands in
// ProjectCommands.cpp, the item list, value editor and preview-and-play commands in files of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QMessageBox>

#include "studio/Actions.h"
#include "studio/PropertiesStore.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ovalon {

class TAboutFrm;
class TBaseProjectItem;
class TCustomizeDialog;
class TItemParameter;
class TItemPropertyFrm;
class TItemTypeForm;
class TValueEditors;
class TXYZEditForm;
class TPlay;
class TPlayFrm;
class TPreviewFrm;
class TProject;
class TSplashFrm;
class TSplitter;
class TWelcomeFrm;
enum TStepResult : std::uint8_t;

// The data role of a ProjectListView row that holds its picture index (the item's kind number).
inline constexpr int ProjectListImageRole = Qt::UserRole;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Creates the window and runs InitializeMainForm (the window's create event). A failure of the
    // start-up is shown in the error box and leaves Terminated() set.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // The program entry's remaining windows, created after the main window in this order: the coordinate
    // picker, the preview frame and the item-type dialog.
    void CreateApplicationWindows();

    void InitializeMainForm();
    void ShowMainFrame(QWidget* frame);
    void ShowBottomFrame(QWidget* frame);
    // The caption while a project is open: product name, file version and " [file name]".
    void SetProjectCaption();

    // Project commands (ProjectCommands.cpp).
    bool CheckSaveProject();
    void NewActionExecute();
    void OpenActionExecute();
    void OpenProjectFile(const std::string& fileName);
    void SaveActionExecute();
    bool SaveActionUpdate() const;
    void SaveAsActionExecute();
    bool SaveAsActionUpdate() const;
    // Value editors: the handler of every project's value-edit request, the editor of the parameter's type.
    void EditParameterValue(TItemParameter& parameter, const std::string& value, std::string& result);
    // One ProjectListView row for the item: its name, and its kind number as picture index.
    QTreeWidgetItem* AddProjectListItem(const TBaseProjectItem* item);
    // The same row inserted at position.
    QTreeWidgetItem* InsertProjectListItem(int position, const TBaseProjectItem* item);
    // The picture of an item kind in the list.
    static QIcon ProjectItemIcon(int kind);

    // Item list commands (ItemListCommands.cpp).
    void AddProjectItemActionExecute();
    bool AddProjectItemActionUpdate() const;
    void RemoveProjectItemActionExecute();
    bool RemoveProjectItemActionUpdate() const;
    void ItemMoveUpActionExecute();
    bool ItemMoveUpActionUpdate() const;
    void ItemMoveDownActionExecute();
    bool ItemMoveDownActionUpdate() const;
    void ItemPropertiesActionExecute();
    bool ItemPropertiesActionUpdate() const;
    void ProjectPropertiesActionExecute();
    bool ProjectPropertiesActionUpdate() const;
    // A click or a double click in the list: ItemPropertiesAction, through the action.
    void ProjectListViewDblClick();
    // Vets an in-place rename before the row takes text: throws "The %s item name is already exists."
    // when text is empty or equals another row's name with the letters a-z folded.
    void ProjectListViewEdited(QTreeWidgetItem* row, QString& text);
    // A row's changed caption becomes its item's name (a change of another column is no rename).
    void ProjectListViewChange(QTreeWidgetItem* row, int column);
    // Moves the selected row and its item by delta (-1 or +1).
    void MoveSelectedItem(int delta);
    // The player's report on an item: "Process" while it runs, empty once it finished.
    void PlayItemStatusChanged(TBaseProjectItem* item, TStepResult status);
    // Every row that has a Status text gets an empty one.
    void ClearItemStatuses();
    // The position of the selected row, -1 for none.
    int SelectedProjectRow() const;
    // Seam of the item-type dialog of Add item: shows it modally and gives its result.
    std::function<int(TItemTypeForm& dialog)> RunItemTypeForm;

    // Preview and play commands (PreviewCommands.cpp).
    void PreviewActionExecute();
    bool PreviewActionUpdate() const;
    void PlayActionExecute();
    bool PlayActionUpdate() const;
    void PauseActionExecute();
    // Also every player's stop event; it may be entered again from inside itself.
    void StopActionExecute();
    bool StopActionUpdate() const;
    void ShowAxesActionExecute();
    void ShowDistanceCubeActionExecute();
    void ShowFPSActionExecute();
    bool PreviewSettingsUpdate() const;

    // Commands of the main window.
    void ExitActionExecute();
    void AboutActionExecute();
    void CustomizeToolBarActionExecute();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    // The program is told to end from outside (a signal), also while a modal dialog is open: the show
    // stops, which gives the display mode back, and the settings are written; no save prompt. Later closes
    // of the window go through without one. The caller ends the message loop.
    void EndFromOutside();

    // The splash's hold during start-up (2000 ms); tests shorten it.
    static void SetSplashHoldTime(int milliseconds);
    static int SplashHoldTime();

    // Seams of the modal questions. The file-name chooser runs a file dialog and gives the chosen name,
    // or nothing when it is cancelled; the save prompt shows the question and gives the button.
    using TFileNameChooser = std::function<std::optional<std::string>(QFileDialog& dialog)>;
    using TSavePrompt = std::function<QMessageBox::StandardButton(const QString& text)>;
    TFileNameChooser ChooseFileName;
    TSavePrompt AskSaveProject;

    TProject* Project() const { return FProject.get(); }
    TPlay* Play() const { return FPlay.get(); }
    QWidget* MainFrame() const { return FMainFrame; }
    QWidget* BottomFrame() const { return FBottomFrame; }
    bool PlayAndExit() const { return FPlayAndExit; }
    bool Terminated() const { return FTerminated; }
    // False once start-up has told the program not to show the main window.
    bool ShowMainForm = true;

    // The studio's windows, one each.
    TWelcomeFrm* WelcomeFrm() const { return FWelcomeFrm; }
    TAboutFrm* AboutFrm() const { return FAboutFrm; }
    TPlayFrm* PlayFrm() const { return FPlayFrm; }
    TPreviewFrm* PreviewFrm() const { return FPreviewFrm; }
    TSplashFrm* SplashFrm() const { return FSplashFrm; }
    TItemPropertyFrm* ItemPropertyFrm() const { return FItemPropertyFrm; }
    TXYZEditForm* XYZEditForm() const { return FXYZEditForm; }
    TItemTypeForm* ItemTypeForm() const { return FItemTypeForm; }
    TValueEditors* ValueEditors() const { return FValueEditors.get(); }
    TCustomizeDialog* CustomizeDlg() const { return FCustomizeDlg; }

    // Layout.
    QMenuBar* ActionMainMenuBar = nullptr;
    QToolBar* ActionToolBar = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* ProjectSheet = nullptr;
    QWidget* PreviewSheet = nullptr;
    QTreeWidget* ProjectListView = nullptr;
    QCheckBox* ShowAxesCheckBox = nullptr;
    QCheckBox* ShowDistanceCubeCheckBox = nullptr;
    QCheckBox* ShowFPSCheckBox = nullptr;
    TSplitter* ProjectSplitter = nullptr;
    QWidget* MainPanel = nullptr;
    TSplitter* FrameSplitter = nullptr;
    QMenu* ProjectPopupMenu = nullptr;
    QMenu* PlayPopupMenu = nullptr;   // the play window's context menu
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;
    TPropertiesStore PropertiesStore;

    // Actions (ImageList pictures) and their large twins (LargeImageList pictures).
    TActionList* ActionList = nullptr;
    TActionList* LargeActionList = nullptr;
    TAction* NewAction = nullptr;
    TAction* OpenAction = nullptr;
    TAction* SaveAction = nullptr;
    TAction* SaveAsAction = nullptr;
    TAction* ExitAction = nullptr;
    TAction* EditCut1 = nullptr;
    TAction* EditCopy1 = nullptr;
    TAction* EditPaste1 = nullptr;
    TAction* ProjectPropertiesAction = nullptr;
    TAction* AddProjectItemAction = nullptr;
    TAction* RemoveProjectItemAction = nullptr;
    TAction* ItemMoveUpAction = nullptr;
    TAction* ItemMoveDownAction = nullptr;
    TAction* ItemPropertiesAction = nullptr;
    TAction* PreviewAction = nullptr;
    TAction* PlayAction = nullptr;
    TAction* PauseAction = nullptr;
    TAction* StopAction = nullptr;
    TAction* ShowAxesAction = nullptr;
    TAction* ShowFPSAction = nullptr;
    TAction* ShowDistanceCubeAction = nullptr;
    TAction* CustomizeToolBarAction = nullptr;
    TAction* PreferencesAction = nullptr;
    TAction* HelpAction = nullptr;
    TAction* AboutAction = nullptr;
    TAction* PreviewLargeAction = nullptr;
    TAction* AddProjectItemLargeAction = nullptr;
    TAction* RemoveProjectItemLargeAction = nullptr;
    TAction* PlayLargeAction = nullptr;
    TAction* StopLargeAction = nullptr;

signals:
    // A close of the window went through (its settings written). The program entry ends on it also when
    // the window was never shown, as in a play started from the command line.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    QWidget* CreateSheet(const QString& name, const QString& picture, const QString& text);
    void CreateDialogs();
    void DefineStoredProperties();
    void ShowSplash();
    void StopPlayerQuietly();
    void StoreSettings();
    // The window's bounds when it is not maximised (the frame's place, the client area's size).
    QRect RestoredBounds() const;
    void CentreOnDesktop();
    void KeepFrameOnDesktop();
    void CreateItemListBehaviour();
    // Tests hand the window a player of their own.
    friend struct TMainFormTestAccess;

    // The project is freed after the player that refers to it.
    std::unique_ptr<TProject> FProject;
    std::unique_ptr<TPlay> FPlay;
    QWidget* FMainFrame = nullptr;
    QWidget* FBottomFrame = nullptr;
    bool FPlayAndExit = false;
    bool FTerminated = false;
    bool FCentred = false;
    bool FOpenMaximized = false;
    bool FEverShown = false;
    // The window's stored values as the settings store read them, written back as read while the window
    // has never been shown.
    std::optional<int> FReadLeft, FReadTop, FReadWidth, FReadHeight, FReadWindowState;
    bool FEndedFromOutside = false;
    // The stored "MainForm.WindowState" (the values of the platform's window states).
    static constexpr int WindowStateNormal = 0, WindowStateMaximized = 2;
    std::optional<std::string> FLastOpenName;
    std::optional<std::string> FLastSaveName;

    TWelcomeFrm* FWelcomeFrm = nullptr;
    TAboutFrm* FAboutFrm = nullptr;
    TPlayFrm* FPlayFrm = nullptr;
    TItemPropertyFrm* FItemPropertyFrm = nullptr;
    TPreviewFrm* FPreviewFrm = nullptr;
    TXYZEditForm* FXYZEditForm = nullptr;
    TItemTypeForm* FItemTypeForm = nullptr;
    std::unique_ptr<TValueEditors> FValueEditors;
    TSplashFrm* FSplashFrm = nullptr;
    TCustomizeDialog* FCustomizeDlg = nullptr;
};

}   // namespace ovalon
