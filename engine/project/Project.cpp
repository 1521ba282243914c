/*
 * Builds and keeps one project's scene, viewers and frames-per-second label, and turns its
 * settings and items into parameter rows and back. The constructor creates the viewers first, then
 * the scene with camera, items cube, camera target and spot light, then the label and its
 * one-second timer. Only then does it set the defaults, since these already touch the cube, the
 * label and the timer. Loading reads the "Project" section, then rebuilds Items from the "ItemN"
 * index rows, and each item then reads its own section. Saving writes the settings, the index and
 * the item rows, in that order. The on-screen viewer and the label are held through QPointer, so
 * every use checks for null, and the off-screen viewer stands in for the background colour when
 * the on-screen viewer is gone.
 */
#include "project/Project.h"

#include <charconv>
#include <exception>
#include <memory>
#include <vector>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QTimer>

#include "app/EventGuard.h"
#include "items/ProjectItemFactory.h"
#include "values/ValueTexts.h"

namespace ovalon {
namespace {

// Section name of every setting row and of every item index row.
constexpr const char* ProjectSection = "Project";
// All three 8-bit channels set, 0xFFFFFF.
constexpr TColor White = 16777215;

// TColor keeps red in the low byte, green in the next and blue in the third, so 0x0000FF gives
// QColor(255, 0, 0); any higher byte is dropped.
QColor ToQColor(TColor color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                  static_cast<int>(color >> 16 & 0xFF));
}

// "%.1f FPS" with "." whatever the locale.
std::string FramesPerSecondText(double fps) {
    char buffer[64];
    // Fixed notation with one decimal, so 59.96 gives "60.0" and 0 gives "0.0"; to_chars never
    // consults the locale.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed, 1);
    // Only a value too long for the 64-byte buffer fails, and it then shows as zero.
    if (error != std::errc()) return "0.0 FPS";
    return std::string(buffer, end) + " FPS";
}

std::string ItemIndexKey(int position) {
    // Position 0 gives "Item0"; LoadItems reads these keys back with the same numbering.
    return "Item" + std::to_string(position);
}

}   // namespace

TProject::TProject() {
    // The viewer has no parent widget; the QPointer reads null once Qt destroys it, for instance
    // with a widget it was docked into.
    FSceneViewer = new TGLSceneViewer();
    // Black; UpdateLabelColors below reads this colour back.
    FSceneViewer->Buffer().SetBackgroundColor(0);
    FSceneViewer->SetVSync(vsmSync);
    FMemoryViewer = std::make_unique<TGLMemoryViewer>();
    // New texts are laid out in the on-screen viewer's context while it has one: no second context.
    FMemoryViewer->SetRenderHost([viewer = FSceneViewer](TGLCamera& camera, int width, int height,
                                                         TColor background) -> std::optional<TRgbaImage> {
        // The lambda holds its own QPointer copy, so once the viewer is gone the memory viewer
        // gets no image instead of calling a destroyed widget.
        if (!viewer) return std::nullopt;
        return viewer->RenderImage(camera, width, height, background);
    });
    FScene = std::make_unique<TGLScene>();

    // One camera is shared by both viewers, so the preview and the off-screen images show the same
    // view.
    Camera = FScene->Cameras().AddNewChild<TGLCamera>();
    FSceneViewer->SetCamera(Camera);
    FMemoryViewer->SetCamera(Camera);
    Camera->Position().SetPoint(0, 0, 5);

    // Parent of every item object; hidden during play, with its size set by SetDistance below.
    ItemsCube = FScene->Objects().AddNewChild<TGLDummyCube>();
    ItemsCube->SetVisibleAtRunTime(false);

    CameraTarget = FScene->Objects().AddNewChild<TGLDummyCube>();
    CameraTarget->SetCubeSize(0.1f);
    // The camera aims at this cube, so moving it (the "CameraCenter" setting) moves the centre of
    // the view.
    Camera->SetTargetObject(CameraTarget);

    // Made a child of the camera target rather than of the scene's object root.
    Light = CameraTarget->AddNewChild<TGLLightSource>();
    Light->Position().SetPoint(0, 0, 4);
    Light->SetLightStyle(lsSpot);
    // "LightColor" is the ambient colour, both ways: a new project's is white, so that what its
    // preview shows, what its file says and what the show of that file lights agree.
    Light->Ambient().SetAsWinColor(White);

    // A child of the viewer, so Qt deletes it with the viewer and FFPSLabel then reads null.
    FFPSLabel = new QLabel(FSceneViewer.data());
    QFont font = FFPSLabel->font();
    font.setPointSize(12);
    font.setBold(true);
    FFPSLabel->setFont(font);
    FFPSLabel->setAutoFillBackground(true);   // not transparent
    FFPSLabel->move(10, 10);
    // Relies on the viewer's background being set above.
    UpdateLabelColors();

    FFPSTimer = std::make_unique<QTimer>();
    FFPSTimer->setInterval(1000);
    // The timer is its own connection context, so the connection ends when FFPSTimer is reset.
    QObject::connect(FFPSTimer.get(), &QTimer::timeout, FFPSTimer.get(),
                     GuardedSlot([this] { FPSTimerTimer(); }));

    // Must follow the timer's creation because it stops the timer; it also hides the label.
    SetShowFPS(false);
    ItemStep = 0.3;
    // Must follow the items cube's creation: 10 sets the cube size to 20.
    SetDistance(10);
    StepDirection.SetVector({-1, 0, 0, 0});
    ItemSpace = 0.2;
    MoveByMouse = 1;
    ScreenWidth = 800;
    ScreenHeight = 600;
    ScreenDepth = 32;
    Modified = false;
}

