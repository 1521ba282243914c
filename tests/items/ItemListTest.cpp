// The item index of the project file: loading items by kind, saving the index and the items' sections.
#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include <gtest/gtest.h>

#include "items/ProjectItemFactory.h"
#include "project/Project.h"
#include "support/Files.h"
#include "project/ProjectFile.h"
#include "support/TempDir.h"
#include "scene/SpaceText.h"
#include "values/Exception.h"

using namespace ovalon;
using namespace ovalon::testing;

namespace {

constexpr const char* SettingKeys[] = {
    "ItemStep",      "ProjectName",       "Distance",          "ItemSpace",
    "StepDirection", "MovebyMouse",       "BackgroundColor",   "CameraPosition",
    "CameraCenter",  "CameraDepthOfView", "CameraFocalLength", "LightPosition",
    "LightColor",    "ScreenWidth",       "ScreenHeight",      "ScreenDepth"};

// Adds each pair as a string row of the given section, with empty description and category; the
// section name ties a row to the item of the same name.
void AddRows(TItemParameters& list, const std::string& section,
             std::initializer_list<std::pair<const char*, const char*>> rows) {
    for (auto& [key, value] : rows) list.Add(key, value, "", "", ptString, section);
}

// One item of each kind, each with values other than its defaults.
void FillWithOneItemOfEachKind(TProject& project) {
    // The table's order is the order of the project's items and so of the saved index, from Item0
    // Welcome to Item4 Backdrop, which later tests check.
    struct Spec {
        TProjectItemType Kind;
        const char* Name;
    } specs[] = {{itStaticText, "Welcome"},
                 {itTextFile, "Lines"},
                 {itFeed, "News"},
                 {itSleep, "Pause"},
                 {itPicture, "Backdrop"}};
    for (const Spec& spec : specs) {
        std::unique_ptr<TBaseProjectItem> item = CreateProjectItem(&project, spec.Kind, spec.Name);
        ASSERT_NE(item, nullptr) << ProjectItemTypeNames[spec.Kind];
        project.Items.Add(std::move(item));
    }
    TItemParameters values;
    // Every value differs from the item's default, so a row lost on saving cannot pass by matching
    // the default; the Extrusion has one more significant digit than the round trip keeps.
    AddRows(values, "Welcome",
            {{"ItemRepeat", "3"},
             {"Direction", "0,1,0"},
             {"Position", "0.5,-1,2"},
             {"Scale", "2,2,0.5"},
             {"MaterialColor", "#00FF80"},
             {"MaterialAlpha", "0.75"},
             {"Extrusion", "0.1234"},
             {"Font", "Tahoma,14"},
             {"HorizontalAlign", "2"},
             {"Text", "Hello, \"3D\" world"}});
    AddRows(values, "Lines",
            {{"ItemRepeat", "2"},
             {"Extrusion", "0.3"},
             {"TextFile", "/data/lines.txt"},
             {"TexturePictureFileName", "/data/stone.bmp"}});
    // The font's family name holds a space and is written in quotes.
    AddRows(values, "News",
            {{"Url", "http://127.0.0.1:9/feed.xml"},
             {"Random", "1"},
             {"FeedCount", "7"},
             {"Font", "\"Liberation Serif\",20"}});
    AddRows(values, "Pause", {{"Delay", "2500"}});
    // Background 0 makes this an ordinary picture rather than a background one.
    AddRows(values, "Backdrop",
            {{"TexturePictureFileName", "/data/sky.jpg"},
             {"MaterialAlpha", "0.6"},
             {"Background", "0"},
             {"FadeTime", "700"},
             {"ShowTime", "3000"},
             {"Position", "0,0,-2"}});
    // Each row reaches the item whose name matches its section.
    project.LoadItemsParameters(values);
}

// One parameter row without its description, so that whole lists compare with the defaulted ==
// field by field and in order.
struct Row {
    std::string Section, Name, Value, Category;
    TParameterType Type;
    friend bool operator==(const Row&, const Row&) = default;
};

// Gathers the project's rows in list order; two projects match only when their rows also come in
// the same order.
std::vector<Row> RowsOf(TProject& project) {
    TItemParameters list(&project);
    project.GetParameters(list, false);
    std::vector<Row> rows;
    for (int i = 0; i < list.Count(); ++i)
        rows.push_back(
            {list[i].Section, list[i].Name, list[i].Value, list[i].Category, list[i].ParameterType});
    return rows;
}

// Loads the text from a file in a fresh temporary folder and returns the Exception's message, or
// "(no failure)", so tests compare both outcomes as strings; other exception types are not caught.
std::string LoadFailure(TProject& project, const std::string& fileText) {
    TempDir dir;
    WriteFile(dir.File("p.ovp"), fileText);
    try {
        LoadProjectFile(project, dir.File("p.ovp"));
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Names in list order, with duplicates kept, so a test can see one section loaded twice.
std::vector<std::string> ItemNames(const TProject& project) {
    std::vector<std::string> names;
    for (TBaseProjectItem* item : project.Items) names.push_back(item->Name);
    return names;
}

// The names are indexed by TProjectItemType, so their order fixes what ItemType keys hold: static
// text is 1, Free form 3 and picture 5.
TEST(ItemTypeNames, AreTheSixKinds) {
    const std::vector<std::string> names(ProjectItemTypeNames.begin(), ProjectItemTypeNames.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Feed", "Static text", "Text file", "Free form", "Sleep",
                                               "Picture"}));
}

TEST(ItemFactory, CreatesEachKindAndRefusesTheOthers) {
    TProject project;
    for (TProjectItemType kind : {itFeed, itStaticText, itTextFile, itSleep, itPicture}) {
        SCOPED_TRACE(ProjectItemTypeNames[kind]);
        std::unique_ptr<TBaseProjectItem> item = CreateProjectItem(&project, kind, "X");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->ItemType, kind);
        EXPECT_EQ(item->Name, "X");
        EXPECT_EQ(item->Project, &project);
    }
    // Free form has a name but no item class, and 6 is one past the last name; the factory returns
    // null for both.
    EXPECT_EQ(CreateProjectItem(&project, itFreeForm, "X"), nullptr);
    EXPECT_EQ(CreateProjectItem(&project, static_cast<TProjectItemType>(6), "X"), nullptr);
    // 256 and 257 share their low byte with the creatable kinds 0 and 1, so they are refused only
    // if the whole value is checked.
    for (long long kind : {3LL, 6LL, -1LL, 256LL, 257LL}) EXPECT_FALSE(IsCreatableItemType(kind)) << kind;
}

