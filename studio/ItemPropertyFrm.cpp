/*
 * Shows the parameters of one project item (FMode 0) or of the project (FMode 1) as rows of an
 * editable table, and writes each posted row back to that object. ShowProperties fills an owned
 * TItemParameters from the object, and FillDataSet copies its entries that are not hidden into
 * ClientDataSet, which GridView shows through DataSource. Each post runs AfterPost: it reads every
 * row back into FParameters and loads them into the object, and puts back the object's value when
 * the object refuses. FShown counts shows so that a value editor running its own event loop can
 * tell its page was replaced. The frame's height is stored in the settings and restored at
 * construction.
 */
#include "studio/ItemPropertyFrm.h"

#include <algorithm>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "app/EventGuard.h"
#include "items/BaseProjectItem.h"
#include "platform/QtText.h"
#include "platform/SettingsKey.h"
#include "project/Project.h"
#include "studio/GridNavigator.h"
#include "studio/GridView.h"
#include "studio/ParameterTableModel.h"
#include "studio/StudioImages.h"
#include "studio/ValueDelegate.h"
#include "values/Exception.h"
#include "values/ValueTexts.h"

namespace ovalon {

namespace {

constexpr int DesignWidth = 443;
constexpr int DesignHeight = 246;
constexpr int GridLeft = 192;
constexpr int GridTop = 24;
constexpr int GridMargin = 8;
// A column fitted to a very long text stops here; the cell's tip shows the rest.
constexpr int MaxFittedWidth = 400;
constexpr const char* HiddenCategory = "Hidden";
constexpr const char* ProjectSectionName = "Project";

// Sets a callback aside while it lives, so that the rows posted meanwhile write nothing back.
class TDetachedAfterPost {
public:
    // The callback is moved out for the guard's life and put back by the destructor, even when an
    // exception leaves the scope.
    explicit TDetachedAfterPost(TParameterTableModel* table)
        : FTable(table), FSaved(std::move(table->AfterPost)) {
        // A moved-from std::function is valid but unspecified, so it is emptied explicitly.
        FTable->AfterPost = nullptr;
    }
    ~TDetachedAfterPost() { FTable->AfterPost = std::move(FSaved); }
    TDetachedAfterPost(const TDetachedAfterPost&) = delete;
    TDetachedAfterPost& operator=(const TDetachedAfterPost&) = delete;

private:
    TParameterTableModel* FTable;
    std::function<void()> FSaved;
};

}   // namespace

TItemPropertyFrm::TItemPropertyFrm(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ItemPropertyFrm"));
    resize(DesignWidth, DesignHeight);

    ImageBackground = new QLabel(this);
    ImageBackground->setScaledContents(true);
    ImageBackground->setPixmap(PropertyBackgroundPicture(QSize(DesignWidth, DesignHeight)));
    // Ignored sizes let the picture stretch to the frame instead of setting the frame's size.
    ImageBackground->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    GroupBox = new QGroupBox(QStringLiteral("Properties"), this);
    GroupBox->setAutoFillBackground(false);
    // The grid is placed by hand inside the group box, so each resize of the box must lay it out
    // again.
    GroupBox->installEventFilter(this);
    // The picture and the group box over it both fill the frame.
    auto* frameLayout = new QGridLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(ImageBackground, 0, 0);
    frameLayout->addWidget(GroupBox, 0, 0);

    Image = new QLabel(GroupBox);
    Image->setGeometry(16, 24, 48, 48);
    Image->setScaledContents(true);
    Image->setAttribute(Qt::WA_TranslucentBackground);

    ItemNameLabel = new QLabel(GroupBox);
    ItemNameLabel->setGeometry(17, 78, 177, 17);
    ItemNameLabel->setWordWrap(true);
    ItemNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ItemNameLabel->setTextFormat(Qt::PlainText);

    ItemTypeLabel = new QLabel(GroupBox);
    ItemTypeLabel->move(17, 94);
    ItemTypeLabel->setTextFormat(Qt::PlainText);

    Grid = new QWidget(GroupBox);
    auto* gridLayout = new QVBoxLayout(Grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);

    ClientDataSet = new TParameterTableModel(this);
    DataSource = new TParameterFilterModel(this);
    DataSource->setSourceModel(ClientDataSet);
    ValueDelegate = new TValueDelegate(this);

    GridView = new TGridView(Grid);
    GridView->setModel(DataSource);
    GridView->setItemDelegate(ValueDelegate);
    GridView->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Not on the click that focuses a cell (the view sees to that): a second click, a double click or
    // typing opens the editor.
    GridView->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    GridView->setTextElideMode(Qt::ElideRight);
    GridView->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    GridView->setWordWrap(false);
    GridView->setSortingEnabled(false);
    // The hidden type column is still read by ReadDataSet.
    GridView->setColumnHidden(TParameterTableModel::ItemParameterTypeColumn, true);
    GridView->setColumnWidth(TParameterTableModel::CategoryColumn, 95);
    GridView->setColumnWidth(TParameterTableModel::DescriptionColumn, 252);
    GridView->horizontalHeader()->setHighlightSections(false);
    QHeaderView* indicator = GridView->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(GridView->fontMetrics().height() + 6);
    indicator->setFixedWidth(16);
    indicator->setHighlightSections(false);

    Navigator = new TGridNavigator(Grid);
    Navigator->Attach(GridView, ClientDataSet, DataSource, ValueDelegate);
    gridLayout->addWidget(GridView, 1);
    gridLayout->addWidget(Navigator);

    // This connection and the next keep the view's current row and the table's in step both ways;
    // ModelCurrentRowChanged returns early when they already match, so they do not echo.
    connect(GridView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            GuardedSlot([this](const QModelIndex& current) { ViewCurrentRowChanged(current); }));
    connect(ClientDataSet, &TParameterTableModel::CurrentRowChanged, this,
            GuardedSlot([this](int current) { ModelCurrentRowChanged(current); }));
    // After the filter rearranges or drops rows, the view looks up the table's current row again.
    connect(DataSource, &QAbstractItemModel::layoutChanged, this,
            GuardedSlot([this] { ModelCurrentRowChanged(ClientDataSet->CurrentRow()); }));
    connect(DataSource, &QAbstractItemModel::rowsRemoved, this,
            GuardedSlot([this] { ModelCurrentRowChanged(ClientDataSet->CurrentRow()); }));
    connect(ValueDelegate, &TValueDelegate::ButtonClicked, this,
            GuardedSlot([this](const QModelIndex& index) { ValueButtonClicked(index); }));

    // By default an error becomes an Exception handed to ShowErrorBoxAfterEvent, not a box opened
    // from inside a post.
    OnError = [](const std::exception& error) {
        ShowErrorBoxAfterEvent(std::make_exception_ptr(Exception(error.what())));
    };
    // The stored height is restored before LayoutGroupBox, so the grid is laid out at the restored
    // size.
    AttachAfterPost();
    RestoreHeight();
    LayoutGroupBox();
}

TItemPropertyFrm::~TItemPropertyFrm() {
    // AfterPost is cleared first so that discarding an open editor writes nothing back; FShown is
    // bumped as BeginShow does.
    ClientDataSet->AfterPost = nullptr;
    ValueDelegate->DiscardOpenEditor();
    ++FShown;
    StoreHeight();
}

QSize TItemPropertyFrm::sizeHint() const {
    // The width stays the design width; the height follows the current, possibly restored, one.
    return QSize(DesignWidth, height());
}

void TItemPropertyFrm::AttachAfterPost() {
    // Errors of a post are caught here and go through Report rather than out of the model's post.
    ClientDataSet->AfterPost = [this] {
        try {
            ClientDataSetAfterPost();
        } catch (const std::exception& error) {
            Report(error);
        }
    };
}

void TItemPropertyFrm::Report(const std::exception& error) {
    // Without OnError an error is dropped.
    if (OnError) OnError(error);
}

// --- the stored height ---

void TItemPropertyFrm::RestoreHeight() {
    PropertiesStore.StorageName = GetSettingsKeyPath(SettingsGroup);
    PropertiesStore.AddString(
        HeightValue, [this] { return IntToText(height()); },
        [this](const std::string& text) {
            // A value that is no height keeps the design height.
            try {
                if (const int stored = TextToInt(text); stored > 0) resize(width(), stored);
            } catch (const std::exception&) {
            }
        });
    try {
        PropertiesStore.Restore();
    } catch (const std::exception&) {
        // An unreadable hive keeps the design height.
    }
}

void TItemPropertyFrm::StoreHeight() {
    try {
        PropertiesStore.Store();
    } catch (const std::exception& error) {
        // Nothing can be shown while the frame goes away; the next start keeps the previous height.
        qWarning("%s", error.what());
    }
}

// --- layout ---

bool TItemPropertyFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == GroupBox && event->type() == QEvent::Resize) LayoutGroupBox();
    return QFrame::eventFilter(watched, event);
}

