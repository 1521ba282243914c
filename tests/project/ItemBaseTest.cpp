// The item base classes, the item list and the millisecond clock.
#include <gtest/gtest.h>

#include "items/BaseProjectItem.h"
#include "platform/Clock.h"
#include "project/Project.h"
#include "support/TempDir.h"
#include "project/TestItems.h"
#include "values/ValueTexts.h"

using namespace ovalon;
using namespace ovalon::testing;

namespace {

// Builds a parameter list whose rows all sit in one section, so a test can feed an item only the
// keys it cares about. Every row is typed ptString whatever its key, numbers and colours included,
// so what these tests check is how the item parses the value text.
TItemParameters Rows(const std::string& section,
                     std::initializer_list<std::pair<const char*, const char*>> rows) {
    TItemParameters list;
    for (auto& [key, value] : rows) list.Add(key, value, "", "", ptString, section);
    return list;
}

// Runs LoadParameters and gives back the exception's message, or "(no failure)" when it returns
// normally, so a case table can compare both outcomes as plain strings. Only Exception is caught;
// any other exception type passes on out of the test.
std::string LoadFailure(TBaseProjectItem& item, const TItemParameters& list) {
    try {
        item.LoadParameters(list);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Reads one value back the way a save would see it: asks the item for its whole row list and finds
// the key in the item's own section. "(none)" marks a key the item does not write.
std::string RowValue(TBaseProjectItem& item, const char* key) {
    TItemParameters list;
    item.GetParameters(list);
    const TItemParameter* row = list.Find(item.Name, key);
    return row ? row->Value : "(none)";
}

// Gives every test its own project, so each item built here has a non-null owner; the rows these
// items write must carry &Project as their Owner.
class ItemBase : public ::testing::Test {
protected:
    TProject Project;
};

TEST_F(ItemBase, NewItemDefaults) {
    TLoggingItem item(&Project, itSleep, "Pause");
    EXPECT_EQ(item.Name, "Pause");
    EXPECT_EQ(item.ItemType, itSleep);
    EXPECT_EQ(item.ItemRepeat, 1);
    EXPECT_FALSE(item.Started);
    EXPECT_EQ(item.Repeater, nullptr);
    EXPECT_EQ(item.Project, &Project);

    TItemParameters list;
    item.GetParameters(list);
    // Only ItemType and ItemRepeat are written here, the two rows every item gives.
    ASSERT_EQ(list.Count(), 2);   // no scene object: no 3D rows
}

TEST_F(ItemBase, New3DItemRowsInOrder) {
    TTemplateItem item(&Project, itStaticText, "Hello");
    TItemParameters list;
    item.GetParameters(list);
    struct Want {
        const char* Key;
        const char* Value;
        TParameterType Type;
        const char* Category;
        const char* Description;
    } want[] = {
        {"ItemType", "1", ptNumber, "Hidden", "Specify the type of item"},
        {"ItemRepeat", "1", ptNumber, "General", "Specify how many times need to perform this item"},
        {"Direction", "0,0,1", ptDirection, "3D", "Specify the direction of the object"},
        {"Position", "0,0,0", ptPosition, "3D", "Specify the position of the object"},
        {"Scale", "1,1,1", ptSize, "3D", "Specify the scale of the object"},
        {"MaterialColor", "#CCCCCC", ptColor, "Material", ""},
        {"MaterialAlpha", "1", ptFloat, "Material", ""},
        {"TexturePictureFileName", "", ptFilePath, "Material Texture", ""},
    };
    // Eight rows: the two base rows plus three vectors and three material rows that come with a
    // scene object. They are compared index by index, so a change of order fails as well as a
    // change of value.
    ASSERT_EQ(list.Count(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(want[i].Key);
        EXPECT_EQ(list[i].Name, want[i].Key);
        EXPECT_EQ(list[i].Value, want[i].Value);
        EXPECT_EQ(list[i].ParameterType, want[i].Type);
        EXPECT_EQ(list[i].Category, want[i].Category);
        EXPECT_EQ(list[i].Description, want[i].Description);
        // Each row's section is the item's Name; RowValue and the loader find an item's rows by
        // that section.
        EXPECT_EQ(list[i].Section, "Hello");
        EXPECT_EQ(list[i].Owner, &Project);
    }
}

TEST_F(ItemBase, ItemRepeatIsNeverBelowOne) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {{"0", 1}, {"-3", 1}, {"1", 1}, {"5", 5}, {"$10", 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TLoggingItem item(&Project, itSleep, "Pause");
        // Starting from 9 makes a result of 1 prove the row was read and clamped rather than
        // skipped: "0" and "-3" both end as 1, and "$10" is read as hexadecimal, giving 16.
        item.ItemRepeat = 9;
        item.LoadParameters(Rows("PAUSE", {{"ItemRepeat", c.Text}}));   // section matched in any case
        EXPECT_EQ(item.ItemRepeat, c.Expected);
    }
    // A fresh item keeps its default repeat of 1 whenever the list has no ItemRepeat row in its
    // own section.
    TLoggingItem item(&Project, itSleep, "Pause");
    item.LoadParameters(Rows("Pause", {{"Other", "3"}}));
    EXPECT_EQ(item.ItemRepeat, 1);   // missing row: unchanged
    item.LoadParameters(Rows("Elsewhere", {{"ItemRepeat", "3"}}));
    EXPECT_EQ(item.ItemRepeat, 1);   // another item's section
}

TEST_F(ItemBase, ItemTypeKeepsTheLowByteAndNotTheClass) {
    TLoggingItem item(&Project, itSleep, "Pause");
    // 257 is 256 + 1, so only the low byte 1 is kept, which the test expects to equal
    // itStaticText; the row written back is "1", not "257".
    item.LoadParameters(Rows("Pause", {{"ItemType", "257"}}));
    EXPECT_EQ(item.ItemType, itStaticText);
    EXPECT_EQ(RowValue(item, "ItemType"), "1");
}

TEST_F(ItemBase, DirectionStaysUnitLength) {
    TTemplateItem item(&Project, itStaticText, "T");
    // Direction is scaled to unit length: 0,0,2 has length 2 and comes back as 0,0,1, and 0,3,0
    // comes back as 0,1,0. A zero vector cannot be scaled, so the earlier direction is kept.
    item.LoadParameters(Rows("T", {{"Direction", "0,0,2"}}));
    EXPECT_EQ(RowValue(item, "Direction"), "0,0,1");
    item.LoadParameters(Rows("T", {{"Direction", "0,3,0"}}));
    EXPECT_EQ(RowValue(item, "Direction"), "0,1,0");
    item.LoadParameters(Rows("T", {{"Direction", "0,0,0"}}));   // ignored
    EXPECT_EQ(RowValue(item, "Direction"), "0,1,0");
}

TEST_F(ItemBase, MaterialColorSetsOpaqueBeforeMaterialAlpha) {
    TTemplateItem item(&Project, itStaticText, "T");
    // The reference is taken once and read after each load, so every load must change this same
    // diffuse colour in place.
    const TGLColor& diffuse = item.SceneObject->Material().FrontProperties().Diffuse;
    item.LoadParameters(Rows("T", {{"MaterialAlpha", "0.25"}}));
    EXPECT_FLOAT_EQ(diffuse.Alpha(), 0.25f);

    // Loading a colour also sets alpha back to 1, replacing the 0.25 set just before.
    item.LoadParameters(Rows("T", {{"MaterialColor", "#0000FF"}}));   // blue, green, red: pure red
    EXPECT_EQ(diffuse.Color(), glm::vec4(1, 0, 0, 1));

    // With both rows in one list the alpha still ends at 0.5, so MaterialAlpha is applied after
    // MaterialColor; in the other order the colour would reset it to 1.
    item.LoadParameters(Rows("T", {{"MaterialColor", "#0000FF"}, {"MaterialAlpha", "0.5"}}));
    EXPECT_EQ(diffuse.Color(), glm::vec4(1, 0, 0, 0.5f));
    EXPECT_EQ(RowValue(item, "MaterialAlpha"), "0.5");

    item.LoadParameters(Rows("T", {{"MaterialColor", ""}}));   // empty is black, not an error
    EXPECT_EQ(diffuse.Color(), glm::vec4(0, 0, 0, 1));
}

TEST_F(ItemBase, LoadingStopsAtTheFirstBadRow) {
    TTemplateItem item(&Project, itStaticText, "T");
    const auto list = Rows("T", {{"ItemType", "2"},
                                 {"ItemRepeat", "4"},
                                 {"Direction", "1,0,0"},
                                 {"Position", "1,2,3"},
                                 {"Scale", "1,1"},
                                 {"MaterialColor", "#FF0000"},
                                 {"TexturePictureFileName", "late.bmp"}});
    // Scale "1,1" has only two parts, so reading index 2 throws, and the load stops there. Nothing
    // applied before it is undone.
    EXPECT_EQ(LoadFailure(item, list), "List index out of bounds (2)");
    // ItemType 2, ItemRepeat 4, Direction and Position were applied before the failing row and
    // stay.
    EXPECT_EQ(item.ItemType, itTextFile);
    EXPECT_EQ(item.ItemRepeat, 4);
    EXPECT_EQ(RowValue(item, "Direction"), "1,0,0");
    EXPECT_EQ(RowValue(item, "Position"), "1,2,3");
    // Scale keeps its default, and MaterialColor and TexturePictureFileName, which come after it,
    // are never read.
    EXPECT_EQ(RowValue(item, "Scale"), "1,1,1");
    EXPECT_EQ(RowValue(item, "MaterialColor"), "#CCCCCC");
    EXPECT_EQ(item.TexturePictureFileName, "");
}

// The colour case shows how colours are read: "#GG0000" fails as '$GG0000', so the '#' is replaced
// by '$' and the rest is read as a hexadecimal integer. 3.4E38 still fits a single-precision
// float, while 1E39 and -4E38 do not.
TEST_F(ItemBase, BadValuesGiveTheReadingFailures) {
    struct Case {
        const char* Key;
        const char* Value;
        const char* Message;
    } cases[] = {
        {"ItemType", "one", "'one' is not a valid integer value"},
        {"ItemRepeat", "2x", "'2x' is not a valid integer value"},
        {"MaterialColor", "#GG0000", "'$GG0000' is not a valid integer value"},
        {"MaterialAlpha", "half", "'half' is not a valid floating point value"},
        {"Position", "", "(no failure)"},   // empty vector reads as 0,0,0
        // Beyond the single range: refused, since an infinite value would be saved as text that cannot be read.
        {"Scale", "1,1E39,1", "'1E39' is not a valid floating point value"},
        {"MaterialAlpha", "-4E38", "'-4E38' is not a valid floating point value"},
        {"Position", "3.4E38,0,0", "(no failure)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        TTemplateItem item(&Project, itStaticText, "T");
        EXPECT_EQ(LoadFailure(item, Rows("T", {{c.Key, c.Value}})), c.Message);
    }
}

TEST_F(ItemBase, TexturePictureFileNameIsOnlyStored) {
    TTemplateItem item(&Project, itStaticText, "T");
    // The path is only stored and written back, and the file is not opened. A picture that does
    // not exist causes an error only later, in SetNewObject.
    item.LoadParameters(Rows("T", {{"TexturePictureFileName", "/no/such/picture.bmp"}}));
    EXPECT_EQ(item.TexturePictureFileName, "/no/such/picture.bmp");
    EXPECT_EQ(RowValue(item, "TexturePictureFileName"), "/no/such/picture.bmp");
}

// SetNewObject copies direction, scale, blending mode and diffuse colour from the item's scene
// object, but not its position. Colour channels pass through 8 bits: 0.5 × 255 = 127.5 becomes
// 128, and 0.25 × 255 = 63.75 becomes 64, while alpha is copied unrounded. No texture file name
// means no image.
TEST_F(ItemBase, SetNewObjectCopiesTheLook) {
    TTemplateItem item(&Project, itStaticText, "T");
    TGLSceneObject& source = *item.SceneObject;
    source.Direction().SetPoint(1, 0, 0);
    source.Scale().SetPoint(2, 3, 4);
    source.Position().SetPoint(9, 9, 9);
    source.Material().SetBlendingMode(bmTransparency);
    source.Material().FrontProperties().Diffuse.SetColor(0.5f, 0.25f, 1.0f, 0.3f);

    TGLSpaceText target;
    target.Position().SetPoint(1, 1, 1);
    item.SetNewObject(&target);
    EXPECT_EQ(target.Direction().AsAffineVector(), glm::vec3(1, 0, 0));
    EXPECT_EQ(target.Scale().AsAffineVector(), glm::vec3(2, 3, 4));
    EXPECT_EQ(target.Position().AsAffineVector(), glm::vec3(1, 1, 1));   // stays as created
    EXPECT_EQ(target.Material().BlendingMode(), bmTransparency);
    const TGLColor& diffuse = target.Material().FrontProperties().Diffuse;
    EXPECT_FLOAT_EQ(diffuse.Red(), 128 / 255.0f);   // 8 bits a channel
    EXPECT_FLOAT_EQ(diffuse.Green(), 64 / 255.0f);
    EXPECT_FLOAT_EQ(diffuse.Blue(), 1.0f);
    EXPECT_FLOAT_EQ(diffuse.Alpha(), 0.3f);   // exactly
    EXPECT_TRUE(target.Material().Texture().Image().IsEmpty());
}

TEST_F(ItemBase, SetNewObjectFailures) {
    TTemplateItem item(&Project, itStaticText, "T");
    try {
        item.SetNewObject(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "The GLScene object is not created for T3DBaseProjectItem.SetNewObject");
    }

    // A name inside a fresh temporary folder cannot exist. Loading that texture throws, but only
    // after scale and the other earlier steps have already reached the target.
    TempDir dir;
    item.TexturePictureFileName = dir.File("missing.bmp");
    item.SceneObject->Scale().SetPoint(5, 5, 5);
    TGLSpaceText target;
    EXPECT_THROW(item.SetNewObject(&target), Exception);
    EXPECT_EQ(target.Scale().AsAffineVector(), glm::vec3(5, 5, 5));   // earlier steps stay applied
}

// Traced: after the adds the list is [a,b,c]; Exchange gives [c,b,a]; Remove(b) gives back its
// index 1 and leaves [c,a]; a second Remove finds nothing and gives -1. GetItem and Exchange check
// both ends of the range and throw "List index out of bounds (n)". Delete(0) shifts a down to
// index 0.
TEST(BaseProjectItems, ListOperations) {
    TLoggingItem a(nullptr, itSleep, "A"), b(nullptr, itSleep, "B"), c(nullptr, itSleep, "C");
    TBaseProjectItems list;
    try {
        list.GetItem(0);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (0)");
    }
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(list.Add(&c), 2);
    list.Exchange(0, 2);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(list[2], &a);
    EXPECT_EQ(list.IndexOf(&b), 1);
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.GetItem(-1), Exception);
    EXPECT_THROW(list.GetItem(2), Exception);
    EXPECT_THROW(list.Exchange(0, 5), Exception);
    list.Delete(0);
    EXPECT_EQ(list[0], &a);
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

// Over 1000 reads the clock never goes back. A replacement source is called on every read, so
// changing fake shows at once. Passing an empty function restores the real clock, which is checked
// against the last real reading.
TEST(MillisecondClock, IsMonotonicAndReplaceable) {
    std::int64_t last = MillisecondClock();
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = MillisecondClock();
        ASSERT_GE(now, last);
        last = now;
    }
    std::int64_t fake = 42;
    SetMillisecondSource([&] { return fake; });
    EXPECT_EQ(MillisecondClock(), 42);
    fake = 1042;
    EXPECT_EQ(MillisecondClock(), 1042);
    SetMillisecondSource({});
    EXPECT_GE(MillisecondClock(), last);
}

}   // namespace