TEST(ItemList, RoundTripOfOneItemOfEachKind) {
    TempDir dir;
    const std::string file = dir.File("all.ovp");
    std::vector<Row> written;
    std::vector<std::string> classes;
    {
        TProject project;
        FillWithOneItemOfEachKind(project);
        if (HasFatalFailure()) return;
        written = RowsOf(project);
        // The dynamic class names are kept so the load must rebuild each item as the same class,
        // not only with the same ItemType.
        for (TBaseProjectItem* item : project.Items) classes.push_back(typeid(*item).name());
        SaveProjectFile(project, file);
    }
    TProject loaded;
    // Set beforehand so the expectation below shows that a successful load clears Modified.
    loaded.Modified = true;
    LoadProjectFile(loaded, file);

    EXPECT_FALSE(loaded.Modified);
    EXPECT_EQ(ItemNames(loaded), (std::vector<std::string>{"Welcome", "Lines", "News", "Pause", "Backdrop"}));
    for (int i = 0; i < loaded.Items.Count(); ++i) EXPECT_EQ(typeid(*loaded.Items[i]).name(), classes[i]);
    // The rows written before saving and those loaded must agree in every field and in order.
    EXPECT_EQ(RowsOf(loaded), written);

    // Reals come back at three significant digits.
    auto* text = dynamic_cast<TGLSpaceText*>(static_cast<T3DBaseProjectItem*>(loaded.Items[0])->SceneObject);
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->Extrusion(), 0.123f);
    EXPECT_EQ(loaded.Items[0]->ItemRepeat, 3);
}

