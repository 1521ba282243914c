// The project model and its settings rows.
#include <regex>

#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "project/TestItems.h"
#include "values/ValueTexts.h"

using namespace ovalon;
using namespace ovalon::testing;

namespace {

// One expected settings row. The descriptions are compared exactly, so the project's texts must
// match these character for character.
struct SettingRow {
    const char* Key;
    const char* Value;
    TParameterType Type;
    const char* Category;
    const char* Description;
};

// The rows of a new project, in the order they are written.
const SettingRow NewProjectRows[] = {
    {"ItemStep", "0.3", ptFloat, "General", "Determine the speed of the moving of project"},
    {"ProjectName", "", ptString, "General", "Name of the project"},
    {"Distance", "10", ptString, "General", "Specify how long the marquee, it is important "},
    {"ItemSpace", "0.2", ptString, "General",
     "Specify the space between the items. If you don' use space then the Z axis of flat (if the Extrusion "
     "is "
     "zero) text based items will be 0 and the marquee cannot be played correctly"},
    {"StepDirection", "-1,0,0", ptDirection, "3D",
     "3D direction of step. For example the value is 1,0,0 then the direction is a simple X (horizontal)"},
    {"MovebyMouse", "1", ptBoolean, "3D",
     "If you want to able to move the camera around the items during play then set the parameter to true "
     "(1)."},
    {"BackgroundColor", "#000000", ptColor, "3D", "The color of project background"},
    {"CameraPosition", "0,0,5", ptPosition, "3D",
     "The camera position determines the position in 3D where you will be look the CameraCenter point."},
    {"CameraCenter", "0,0,0", ptPosition, "3D",
     "The point what will be looked by the camera where the default is 0,0,0 as same of the center of "
     "project."},
    {"CameraDepthOfView", "100", ptFloat, "3D",
     "Adjusts the maximum distance, beyond which objects will be clipped (ie. not visisble)."},
    {"CameraFocalLength", "50", ptFloat, "3D",
     "Adjusting this value allows for lens zooming effects. This property affects near/far planes clipping."},
    {"LightPosition", "0,0,4", ptPosition, "3D",
     "The light position determines the position of spot typed light in 3D where from the items will be "
     "lighted."},
    {"LightColor", "#FFFFFF", ptColor, "3D",
     "The color of light can be used to make a different looks then with white color."},
    {"ScreenWidth", "800", ptNumber, "Full Screen",
     "The width resolution of full screen play mode. To ignore to change the resolution use zero."},
    {"ScreenHeight", "600", ptNumber, "Full Screen",
     "The height resolution of full screen play mode. To ignore to change the resolution use zero."},
    {"ScreenDepth", "32", ptNumber, "Full Screen",
     "The color depth of full screen play mode. Values can be 8, 16, 24, 32. To ignore to change the color "
     "depth "
     "use zero."},
};

// Like the item helper, but every row goes into section "Project", where the project reads its
// settings.
TItemParameters ProjectRows(std::initializer_list<std::pair<const char*, const char*>> rows) {
    TItemParameters list;
    for (auto& [key, value] : rows) list.Add(key, value, "", "", ptString, "Project");
    return list;
}

// Gives back LoadParameters' message or "(no failure)". projectOnly defaults to true, so only
// settings are read, never items.
std::string LoadFailure(TProject& project, const TItemParameters& list, bool projectOnly = true) {
    try {
        project.LoadParameters(list, projectOnly);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Turns coordinates into a glm::vec3 so positions can be compared with EXPECT_EQ.
glm::vec3 Vec(const TGLCoordinates& c) {
    return c.AsAffineVector();
}

TEST(Project, NewProjectHasItsDefaultsAndSceneTree) {
    TProject project;
    EXPECT_EQ(project.FileName, "untitled.ovp");
    EXPECT_FALSE(project.Modified);
    EXPECT_EQ(project.Items.Count(), 0);
    // The cube size of 20 is twice the default Distance of 10, as DistanceResizesTheItemsCube
    // shows with 25 giving 50.
    EXPECT_FLOAT_EQ(project.ItemsCube->CubeSize(), 20.0f);
    EXPECT_FALSE(project.ItemsCube->VisibleAtRunTime());
    EXPECT_FLOAT_EQ(project.CameraTarget->CubeSize(), 0.1f);

    ASSERT_NE(project.Scene(), nullptr);
    // Scene tree: the camera hangs under Cameras; the items cube and camera target hang under
    // Objects; the light is a child of the camera target. The camera aims at that target, and both
    // viewers render through the same camera.
    EXPECT_EQ(project.Camera->Parent(), &project.Scene()->Cameras());
    EXPECT_EQ(project.ItemsCube->Parent(), &project.Scene()->Objects());
    EXPECT_EQ(project.CameraTarget->Parent(), &project.Scene()->Objects());
    EXPECT_EQ(project.Light->Parent(), project.CameraTarget);
    EXPECT_EQ(project.Camera->TargetObject(), project.CameraTarget);
    EXPECT_EQ(project.SceneViewer()->Camera(), project.Camera);
    EXPECT_EQ(project.MemoryViewer()->Camera(), project.Camera);
    EXPECT_EQ(project.MemoryViewer()->Width(), 256);
    EXPECT_EQ(project.MemoryViewer()->Height(), 256);

    // These positions and the white light match the new-project rows CameraPosition, CameraCenter,
    // LightPosition and LightColor.
    EXPECT_EQ(Vec(project.Camera->Position()), glm::vec3(0, 0, 5));
    EXPECT_EQ(project.CameraTarget->AbsolutePosition(), glm::vec3(0, 0, 0));
    EXPECT_EQ(Vec(project.Light->Position()), glm::vec3(0, 0, 4));
    EXPECT_EQ(project.Light->LightStyle(), lsSpot);
    EXPECT_EQ(project.Light->Ambient().AsWinColor(), 0x00FFFFFFu);
    EXPECT_EQ(project.Light->Diffuse().AsWinColor(), 0x00FFFFFFu);
    EXPECT_EQ(project.SceneViewer()->VSync(), vsmSync);

    // FPS display starts off: the label is hidden and the timer stopped, though the timer already
    // has its one-second interval.
    EXPECT_FALSE(project.ShowFPS());
    EXPECT_TRUE(project.FPSLabel()->isHidden());
    EXPECT_FALSE(project.FPSTimer()->isActive());
    EXPECT_EQ(project.FPSTimer()->interval(), 1000);
}

TEST(ProjectSettings, NewProjectWritesTheSixteenRowsInOrder) {
    TProject project;
    TItemParameters list;
    // With true, only the sixteen settings rows are written, in a fixed order, each in section
    // Project and owned by the project.
    project.GetParameters(list, true);
    ASSERT_EQ(list.Count(), 16);
    for (int i = 0; i < 16; ++i) {
        const SettingRow& want = NewProjectRows[i];
        const TItemParameter& row = list[i];
        SCOPED_TRACE(want.Key);
        EXPECT_EQ(row.Name, want.Key);
        EXPECT_EQ(row.Value, want.Value);
        EXPECT_EQ(row.ParameterType, want.Type);
        EXPECT_EQ(row.Category, want.Category);
        EXPECT_EQ(row.Description, want.Description);
        EXPECT_EQ(row.Section, "Project");
        EXPECT_EQ(row.Owner, &project);
    }
}

TEST(ProjectSettings, GetParametersAppendsWithoutClearing) {
    TProject project;
    TItemParameters list;
    list.Add("Keep", "me", "", "", ptString, "Other");
    // GetParameters appends: "Keep" stays at index 0 and the settings start at 1. With false but
    // no items, no index or item rows follow, giving 1 + 16.
    project.GetParameters(list, false);
    ASSERT_EQ(list.Count(), 17);   // no items: no index rows
    EXPECT_EQ(list[0].Name, "Keep");
    EXPECT_EQ(list[1].Name, "ItemStep");
}

TEST(ProjectSettings, RoundTripThroughAFile) {
    TempDir dir;
    const std::string file = dir.File("settings.ovp");
    {
        TProject project;
        project.ProjectName = "Lobby screen";
        project.ItemStep = 0.456;
        project.SetDistance(12.34);
        project.ItemSpace = 1.5;
        project.StepDirection.SetPoint(0, 1, 0);
        project.MoveByMouse = false;
        project.SetBackgroundColor(0x00336699);
        project.Camera->Position().SetPoint(1, 2, 7.5f);
        project.CameraTarget->Position().SetPoint(0.5f, 0, -1);
        project.Camera->SetDepthOfView(250);
        project.Camera->SetFocalLength(35);
        project.Light->Position().SetPoint(-3, 3, 3);
        project.Light->Ambient().SetAsWinColor(0x000080FF);   // what the grid's "LightColor" sets
        project.ScreenWidth = 1024;
        project.ScreenHeight = 0;
        project.ScreenDepth = 16;
        SaveProjectFile(project, file);
    }
    TProject loaded;
    // Set beforehand so that the false read after the load proves the full load cleared it.
    loaded.Modified = true;
    LoadProjectFile(loaded, file);

    EXPECT_EQ(loaded.ProjectName, "Lobby screen");
    EXPECT_DOUBLE_EQ(loaded.ItemStep, 0.456);
    // Distance is written with three significant digits, so 12.34 comes back as 12.3, and the cube
    // follows as 2 × 12.3 = 24.6.
    EXPECT_DOUBLE_EQ(loaded.Distance(), 12.3);   // three significant digits
    EXPECT_FLOAT_EQ(loaded.ItemsCube->CubeSize(), 24.6f);
    EXPECT_DOUBLE_EQ(loaded.ItemSpace, 1.5);
    EXPECT_EQ(Vec(loaded.StepDirection), glm::vec3(0, 1, 0));
    EXPECT_FALSE(loaded.MoveByMouse);
    EXPECT_EQ(loaded.BackgroundColor(), 0x00336699u);
    EXPECT_EQ(Vec(loaded.Camera->Position()), glm::vec3(1, 2, 7.5f));
    EXPECT_EQ(Vec(loaded.CameraTarget->Position()), glm::vec3(0.5f, 0, -1));
    EXPECT_FLOAT_EQ(loaded.Camera->DepthOfView(), 250);
    EXPECT_FLOAT_EQ(loaded.Camera->FocalLength(), 35);
    EXPECT_EQ(Vec(loaded.Light->Position()), glm::vec3(-3, 3, 3));
    // The light's colour goes both ways through its ambient colour; the diffuse one stays white.
    EXPECT_EQ(loaded.Light->Ambient().AsWinColor(), 0x000080FFu);
    // The six-digit colour text carries no alpha, and the loaded ambient has alpha 1.
    EXPECT_FLOAT_EQ(loaded.Light->Ambient().Alpha(), 1.0f);
    EXPECT_EQ(loaded.Light->Diffuse().AsWinColor(), 0x00FFFFFFu);
    EXPECT_EQ(loaded.ScreenWidth, 1024);
    EXPECT_EQ(loaded.ScreenHeight, 0);
    EXPECT_EQ(loaded.ScreenDepth, 16);
    EXPECT_FALSE(loaded.Modified);   // a full load clears it
}

// The colour typed on the project page is the one saved, and a file written with the light's white (as
// every file before) still lights the show white.
TEST(ProjectSettings, LightColorTypedIsTheOneSavedAndAWhiteFileStaysWhite) {
    TProject project;
    // The hex digits are the TColor value unchanged: "#0020FF" gives 0x000020FF. Only the ambient
    // colour takes it, and it is what GetParameters writes back.
    project.LoadParameters(ProjectRows({{"LightColor", "#0020FF"}}), true);
    EXPECT_EQ(project.Light->Ambient().AsWinColor(), 0x000020FFu);
    EXPECT_EQ(project.Light->Diffuse().AsWinColor(), 0x00FFFFFFu);
    TItemParameters list;
    project.GetParameters(list, true);
    EXPECT_EQ(list.Find("Project", "LightColor")->Value, "#0020FF");

    TProject older;
    older.LoadParameters(ProjectRows({{"LightColor", "#FFFFFF"}}), true);
    EXPECT_EQ(older.Light->Ambient().AsWinColor(), 0x00FFFFFFu);
    TItemParameters again;
    older.GetParameters(again, true);
    EXPECT_EQ(again.Find("Project", "LightColor")->Value, "#FFFFFF");
}

// A new project's light is the white its file says: the saved file reads white, and the project loaded
// from that file draws the scene as the new one did. A file's own colour is the one loaded and written back.
TEST(ProjectSettings, ANewProjectsLightIsTheWhiteItsFileSaysAndAFilesColourStays) {
    // A grey plane lit by the project's light, so that the light's ambient part shows (unsaturated).
    const auto draw = [](TProject& project) {
        // Each call adds its own grey plane at 0.4, so the lit centre lands between black and full
        // brightness, and any difference in ambient light changes the pixels.
        auto* plane = project.ItemsCube->AddNewChild<TGLPlane>();
        plane->Material().FrontProperties().Diffuse.SetColor(0.4f, 0.4f, 0.4f, 1);
        project.MemoryViewer()->Render();
        return project.MemoryViewer()->Image();
    };
    TempDir dir;
    const std::string file = dir.File("new.ovp");
    TProject created;
    SaveProjectFile(created, file);
    // A new project writes its white light to the file.
    EXPECT_THAT(ReadFile(file), ::testing::HasSubstr("\nLightColor=#FFFFFF\n"));
    const TRgbaImage shown = draw(created);
    TProject loaded;
    LoadProjectFile(loaded, file);
    const TRgbaImage played = draw(loaded);
    ASSERT_EQ(shown.Width, 256);
    ASSERT_EQ(played.Width, shown.Width);
    const std::uint8_t* centre = shown.Pixel(128, 128);
    EXPECT_GT(centre[0], 0);
    EXPECT_LT(centre[0], 255);   // neither dark nor saturated: the ambient part counts
    // The whole RGBA buffers must match, so the project loaded from that file lights the scene
    // exactly as the new one did.
    EXPECT_TRUE(shown.Rgba == played.Rgba)
        << "centre " << int(centre[0]) << " against " << int(played.Pixel(128, 128)[0]);

    // White, black and another colour each load into the ambient colour as TextToColor reads them
    // and are written back as the same text.
    for (const char* colour : {"#FFFFFF", "#000000", "#0020FF"}) {
        SCOPED_TRACE(colour);
        const std::string older = dir.File("older.ovp");
        WriteFile(older, std::string("[Project]\nLightColor=") + colour + "\n");
        TProject project;
        LoadProjectFile(project, older);
        EXPECT_EQ(project.Light->Ambient().AsWinColor(), TextToColor(colour));
        TItemParameters list;
        project.GetParameters(list, true);
        EXPECT_EQ(list.Find("Project", "LightColor")->Value, colour);
    }
}

TEST(ProjectSettings, MissingKeysKeepTheSettings) {
    TProject project;
    project.ItemStep = 2;
    project.ProjectName = "kept";
    project.Modified = true;
    // Keys that are absent leave settings as they were, Distance keeping its default 10. The
    // project-only load does not touch Modified, unlike the full file load in
    // RoundTripThroughAFile.
    project.LoadParameters(ProjectRows({{"Unrelated", "x"}}), true);
    EXPECT_DOUBLE_EQ(project.ItemStep, 2);
    EXPECT_EQ(project.ProjectName, "kept");
    EXPECT_DOUBLE_EQ(project.Distance(), 10);
    EXPECT_TRUE(project.Modified);   // the project-only path leaves it alone
}

TEST(ProjectSettings, MoveByMouseIsFoundInAnyLetterCase) {
    // The key is matched without regard to letter case.
    for (const char* key : {"MovebyMouse", "MoveByMouse", "MOVEBYMOUSE", "movebymouse"}) {
        SCOPED_TRACE(key);
        TProject project;
        project.LoadParameters(ProjectRows({{key, "0"}}), true);
        EXPECT_FALSE(project.MoveByMouse);
        project.LoadParameters(ProjectRows({{key, "257"}}), true);   // low eight bits: 1
        EXPECT_TRUE(project.MoveByMouse);
    }
}

// A stored switch keeps its byte: 2 reads as on and is written back as 2.
TEST(ProjectSettings, MoveByMouseKeepsTheStoredByte) {
    // The switch is kept as a byte, not as a bool: 2 and 255 are on and are written back as they
    // are, while 256 keeps its low byte 0, so it is off and written as "0".
    for (const auto& [text, written] : {std::pair{"2", "2"}, {"255", "255"}, {"256", "0"}, {"1", "1"}}) {
        SCOPED_TRACE(text);
        TProject project;
        project.LoadParameters(ProjectRows({{"MovebyMouse", text}}), true);
        // Compares whether the switch is on with whether the expected written text is non-zero.
        EXPECT_EQ(project.MoveByMouse != 0, std::string(written) != "0");
        TItemParameters list;
        project.GetParameters(list, true);
        EXPECT_EQ(list.Find("Project", "MovebyMouse")->Value, written);
    }
}

// The background sets the FPS label's palette. Its window colour is the TColor with the low byte
// as red. Its text colour is each channel's complement, 255 minus the background's: black gives
// white, red (0x0000FF) gives cyan, white gives black, blue gives yellow.
TEST(ProjectSettings, ColourTexts) {
    struct Case {
        const char* Text;
        TColor Background;
        QColor LabelText;
    } cases[] = {
        {"", 0, QColor(255, 255, 255)},   // empty reads as black
        {"255", 0x0000FF, QColor(0, 255, 255)},   // decimal 255: pure red
        {"#FFFFFF", 0xFFFFFF, QColor(0, 0, 0)},   // white background, black text
        {"#FF0000", 0xFF0000, QColor(255, 255, 0)},   // blue
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TProject project;
        project.LoadParameters(ProjectRows({{"BackgroundColor", c.Text}}), true);
        EXPECT_EQ(project.BackgroundColor(), c.Background);
        const QPalette palette = project.FPSLabel()->palette();
        EXPECT_EQ(palette.color(QPalette::Window).rgb(),
                  QColor(c.Background & 0xFF, c.Background >> 8 & 0xFF, c.Background >> 16 & 0xFF).rgb());
        EXPECT_EQ(palette.color(QPalette::WindowText).rgb(), c.LabelText.rgb());
    }
}

TEST(ProjectSettings, LoadFailuresAreWrappedAndStopAtTheBadKey) {
    TProject project;
    const TItemParameters list = ProjectRows({{"ProjectName", "Applied"},
                                              {"ItemStep", "0.7"},
                                              {"Distance", "25"},
                                              {"ItemSpace", "0.9"},
                                              {"StepDirection", "1,0"},
                                              {"MovebyMouse", "0"},
                                              {"BackgroundColor", "#FFFFFF"}});
    // StepDirection "1,0" lacks index 2, and the loader adds its "Eror in item parameter loading.
    // " prefix to that message.
    EXPECT_EQ(LoadFailure(project, list), "Eror in item parameter loading. List index out of bounds (2)");
    // Rows read before StepDirection stay applied, Distance 25 resizing the cube to 50.
    // StepDirection keeps its default, and MovebyMouse and BackgroundColor after it keep theirs.
    EXPECT_EQ(project.ProjectName, "Applied");
    EXPECT_DOUBLE_EQ(project.ItemStep, 0.7);
    EXPECT_DOUBLE_EQ(project.Distance(), 25);
    EXPECT_FLOAT_EQ(project.ItemsCube->CubeSize(), 50);
    EXPECT_DOUBLE_EQ(project.ItemSpace, 0.9);
    EXPECT_EQ(Vec(project.StepDirection), glm::vec3(-1, 0, 0));
    EXPECT_TRUE(project.MoveByMouse);
    EXPECT_EQ(project.BackgroundColor(), 0u);

    TProject other;
    EXPECT_EQ(LoadFailure(other, ProjectRows({{"ItemStep", "12a"}})),
              "Eror in item parameter loading. '12a' is not a valid floating point value");
    EXPECT_EQ(LoadFailure(other, ProjectRows({{"ScreenWidth", "wide"}})),
              "Eror in item parameter loading. 'wide' is not a valid integer value");
    // Single-precision settings refuse what would turn infinite (and be saved as unreadable text).
    EXPECT_EQ(LoadFailure(other, ProjectRows({{"CameraDepthOfView", "1E100"}})),
              "Eror in item parameter loading. '1E100' is not a valid floating point value");
    // Blanks separate the parts too, and the message names only the part that is out of the
    // single-precision range.
    EXPECT_EQ(LoadFailure(other, ProjectRows({{"CameraPosition", "0 1E50 0"}})),
              "Eror in item parameter loading. '1E50' is not a valid floating point value");
    EXPECT_EQ(LoadFailure(other, ProjectRows({{"Distance", "1E100"}})), "(no failure)");   // a double
}

TEST(ProjectSettings, ProjectOnlyPathChangesNoItem) {
    TProject project;
    project.Items.Add(std::make_unique<TLoggingItem>(&project, itSleep, "Pause"));
    project.Modified = true;
    // The index row, a row for another section and a row for the existing item's section are all
    // ignored with projectOnly true: no item is made or renamed, Pause keeps repeat 1, Modified
    // stays set, and only ItemStep is applied.
    TItemParameters list = ProjectRows({{"Item0", "Other"}, {"ItemStep", "1"}});
    list.Add("ItemType", "1", "", "", ptString, "Other");
    list.Add("ItemRepeat", "7", "", "", ptString, "Pause");
    project.LoadParameters(list, true);
    ASSERT_EQ(project.Items.Count(), 1);
    EXPECT_EQ(project.Items[0]->Name, "Pause");
    EXPECT_EQ(project.Items[0]->ItemRepeat, 1);
    EXPECT_TRUE(project.Modified);
    EXPECT_DOUBLE_EQ(project.ItemStep, 1);

    TItemParameters written;
    project.GetParameters(written, true);
    // Writing with true leaves out the index and item rows even though the project has an item.
    EXPECT_EQ(written.Count(), 16);   // no index, no item rows
}

TEST(ProjectSettings, SaveFailuresAreWrappedAndKeepTheRowsBefore) {
    TProject project;
    project.Items.Add(std::make_unique<TFailingRowsItem>(&project, itSleep, "Broken"));
    TItemParameters list;
    try {
        project.GetParameters(list, false);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Eror in item parameter saving. cannot write Broken");
    }
    // Saving wrote the settings, then the Item0 index row, then the item's rows, before the item
    // failed. The rows already added stay in the list, and the message gets the "Eror in item
    // parameter saving. " prefix.
    ASSERT_EQ(list.Count(), 16 + 1 + 2);   // settings, index row, the item's base rows
    EXPECT_EQ(list[16].Name, "Item0");
    EXPECT_EQ(list[16].Value, "Broken");
    EXPECT_EQ(list[16].Category, "Hidden");
}

TEST(Project, OffscreenViewDrawsTheSceneOnTheProjectBackground) {
    TProject project;
    // TColor 0xFF0000 is blue, so the background corner reads 0, 0, 255 in the image's RGBA bytes.
    project.LoadParameters(ProjectRows({{"BackgroundColor", "#FF0000"}}), true);   // blue
    // A white plane under the items cube, lit by the project's light, in the middle of the view.
    auto* plane = project.ItemsCube->AddNewChild<TGLPlane>();
    plane->Material().FrontProperties().Diffuse.SetColor(1, 1, 1, 1);
    project.MemoryViewer()->Render();
    const TRgbaImage& image = project.MemoryViewer()->Image();
    ASSERT_EQ(image.Width, 256);
    ASSERT_EQ(image.Height, 256);
    const std::uint8_t* corner = image.Pixel(2, 2);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 255);
    const std::uint8_t* centre = image.Pixel(128, 128);
    // The centre shows the lit white plane. Red close to blue shows the white light, not the blue
    // background.
    EXPECT_GT(centre[0], 100);   // the lit plane, not the background
    EXPECT_GT(centre[1], 100);
    EXPECT_NEAR(centre[0], centre[2], 2);   // white light on a white plane: grey, not blue
}

TEST(Project, OutlivesAHostThatTookItsViewerDown) {
    TProject project;
    project.SetBackgroundColor(0x123456);
    {
        // Destroying the host widget takes the docked viewer with it, and the FPS label goes too,
        // as the null pointers show. After that, FPS switching, the timer callback, loading and
        // saving must still work, and the background colour is still stored and written.
        QWidget host;
        project.SceneViewer()->setParent(&host);   // docked, as a player does
    }
    EXPECT_EQ(project.SceneViewer(), nullptr);
    EXPECT_EQ(project.FPSLabel(), nullptr);
    project.SetShowFPS(true);
    project.FPSTimerTimer();
    project.LoadParameters(ProjectRows({{"BackgroundColor", "#654321"}}), true);
    TItemParameters list;
    project.GetParameters(list, true);
    EXPECT_EQ(list.Find("Project", "BackgroundColor")->Value, "#654321");
}

TEST(Project, DistanceResizesTheItemsCube) {
    TProject project;
    // The cube size follows Distance as twice its value.
    project.SetDistance(25);
    EXPECT_DOUBLE_EQ(project.Distance(), 25);
    EXPECT_FLOAT_EQ(project.ItemsCube->CubeSize(), 50);
}

TEST(Project, ShowFPSDrivesTheLabelAndTimer) {
    TProject project;
    project.SetShowFPS(true);
    EXPECT_FALSE(project.FPSLabel()->isHidden());
    EXPECT_TRUE(project.FPSTimer()->isActive());
    // The label's palette follows the background even while the label is shown or hidden: a white
    // background gives black text.
    project.SetBackgroundColor(0xFFFFFF);
    project.SetShowFPS(false);
    EXPECT_TRUE(project.FPSLabel()->isHidden());
    EXPECT_FALSE(project.FPSTimer()->isActive());
    EXPECT_EQ(project.FPSLabel()->palette().color(QPalette::WindowText).rgb(), QColor(0, 0, 0).rgb());
    EXPECT_EQ(project.FPSLabel()->palette().color(QPalette::Window).rgb(), QColor(255, 255, 255).rgb());
}

TEST(Project, FPSTimerWritesTheRateWithOneDecimal) {
    TProject project;
    // The callback is called directly rather than waiting for the timer. It writes a rate with one
    // decimal followed by " FPS".
    project.FPSTimerTimer();
    const std::string text = project.FPSLabel()->text().toStdString();
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+\.\d FPS)"))) << text;
}

TEST(Project, EditRequestsReachTheHandler) {
    TProject project;
    TItemParameter row(&project, "Font", "Arial,8", "Text", "", ptFont, "Hello");
    std::string result = "unchanged";
    // Without a handler, Edit leaves the output string as it was.
    row.Edit("Arial,8", result);
    EXPECT_EQ(result, "unchanged");   // no handler assigned

    TItemParameter* seen = nullptr;
    // Once set, Edit passes the project's handler the row itself and the new value, and the
    // handler's output is what Edit gives back.
    project.OnEditParameter = [&](TItemParameter& parameter, const std::string& value, std::string& out) {
        seen = &parameter;
        out = value + "!";
    };
    row.Edit("Tahoma,12", result);
    EXPECT_EQ(seen, &row);
    EXPECT_EQ(result, "Tahoma,12!");
}

TEST(Project, StopItemsStopsEveryItemInOrder) {
    // The log is cleared first so that entries from earlier tests do not count.
    ItemLog().clear();
    {
        TProject empty;
        empty.StopItems();
    }
    EXPECT_TRUE(ItemLog().empty());

    TProject project;
    project.Items.Add(std::make_unique<TLoggingItem>(&project, itSleep, "A"));
    project.Items.Add(std::make_unique<TLoggingItem>(&project, itSleep, "B"));
    // Items are stopped in list order.
    project.StopItems();
    EXPECT_THAT(ItemLog(), ::testing::ElementsAre("stop:A", "stop:B"));
}

TEST(Project, DestructionStopsAndFreesItsItemsBeforeTheScene) {
    ItemLog().clear();
    {
        TProject project;
        project.SetShowFPS(true);
        project.Items.Add(std::make_unique<TLoggingItem>(&project, itSleep, "A"));
        project.Items.Add(std::make_unique<TTemplateItem>(&project, itStaticText, "T"));
        project.Items.Add(std::make_unique<TLoggingItem>(&project, itSleep, "B"));
    }
    EXPECT_THAT(ItemLog(), ::testing::ElementsAre("stop:A", "free:A", "stop:B", "free:B"));
}

}   // namespace