TProject::~TProject() {
    // Stops the timer before the viewer it reads from is deleted.
    if (FShowFPS) SetShowFPS(false);
    // Item objects hang under the items cube: the items go before the scene.
    FreeItems();
    FScene.reset();
    delete FSceneViewer.data();   // and the label with it; null when its host already took it down
    FFPSTimer.reset();
    // Reset last; its render host only holds a QPointer to the viewer deleted above.
    FMemoryViewer.reset();
}

void TProject::FreeItems() {
    // All are taken out of the list first (from its end, so that a long list costs no more than its
    // length); then each item is stopped and freed, in list order, before the next one is stopped.
    std::vector<std::unique_ptr<TBaseProjectItem>> items(static_cast<std::size_t>(Items.Count()));
    // i-- > 0 runs i from size-1 down to 0 and never wraps around on an empty list.
    for (std::size_t i = items.size(); i-- > 0;) items[i] = Items.Extract(static_cast<int>(i));
    for (std::unique_ptr<TBaseProjectItem>& item : items) {
        try {
            item->Stop();
        } catch (const std::exception&) {
            // Being freed anyway; a failing stop must not keep the others alive.
        }
        item.reset();
    }
}

QLabel* TProject::FPSLabel() const {
    return FFPSLabel.data();
}

// --- settings ---

void TProject::SetDistance(double value) {
    FDistance = value;
    // Example: a distance of 10 gives a cube size of 20.
    ItemsCube->SetCubeSize(static_cast<float>(value * 2));
}

void TProject::SetShowFPS(bool value) {
    FShowFPS = value;
    // The label may already be gone with the viewer; the timer still follows value.
    if (FFPSLabel) FFPSLabel->setVisible(value);
    UpdateLabelColors();
    if (value)
        FFPSTimer->start();
    else
        FFPSTimer->stop();
}

TColor TProject::BackgroundColor() const {
    // Without the viewer, the memory viewer's colour answers; SetBackgroundColor keeps the two
    // equal while both exist.
    return FSceneViewer ? FSceneViewer->Buffer().BackgroundColor()
                        : FMemoryViewer->Buffer().BackgroundColor();
}

void TProject::SetBackgroundColor(TColor color) {
    if (FSceneViewer) FSceneViewer->Buffer().SetBackgroundColor(color);
    FMemoryViewer->Buffer().SetBackgroundColor(color);
    UpdateLabelColors();
}

void TProject::UpdateLabelColors() {
    if (!FFPSLabel) return;
    const TColor background = BackgroundColor();
    QPalette palette = FFPSLabel->palette();
    palette.setColor(QPalette::Window, ToQColor(background));
    // Subtracting from white inverts each channel without borrowing, since every bit is set; a
    // background of 0x0000FF (red) gives 0xFFFF00, cyan text.
    palette.setColor(QPalette::WindowText, ToQColor(White - background));
    FFPSLabel->setPalette(palette);
}

void TProject::FPSTimerTimer() {
    // Either one may have been destroyed along with the viewer's host widget.
    if (!FSceneViewer || !FFPSLabel) return;
    FFPSLabel->setText(QString::fromStdString(FramesPerSecondText(FSceneViewer->FramesPerSecond())));
    // Resizes the label to fit the new text.
    FFPSLabel->adjustSize();
    // The next tick then measures only the last second.
    FSceneViewer->ResetPerformanceMonitor();
}

bool TProject::EditParameter(TItemParameter& parameter, const std::string& value, std::string& result) {
    // With no handler the result is false and result is left unchanged.
    if (!OnEditParameter) return false;
    OnEditParameter(parameter, value, result);
    return true;
}

