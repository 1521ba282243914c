#pragma once
// OvalonSaver's settings dialog: one project file path, kept in the registry key "OvalonSaver".
#include <QDialog>
#include <string>

class QAction;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace ovalon {

// The key directly under the hive root and the value name that hold the path.
inline constexpr const char* SaverSettingsKey = "OvalonSaver";
inline constexpr const char* SaverProjectFileValue = "ProjectFileEdit.Text";

class TPropertyFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPropertyFrm(QWidget* parent = nullptr);

    // The path as the edit holds it (the program's only setting), as bytes: the restored bytes while the
    // edit still shows them, else the edit's text in UTF-8.
    std::string ProjectFile() const;

    QTabWidget* PageControl = nullptr;
    QLineEdit* ProjectFileEdit = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QAction* OkAction = nullptr;
    QAction* CancelAction = nullptr;
    QAction* BrowseAction = nullptr;
    // Made on first use: a file dialog builds a file system model with a thread of its own and
    // looks up icons, which a show that only reads the path never needs.
    QFileDialog* OpenDialog();

    void FormCreate();
    void OkActionUpdate();
    void OkActionExecute();
    void CancelActionExecute();
    void BrowseActionExecute();

private:
    void RestoreProperties();
    // Throws the registry's failure.
    void StoreProperties();

    std::string RestoredPath;
    QFileDialog* FOpenDialog = nullptr;
};

}   // namespace ovalon