TEST(ItemList, FileLinesFollowTheIndexThenTheSections) {
    TempDir dir;
    const std::string file = dir.File("lines.ovp");
    {
        TProject project;
        FillWithOneItemOfEachKind(project);
        if (HasFatalFailure()) return;
        SaveProjectFile(project, file);
    }
    const std::vector<std::string> lines = Lines(ReadFile(file));
    auto key = [](const std::string& line) { return line.substr(0, line.find('=')); };
    // One header, sixteen settings and five index lines come first: 1 + 16 + 5 = 22.
    ASSERT_GE(lines.size(), 22u);
    EXPECT_EQ(lines[0], "[Project]");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(key(lines[1 + i]), SettingKeys[i]);
    EXPECT_EQ(lines[17], "Item0=Welcome");
    EXPECT_EQ(lines[18], "Item1=Lines");
    EXPECT_EQ(lines[19], "Item2=News");
    EXPECT_EQ(lines[20], "Item3=Pause");
    EXPECT_EQ(lines[21], "Item4=Backdrop");

    // Each section, in play order, with its keys in the order its kind writes them.
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    // Blank lines are skipped, a line starting with '[' opens a section and each other line adds
    // its key to the last section opened.
    for (std::size_t i = 22; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        if (lines[i].front() == '[')
            sections.push_back({lines[i], {}});
        else if (!sections.empty())
            sections.back().second.push_back(key(lines[i]));
    }
    ASSERT_EQ(sections.size(), 5u);
    // The keys the three text kinds share; TexturePictureFileName is written for each of them
    // though only Lines was given one.
    const std::vector<std::string> textKeys = {
        "ItemType",  "ItemRepeat",    "Direction",      "Position",
        "Scale",     "MaterialColor", "MaterialAlpha",  "TexturePictureFileName",
        "Extrusion", "Font",          "HorizontalAlign"};
    auto with = [](std::vector<std::string> keys, std::initializer_list<const char*> more) {
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    EXPECT_EQ(sections[0].first, "[Welcome]");
    EXPECT_EQ(sections[0].second, with(textKeys, {"Text"}));
    EXPECT_EQ(sections[1].first, "[Lines]");
    EXPECT_EQ(sections[1].second, with(textKeys, {"TextFile"}));
    EXPECT_EQ(sections[2].first, "[News]");
    EXPECT_EQ(sections[2].second, with(textKeys, {"Url", "Random", "FeedCount"}));
    EXPECT_EQ(sections[3].first, "[Pause]");
    EXPECT_EQ(sections[3].second, (std::vector<std::string>{"ItemType", "Delay"}));
    EXPECT_EQ(sections[4].first, "[Backdrop]");
    // The picture writes no ItemRepeat row, unlike the text kinds, and ends with its own three
    // keys.
    EXPECT_EQ(sections[4].second,
              (std::vector<std::string>{"ItemType", "Direction", "Position", "Scale", "MaterialColor",
                                        "MaterialAlpha", "TexturePictureFileName", "Background", "FadeTime",
                                        "ShowTime"}));
}

TEST(ItemList, IndexRowsAreHiddenStrings) {
    TProject project;
    project.Items.Add(CreateProjectItem(&project, itStaticText, "A"));
    project.Items.Add(CreateProjectItem(&project, itStaticText, "B"));
    TItemParameters list;
    project.GetParameters(list, false);
    // The sixteen settings take rows 0 to 15, so the two index rows are 16 and 17, named Item0 and
    // Item1.
    for (int i : {16, 17}) {
        EXPECT_EQ(list[i].Name, "Item" + std::to_string(i - 16));
        EXPECT_EQ(list[i].Section, "Project");
        EXPECT_EQ(list[i].Category, "Hidden");
        EXPECT_EQ(list[i].Description, "");
        EXPECT_EQ(list[i].ParameterType, ptString);
    }
    EXPECT_EQ(list[16].Value, "A");
    EXPECT_EQ(list[17].Value, "B");
}

// Index shapes that load without failure: which items come out.
TEST(ItemList, IndexShapes) {
    // Reading the index starts at Item0 and stops at the first missing number; a section may serve
    // several keys, lookup ignores case with the item named as its section line spells it, and
    // section order does not matter.
    struct Case {
        const char* Name;
        const char* File;
        std::vector<std::string> Items;
    } cases[] = {
        {"no index key", "[Project]\nItemStep=0.5\n[A]\nItemType=1\n", {}},
        {"Item1 without Item0", "[Project]\nItem1=A\n[A]\nItemType=1\n", {}},
        {"index stops at the first gap",
         "[Project]\nItem0=A\nItem1=B\nItem3=C\n[A]\nItemType=1\n[B]\nItemType=1\n"
         "[C]\nItemType=1\n",
         {"A", "B"}},
        {"two keys, one section", "[Project]\nItem0=A\nItem1=A\n[A]\nItemType=1\nText=Shared\n", {"A", "A"}},
        {"name from the section line",
         "[Project]\nItem0=welcome\n[WELCOME]\nItemType=1\nText=Hi\n",
         {"WELCOME"}},
        {"sections out of index order",
         "[B]\nItemType=1\n[Project]\nItem0=A\nItem1=B\n[A]\nItemType=1\n",
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TProject project;
        project.Modified = true;
        EXPECT_EQ(LoadFailure(project, c.File), "(no failure)");
        EXPECT_EQ(ItemNames(project), c.Items);
        EXPECT_FALSE(project.Modified);
    }
}

// Item1=a finds section [A] like Item0=A, so both items are named A, read the same Text and report
// their rows under section A.
TEST(ItemList, TwoItemsOfOneSectionBothReadIt) {
    TProject project;
    LoadFailure(project, "[Project]\nItem0=A\nItem1=a\n[A]\nItemType=1\nText=Shared\nItemRepeat=4\n");
    ASSERT_EQ(project.Items.Count(), 2);
    for (TBaseProjectItem* item : project.Items) {
        TItemParameters rows;
        item->GetParameters(rows);
        ASSERT_NE(rows.Find("A", "Text"), nullptr);
        EXPECT_EQ(rows.Find("A", "Text")->Value, "Shared");
    }
}

TEST(ItemList, LoadFailures) {
    // In order: an index entry with no section, a section without ItemType, kind 3, a value read
    // as an integer but matching no creatable kind, and non-integer values, the last in the second
    // item after the first was created.
    struct Case {
        const char* File;
        const char* Message;
    } cases[] = {
        {"[Project]\nItem0=Missing\n", "The format of project file is not valid"},
        {"[Project]\nItem0=A\n[A]\nText=x\n", "The format of project file is not valid"},
        {"[Project]\nItem0=Shapes\n[Shapes]\nItemType=3\n",
         "The 3 format for Shapes item is not supported to load"},
        {"[Project]\nItem0=A\n[a]\nItemType=$105\n", "The $105 format for a item is not supported to load"},
        {"[Project]\nItem0=A\n[A]\nItemType=six\n", "'six' is not a valid integer value"},
        {"[Project]\nItem0=A\nItem1=B\n[A]\nItemType=1\n[B]\nItemType=1\nItemRepeat=soon\n",
         "'soon' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        TProject project;
        project.Modified = true;
        EXPECT_EQ(LoadFailure(project, std::string(c.File) + "\n"),
                  std::string("Eror in item parameter loading. ") + c.Message);
        EXPECT_TRUE(project.Modified);
        // The items created before the failure are freed again.
        EXPECT_EQ(project.Items.Count(), 0);
    }
}

// Distance is read from the settings before the index fails at Shapes, so it stays applied while
// the item A already created is freed.
TEST(ItemList, SettingsBeforeAFailingIndexStayApplied) {
    TProject project;
    LoadFailure(project,
                "[Project]\nDistance=30\nItem0=A\nItem1=Shapes\n[A]\nItemType=1\n[Shapes]\nItemType=3\n");
    EXPECT_DOUBLE_EQ(project.Distance(), 30);
    EXPECT_EQ(project.Items.Count(), 0);
}

TEST(ItemList, ExampleProjectLoads) {
    const char* source = std::getenv("OVALON_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    TProject project;
    LoadProjectFile(project, std::string(source) + "/examples/demo.ovp");
    ASSERT_GE(project.Items.Count(), 5);
    std::vector<TProjectItemType> kinds;
    for (TBaseProjectItem* item : project.Items) kinds.push_back(item->ItemType);
    for (TProjectItemType kind : {itFeed, itStaticText, itTextFile, itSleep, itPicture})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << ProjectItemTypeNames[kind];
}

}   // namespace