void TItemPropertyFrm::LayoutGroupBox() {
    const QSize box = GroupBox->size();
    // The grid fills the box from (192, 24), leaving 8 pixels on the right and at the bottom: a
    // 443 by 246 box gives a 243 by 214 grid. The max keeps the size from going negative in a
    // small box.
    Grid->setGeometry(GridLeft, GridTop, std::max(0, box.width() - GridLeft - GridMargin),
                      std::max(0, box.height() - GridTop - GridMargin));
}

// --- showing ---

// What every show begins with: a pending edit of the previous page is dropped, its list freed.
void TItemPropertyFrm::BeginShow() {
    // A value editor still running sees this count change and drops its result.
    ++FShown;
    {
        // With AfterPost detached, the discarded editor and the cancelled edit never post into the
        // previous object.
        TDetachedAfterPost detached(ClientDataSet);
        ValueDelegate->DiscardOpenEditor();
        ClientDataSet->Cancel();
    }
    FParameters.reset();
    Image->clear();
}

void TItemPropertyFrm::ShowProperties(TBaseProjectItem* item) {
    if (!item) {
        Clear();
        return;
    }
    BeginShow();
    FMode = 0;
    FItem = item;
    FProject = ProjectOf(*item);
    const QString name = DecodeText(item->Name);
    GroupBox->setTitle(name + QStringLiteral(" properties"));
    FParameters = std::make_unique<TItemParameters>(FProject);
    const int kind = static_cast<int>(item->ItemType);
    Image->setPixmap(ProjectItemImageList().Pixmap(kind, Image->size()));
    ItemNameLabel->setText(name);
    // The type name is shown only when the kind indexes into ProjectItemTypeNames; otherwise the
    // label is blank.
    ItemTypeLabel->setText(kind < static_cast<int>(ProjectItemTypeNames.size())
                               ? QString::fromLatin1(ProjectItemTypeNames[static_cast<std::size_t>(kind)])
                               : QString());
    ItemTypeLabel->adjustSize();
    // If reading fails, the table still shows the parameters gathered so far before the exception
    // goes on.
    try {
        item->GetParameters(*FParameters);
    } catch (...) {
        FillDataSet(*FParameters);
        throw;
    }
    FillDataSet(*FParameters);
}

