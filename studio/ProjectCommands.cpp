// The project file commands of the main window: New, Open, Save and Save As, and the save prompt that
// guards every operation that would discard the open project.
#include <QFile>
#include <QFileDialog>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "items/BaseProjectItem.h"
#include "platform/QtText.h"
#include "player/Play.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "studio/AboutFrm.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/MainForm.h"
#include "studio/StudioImages.h"
#include "studio/WelcomeFrm.h"

namespace ovalon {

namespace {

// A project is unnamed until a dialog or the command line gave it a path.
bool IsUnnamed(const TProject& project) {
    return project.FileName.empty() || project.FileName == "untitled.ovp";
}

}   // namespace

bool TMainForm::CheckSaveProject() {
    if (!FProject || !FProject->Modified) return true;
    const QString text =
        QStringLiteral("Do you want to save the %1 file?").arg(DecodeText(FProject->FileName));
    switch (AskSaveProject(text)) {
    case QMessageBox::Yes:
        SaveAction->Execute();
        return FProject && !FProject->Modified;
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

void TMainForm::NewActionExecute() {
    if (!CheckSaveProject()) return;
    ProjectListView->clear();
    if (FPlay && FPlay->GetState() != psStopped) FPlay->Stop();
    // Never a property page on an item of the project about to go.
    if (FItemPropertyFrm) FItemPropertyFrm->Clear();
    FProject.reset();
    FProject = std::make_unique<TProject>();
    FProject->OnEditParameter = [this](TItemParameter& parameter, const std::string& value,
                                       std::string& result) { EditParameterValue(parameter, value, result); };
    FProject->Modified = false;
    if (FPlay) FPlay->SetProject(FProject.get());
    SetProjectCaption();
    ShowMainFrame(FAboutFrm);
    ShowBottomFrame(FWelcomeFrm);
}

void TMainForm::OpenActionExecute() {
    if (!CheckSaveProject()) return;
    if (FLastOpenName) OpenDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(*FLastOpenName)));
    const std::optional<std::string> fileName = ChooseFileName(*OpenDialog);
    if (!fileName) return;
    FLastOpenName = fileName;
    OpenProjectFile(*fileName);
}

void TMainForm::OpenProjectFile(const std::string& fileName) {
    if (FPlay && FPlay->GetState() != psStopped) FPlay->Stop();
    if (FItemPropertyFrm) FItemPropertyFrm->Clear();
    FProject.reset();
    // With no project the save prompt passes; New clears the list, creates the project and resets the
    // two frame areas. The file is then read into a list of the new project: a missing or unreadable
    // file reads as empty (the project keeps the defaults, under the file's name), while one that is no
    // regular file (a folder, a FIFO, a device) or is too large fails with its open error.
    NewAction->Execute();
    if (!FProject) return;
    {
        // A file that cannot be read or loaded leaves the new untitled project (with no items) as it is.
        const TItemParameters parameters = ReadProjectFile(*FProject, fileName);
        FProject->LoadParameters(parameters, false);
    }
    FProject->FileName = fileName;
    FProject->Modified = false;
    SetProjectCaption();
    // The studio's own rows: the list's change handler must not take them for a user's renaming.
    const QSignalBlocker quiet(ProjectListView);
    for (const TBaseProjectItem* item : FProject->Items) AddProjectListItem(item);
}

QTreeWidgetItem* TMainForm::AddProjectListItem(const TBaseProjectItem* item) {
    return InsertProjectListItem(ProjectListView->topLevelItemCount(), item);
}

QTreeWidgetItem* TMainForm::InsertProjectListItem(int position, const TBaseProjectItem* item) {
    auto* row = new QTreeWidgetItem;
    row->setText(0, DecodeText(item->Name));
    row->setData(0, ProjectListImageRole, static_cast<int>(item->ItemType));
    row->setIcon(0, ProjectItemIcon(item->ItemType));
    // The caption is renamed in place; the Status column is the studio's own.
    row->setFlags((row->flags() | Qt::ItemIsEditable) & ~(Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled));
    ProjectListView->insertTopLevelItem(position, row);
    return row;
}

QIcon TMainForm::ProjectItemIcon(int kind) {
    return ProjectItemImageList().Icon(kind);
}

void TMainForm::SaveActionExecute() {
    if (IsUnnamed(*FProject)) {
        SaveAsAction->Execute();
        return;
    }
    // The whole parameter list replaces the file's content; a failed write leaves the old file whole
    // and the project modified, with the caption as it was.
    SaveProjectFile(*FProject, FProject->FileName);
    FProject->Modified = false;
    SetProjectCaption();
}

bool TMainForm::SaveActionUpdate() const {
    return FProject && FProject->Modified;
}

void TMainForm::SaveAsActionExecute() {
    if (FLastSaveName) SaveDialog->selectFile(QFile::decodeName(QByteArray::fromStdString(*FLastSaveName)));
    const std::optional<std::string> fileName = ChooseFileName(*SaveDialog);
    if (!fileName) return;
    FLastSaveName = fileName;
    FProject->FileName = *fileName;
    SaveProjectFile(*FProject, FProject->FileName);
    FProject->Modified = false;
    SetProjectCaption();
}

bool TMainForm::SaveAsActionUpdate() const {
    return FProject != nullptr;
}

}   // namespace ovalon