// --- parameters ---

void TProject::LoadParameters(const TItemParameters& parameters, bool projectOnly) {
    try {
        LoadSettings(parameters);
        // Settings are applied first, so a failing item load keeps them.
        if (!projectOnly) LoadItems(parameters);
    } catch (const std::exception& e) {
        // Only std::exception is wrapped; its message follows the prefix.
        throw Exception(std::string("Eror in item parameter loading. ") + e.what());
    }
}

void TProject::GetParameters(TItemParameters& list, bool projectOnly) {
    try {
        GetSettings(list);
        if (!projectOnly) {
            GetItemIndex(list);
            GetItemsParameters(list);
        }
    } catch (const std::exception& e) {
        throw Exception(std::string("Eror in item parameter saving. ") + e.what());
    }
}

// Reading order differs from the writing order; every key is optional.
void TProject::LoadSettings(const TItemParameters& parameters) {
    // Null when the key is absent, which leaves that setting unchanged.
    auto find = [&](const char* key) { return parameters.Find(ProjectSection, key); };
    // Only X, Y and Z of the parsed coordinates are used.
    auto readPoint = [](TGLCoordinates& target, const std::string& text) {
        const TCoordinates value = TextToSingleCoordinates(text);
        target.SetPoint(value.X, value.Y, value.Z);
    };
    if (auto* row = find("ProjectName")) ProjectName = row->Value;
    if (auto* row = find("ItemStep")) ItemStep = TextToFloat(row->Value);
    // Goes through the setter so the items cube is resized too.
    if (auto* row = find("Distance")) SetDistance(TextToFloat(row->Value));
    if (auto* row = find("ItemSpace")) ItemSpace = TextToFloat(row->Value);
    if (auto* row = find("StepDirection")) StepDirection.SetVector(TextToSingleCoordinates(row->Value));
    if (auto* row = find("MoveByMouse")) MoveByMouse = TextToBoolean(row->Value);
    // Goes through the setter so both viewers and the label colours change.
    if (auto* row = find("BackgroundColor")) SetBackgroundColor(TextToColor(row->Value));
    if (auto* row = find("CameraPosition")) readPoint(Camera->Position(), row->Value);
    // Moves the camera target, the point the camera looks at.
    if (auto* row = find("CameraCenter")) readPoint(CameraTarget->Position(), row->Value);
    if (auto* row = find("CameraDepthOfView")) Camera->SetDepthOfView(TextToSingle(row->Value));
    if (auto* row = find("CameraFocalLength")) Camera->SetFocalLength(TextToSingle(row->Value));
    if (auto* row = find("LightPosition")) readPoint(Light->Position(), row->Value);
    // The light's colour is its ambient colour, both ways; the diffuse colour stays as the light has it.
    if (auto* row = find("LightColor")) Light->Ambient().SetAsWinColor(TextToColor(row->Value));
    if (auto* row = find("ScreenWidth")) ScreenWidth = TextToInt(row->Value);
    if (auto* row = find("ScreenHeight")) ScreenHeight = TextToInt(row->Value);
    if (auto* row = find("ScreenDepth")) ScreenDepth = TextToInt(row->Value);
}