void TItemPropertyFrm::ShowProperties(TProject* project) {
    if (!project) {
        Clear();
        return;
    }
    BeginShow();
    FMode = 1;
    FProject = project;
    FItem = nullptr;
    GroupBox->setTitle(QStringLiteral("Project properties"));
    FParameters = std::make_unique<TItemParameters>(FProject);
    ItemNameLabel->setText(QStringLiteral("Project"));
    ItemTypeLabel->setText(QString());
    ItemTypeLabel->adjustSize();
    Image->setPixmap(LargeProjectIcon().pixmap(Image->size()));
    try {
        // The same fill-then-rethrow order as for an item.
        project->GetParameters(*FParameters, true);
    } catch (...) {
        FillDataSet(*FParameters);
        throw;
    }
    FillDataSet(*FParameters);
}

void TItemPropertyFrm::Clear() {
    BeginShow();
    FItem = nullptr;
    FProject = nullptr;
    FMode = 0;
    {
        TDetachedAfterPost detached(ClientDataSet);
        // Closed, not emptied, so the next FillDataSet takes no bookmark.
        ClientDataSet->Close();
    }
    GroupBox->setTitle(QStringLiteral("Properties"));
    ItemNameLabel->clear();
    ItemTypeLabel->clear();
    ItemTypeLabel->adjustSize();
}

void TItemPropertyFrm::ItemRenamed(TBaseProjectItem* item) {
    if (!item || item != FItem || FMode != 0) return;
    if (FParameters)
        for (int i = 0; i < FParameters->Count(); ++i) (*FParameters)[i].Section = item->Name;
    const QString name = DecodeText(item->Name);
    GroupBox->setTitle(name + QStringLiteral(" properties"));
    ItemNameLabel->setText(name);
}

