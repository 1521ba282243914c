#pragma once
// The studio's property page: the parameters of one project item, or the project's own settings, as
// rows of a grid (name, value, category, description). Every posted row is written straight back:
// the rows are read into a parameter list and the item or the project applies it at once.
//
// The frame refers to the shown item and project without owning them. Whoever frees a shown item
// calls Clear first; a rename of the shown item is passed on through ItemRenamed.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include <QFrame>

#include "params/ItemParameters.h"
#include "studio/PropertiesStore.h"

class QGroupBox;
class QLabel;
class QTableView;

namespace ovalon {

class TBaseProjectItem;
class TProject;
class TGridNavigator;
class TParameterFilterModel;
class TParameterTableModel;
class TValueDelegate;

class TItemPropertyFrm : public QFrame {
    Q_OBJECT
public:
    // The registry group of the stored height.
    static constexpr const char* SettingsGroup = "ItemProperty";
    static constexpr const char* HeightValue = "Height";

    // Builds the frame and restores its stored height.
    explicit TItemPropertyFrm(QWidget* parent = nullptr);
    // Stores the height anew (the key is deleted and written again).
    ~TItemPropertyFrm() override;

    // Shows the parameters of an item (mode 0) or of the project without its items (mode 1). A failure
    // of the object's GetParameters is thrown after the grid shows the rows gathered until then.
    void ShowProperties(TBaseProjectItem* item);
    void ShowProperties(TProject* project);
    // Empties the page: no object, no rows, the caption of a frame never used.
    void Clear();
    // The shown item got a new name: the rows' section, the caption and the labels follow it.
    void ItemRenamed(TBaseProjectItem* item);

    // Rebuilds the table from a list, leaving out the rows of category "Hidden"; the current row stays
    // where its bookmark is still valid, else the first row becomes current.
    void FillDataSet(const TItemParameters& parameters);
    // Rebuilds a list from the table's rows, each with the shown object's section.
    void ReadDataSet(TItemParameters& parameters) const;
    // The write-back after every posted row, then the columns fitted again. Throws what the item or the
    // project throws while applying, after the posted row has gone back to the value the object holds; a
    // posted value that holds a line break goes back the same way, unapplied, with its own message.
    void ClientDataSetAfterPost();
    // The ellipsis button of the current row's value: edits the value through the parameter's editor
    // and posts the result. Throws "Incompatible parameter type to edit for this item property!" for a
    // mode other than 0 and 1, and what the editor throws (the row then stays in editing).
    void ValueColumnPropertiesButtonClick();

    // Failures of the grid's own actions (a write-back, the ellipsis button). By default a critical
    // message box with the decoded message.
    std::function<void(const std::exception&)> OnError;

    TBaseProjectItem* Item() const { return FItem; }
    TProject* Project() const { return FProject; }
    const TItemParameters* Parameters() const { return FParameters.get(); }
    std::uint8_t Mode() const { return FMode; }

    QSize sizeHint() const override;

    // Controls.
    QLabel* ImageBackground = nullptr;
    QGroupBox* GroupBox = nullptr;
    QLabel* Image = nullptr;
    QLabel* ItemNameLabel = nullptr;
    QLabel* ItemTypeLabel = nullptr;
    QWidget* Grid = nullptr;
    QTableView* GridView = nullptr;
    TGridNavigator* Navigator = nullptr;
    TParameterTableModel* ClientDataSet = nullptr;
    TParameterFilterModel* DataSource = nullptr;
    TValueDelegate* ValueDelegate = nullptr;
    // Keeps the frame's height in the group "ItemProperty".
    TPropertiesStore PropertiesStore;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginShow();
    void ValueButtonClicked(const QModelIndex& index);
    void ViewCurrentRowChanged(const QModelIndex& current);
    void ModelCurrentRowChanged(int current);
    void FitColumns();
    void RestoreStandingValue(int row);
    void LayoutGroupBox();
    void Report(const std::exception& error);
    void AttachAfterPost();
    void RestoreHeight();
    void StoreHeight();

    TBaseProjectItem* FItem = nullptr;
    TProject* FProject = nullptr;
    std::unique_ptr<TItemParameters> FParameters;
    std::uint8_t FMode = 0;
    // Counts the pages shown, so that an edit that outlives its page writes nothing.
    std::uint64_t FShown = 0;
};

}   // namespace ovalon