void TProject::GetSettings(TItemParameters& list) {
    // Each row is owned by this project and placed in the "Project" section with the given type,
    // category and help text.
    auto add = [&](const char* key, std::string value, TParameterType type, const char* category,
                   const char* description) {
        list.Add(std::make_unique<TItemParameter>(this, key, std::move(value), category, description, type,
                                                  ProjectSection));
    };
    // Rows are written in this order; LoadSettings finds rows by key, so the order does not affect
    // reading.
    add("ItemStep", FloatToShortText(ItemStep), ptFloat, "General",
        "Determine the speed of the moving of project");
    add("ProjectName", ProjectName, ptString, "General", "Name of the project");
    add("Distance", FloatToShortText(FDistance), ptString, "General",
        "Specify how long the marquee, it is important ");
    add("ItemSpace", FloatToShortText(ItemSpace), ptString, "General",
        "Specify the space between the items. If you don' use space then the Z axis of flat (if the "
        "Extrusion is "
        "zero) text based items will be 0 and the marquee cannot be played correctly");
    add("StepDirection", CoordinatesToText(StepDirection.AsVector()), ptDirection, "3D",
        "3D direction of step. For example the value is 1,0,0 then the direction is a simple X (horizontal)");
    add("MovebyMouse", BooleanToText(MoveByMouse), ptBoolean, "3D",
        "If you want to able to move the camera around the items during play then set the parameter to true "
        "(1).");
    add("BackgroundColor", ColorToText(BackgroundColor()), ptColor, "3D", "The color of project background");
    add("CameraPosition", CoordinatesToText(Camera->Position().AsVector()), ptPosition, "3D",
        "The camera position determines the position in 3D where you will be look the CameraCenter point.");
    add("CameraCenter", CoordinatesToText(CameraTarget->Position().AsVector()), ptPosition, "3D",
        "The point what will be looked by the camera where the default is 0,0,0 as same of the center of "
        "project.");
    add("CameraDepthOfView", FloatToShortText(Camera->DepthOfView()), ptFloat, "3D",
        "Adjusts the maximum distance, beyond which objects will be clipped (ie. not visisble).");
    add("CameraFocalLength", FloatToShortText(Camera->FocalLength()), ptFloat, "3D",
        "Adjusting this value allows for lens zooming effects. This property affects near/far planes "
        "clipping.");
    add("LightPosition", CoordinatesToText(Light->Position().AsVector()), ptPosition, "3D",
        "The light position determines the position of spot typed light in 3D where from the items will be "
        "lighted.");
    add("LightColor", ColorToText(Light->Ambient().AsWinColor()), ptColor, "3D",
        "The color of light can be used to make a different looks then with white color.");
    add("ScreenWidth", IntToText(ScreenWidth), ptNumber, "Full Screen",
        "The width resolution of full screen play mode. To ignore to change the resolution use zero.");
    add("ScreenHeight", IntToText(ScreenHeight), ptNumber, "Full Screen",
        "The height resolution of full screen play mode. To ignore to change the resolution use zero.");
    add("ScreenDepth", IntToText(ScreenDepth), ptNumber, "Full Screen",
        "The color depth of full screen play mode. Values can be 8, 16, 24, 32. To ignore to change the "
        "color "
        "depth use zero.");
}

// --- items ---

void TProject::GetItemsParameters(TItemParameters& list) {
    // Items are visited in list order, so the item rows follow the index order.
    for (TBaseProjectItem* item : Items) item->GetParameters(list);
}

void TProject::LoadItemsParameters(const TItemParameters& parameters) {
    for (TBaseProjectItem* item : Items) item->LoadParameters(parameters);
}

void TProject::StopItems() {
    for (TBaseProjectItem* item : Items) item->Stop();
}

void TProject::GetItemIndex(TItemParameters& list) {
    // Each item's Name becomes the index value, and LoadItems uses that value as the item's
    // section name; for example, Item0=Title makes it read "ItemType" from section "Title".
    for (int i = 0; i < Items.Count(); ++i)
        list.Add(std::make_unique<TItemParameter>(this, ItemIndexKey(i), Items.GetItem(i)->Name, "Hidden", "",
                                                  ptString, ProjectSection));
}

// Creates the items the index names ("Item0", "Item1", ... up to the first missing number), each of the
// kind its section's "ItemType" gives and named as its section line is written; then every item reads
// its section. On a failure the items created here are freed again, so Items ends empty.
void TProject::LoadItems(const TItemParameters& parameters) {
    FreeItems();
    try {
        for (int n = 0;; ++n) {
            // Numbering stops at the first gap: with Item0, Item1 and Item3 present, only two
            // items are made.
            const TItemParameter* index = parameters.Find(ProjectSection, ItemIndexKey(n));
            if (!index) break;
            const TItemParameter* type = parameters.Find(index->Value, "ItemType");
            // An index row whose section has no ItemType row.
            if (!type) throw Exception("The format of project file is not valid");
            const std::int32_t kind = TextToInt(type->Value);
            std::unique_ptr<TBaseProjectItem> item;
            // The number is checked before the cast, so an unknown number is never turned into a
            // TProjectItemType.
            if (IsCreatableItemType(kind))
                item = CreateProjectItem(this, static_cast<TProjectItemType>(kind), type->Section);
            if (!item)
                throw Exception("The " + type->Value + " format for " + type->Section +
                                " item is not supported to load");
            // Items are added in index order, so Items keeps the saved order.
            Items.Add(std::move(item));
        }
        // Runs only after every item exists, so each item's LoadParameters sees the complete Items
        // list.
        LoadItemsParameters(parameters);
    } catch (...) {
        FreeItems();
        throw;
    }
    // Reached only on success; a failed load leaves Modified as it was.
    Modified = false;
}

std::string TProject::FileFolder() const {
    const std::size_t slash = FileName.rfind('/');
    // No slash: "untitled.ovp" gives "".
    if (slash == std::string::npos) return {};
    // "/a/b.ovp" gives "/a", and "/b.ovp" gives "/" rather than an empty string.
    return slash == 0 ? std::string("/") : FileName.substr(0, slash);
}

}   // namespace ovalon