// --- the table ---

void TItemPropertyFrm::FillDataSet(const TItemParameters& parameters) {
    std::optional<TParameterTableModel::Bookmark> bookmark;
    // The bookmark is taken before the table is rebuilt, so the current row survives a refill.
    if (ClientDataSet->IsOpen()) bookmark = ClientDataSet->GetBookmark();
    {
        TDetachedAfterPost detached(ClientDataSet);
        ValueDelegate->DiscardOpenEditor();
        ClientDataSet->CreateAnew();
        for (int i = 0; i < parameters.Count(); ++i) {
            const TItemParameter& parameter = parameters[i];
            if (parameter.Category == HiddenCategory) continue;
            ClientDataSet->AppendRow({parameter.Name, parameter.Value, parameter.Category,
                                      parameter.Description, static_cast<int>(parameter.ParameterType)});
        }
        FitColumns();
    }
    // When the old row no longer exists, the first row becomes current.
    if (bookmark && ClientDataSet->BookmarkValid(*bookmark))
        ClientDataSet->GotoBookmark(*bookmark);
    else
        ClientDataSet->First();
    // Moves the view's current cell onto the table's current row after the rebuild.
    ModelCurrentRowChanged(ClientDataSet->CurrentRow());
}

void TItemPropertyFrm::ReadDataSet(TItemParameters& parameters) const {
    parameters.Clear();
    // Every parameter read back gets one section: the item's name, or "Project" for the project's
    // page.
    const std::string section = FMode == 0 ? (FItem ? FItem->Name : std::string()) : ProjectSectionName;
    for (int row = 0; row < ClientDataSet->RecordCount(); ++row) {
        const TParameterRow& r = ClientDataSet->Row(row);
        parameters.Add(std::make_unique<TItemParameter>(FProject, r.Name, r.Value, r.Category, r.Description,
                                                        static_cast<TParameterType>(r.ItemParameterType),
                                                        section));
    }
}

void TItemPropertyFrm::ClientDataSetAfterPost() {
    if (!FProject) return;
    // A post can arrive with no list yet; one is made for it.
    if (!FParameters) FParameters = std::make_unique<TItemParameters>(FProject);
    // A value is one line of the project file: a line break (a pasted text of several lines, a value
    // editor's result) would write its other lines as sections and keys of their own.
    const int posted = ClientDataSet->CurrentRow();
    if (posted >= 0 && posted < ClientDataSet->RecordCount()) {
        const TParameterRow& row = ClientDataSet->Row(posted);
        if (row.Value.find_first_of("\r\n") != std::string::npos) {
            const std::string name = row.Name;
            // The row is reverted before throwing, so the table keeps the value the object holds.
            RestoreStandingValue(posted);
            throw Exception(Format("The %s value cannot contain a line break.", name.c_str()));
        }
    }
    // All rows are read back, not only the posted one, and the whole list is loaded.
    ReadDataSet(*FParameters);
    FProject->Modified = true;
    try {
        if (FMode == 0) {
            if (FItem) FItem->LoadParameters(*FParameters);
        } else {
            FProject->LoadParameters(*FParameters, true);
        }
    } catch (...) {
        // A value the object cannot apply must not stay in the table: every later post would read
        // it again and fail before the rows after it, while Save writes what the object holds.
        RestoreStandingValue(posted);
        FitColumns();
        throw;
    }
    FitColumns();
}

void TItemPropertyFrm::RestoreStandingValue(int row) {
    if (row < 0 || row >= ClientDataSet->RecordCount()) return;
    // The value from before the post is the fallback when the object cannot give its own value.
    std::string standing = ClientDataSet->PreviousValue();
    try {
        TItemParameters held(FProject);
        if (FMode == 0 && FItem)
            FItem->GetParameters(held);
        else if (FMode == 1)
            FProject->GetParameters(held, true);
        const std::string section = FMode == 0 ? (FItem ? FItem->Name : std::string()) : ProjectSectionName;
        // The object's current value for this row's name, when it has one, takes precedence.
        if (const TItemParameter* value = held.Find(section, ClientDataSet->Row(row).Name))
            standing = value->Value;
    } catch (const std::exception&) {
        // The object cannot give its values: the row goes back to the text it had before the post.
    }
    ClientDataSet->SetRowValue(row, std::move(standing));
    // FParameters is read again so it matches the restored table.
    if (FParameters) ReadDataSet(*FParameters);
}

void TItemPropertyFrm::ValueColumnPropertiesButtonClick() {
    const int row = ClientDataSet->CurrentRow();
    if (row < 0) return;
    std::string section;
    switch (FMode) {
    case 0:
        if (!FItem) return;
        section = FItem->Name;
        break;
    case 1:
        section = ProjectSectionName;
        break;
    default:
        // Any FMode other than 0 or 1 is refused.
        throw Exception("Incompatible parameter type to edit for this item property!");
    }
    const TItemParameter* found =
        FParameters ? FParameters->Find(section, ClientDataSet->Row(row).Name) : nullptr;
    // A row with no matching parameter opens no editor.
    if (!found) return;
    // The editor runs its own event loop: a copy keeps the parameter alive should the page be
    // shown anew (and its list freed) meanwhile, and a changed page takes no result.
    TItemParameter parameter = *found;
    const std::uint64_t shown = FShown;
    QPointer<TItemPropertyFrm> self(this);
    // The row is put in edit before the editor runs, and the current text is taken as the editor's
    // starting value.
    ClientDataSet->Edit();
    const std::string value = ClientDataSet->CurrentValue();
    std::string result = value;
    parameter.Edit(value, result);
    // After the editor's loop, the result is dropped if the frame is gone, another page was shown,
    // or the current row moved.
    if (!self || FShown != shown || ClientDataSet->CurrentRow() != row) return;
    // The editor's loop can end the edit, so edit mode is entered again if needed.
    if (ClientDataSet->GetState() != TParameterTableModel::State::Edit) ClientDataSet->Edit();
    ClientDataSet->SetCurrentValue(std::move(result));
    // Posting runs AfterPost, which writes the value into the object.
    ClientDataSet->Post();
}

void TItemPropertyFrm::ValueButtonClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    const QModelIndex source = DataSource->mapToSource(index);
    if (!source.isValid()) return;
    // The button's row becomes the table's current row first; if the table does not move to it,
    // nothing opens.
    ClientDataSet->SetCurrentRow(source.row());
    if (ClientDataSet->CurrentRow() != source.row()) return;
    try {
        ValueColumnPropertiesButtonClick();
    } catch (const std::exception& error) {
        Report(error);
    }
}

// --- keeping the view's current row and the table's in step ---

void TItemPropertyFrm::ViewCurrentRowChanged(const QModelIndex& current) {
    if (!current.isValid()) return;
    const QModelIndex source = DataSource->mapToSource(current);
    // View rows are filtered rows, so the row is mapped to the table's row before it is set.
    if (source.isValid()) ClientDataSet->SetCurrentRow(source.row());
}

void TItemPropertyFrm::ModelCurrentRowChanged(int current) {
    if (current < 0) return;
    // A table row the filter hides leaves the view where it is.
    const QModelIndex shown = DataSource->mapFromSource(ClientDataSet->index(current, 0));
    if (!shown.isValid()) return;
    const QModelIndex viewCurrent = GridView->currentIndex();
    if (viewCurrent.isValid() && viewCurrent.row() == shown.row()) return;
    // Keeps the view's column, or takes the name column when the view has no current cell.
    const int column = viewCurrent.isValid() ? viewCurrent.column() : TParameterTableModel::NameColumn;
    GridView->setCurrentIndex(DataSource->index(shown.row(), column));
}

void TItemPropertyFrm::FitColumns() {
    GridView->resizeColumnsToContents();
    // The value column also holds the ellipsis button of the current row.
    const int value = TParameterTableModel::ValueColumn;
    // The widening is the button width that ButtonRect gives for a sample 100 by 10 cell.
    GridView->setColumnWidth(value, GridView->columnWidth(value) +
                                        TValueDelegate::ButtonRect(QRect(0, 0, 100, 10)).width());
    // The cap applies after the widening, so the value column never exceeds 400 pixels either.
    for (int column = 0; column < TParameterTableModel::ColumnCount; ++column)
        if (GridView->columnWidth(column) > MaxFittedWidth) GridView->setColumnWidth(column, MaxFittedWidth);
}

}   // namespace ovalon
