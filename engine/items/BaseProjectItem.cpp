/*
 * Holds the behaviour shared by all project items: reading and writing their parameter rows,
 * copying a scene object's look onto a new object, and two item lists with bounds-checked access.
 * LoadParameters and GetParameters are layered: the 3D base first runs the base version, then
 * handles its own rows only when SceneObject exists. Every row is keyed by the item's Name as its
 * section and owned by the item's project. TBaseProjectItems only refers to items, while
 * TProjectItems owns them, and both throw the same out-of-bounds error through
 * ThrowListIndexError.
 */
#include "items/BaseProjectItem.h"

#include <cmath>

#include "items/ItemHost.h"
#include "platform/FileLocation.h"
#include "items/ProcessRepeater.h"
#include "values/ValueTexts.h"

namespace ovalon {

// The order must match the TProjectItemType numbers 0 to 5, because the enum value is used as the
// index.
const std::array<const char*, 6> ProjectItemTypeNames = {"Feed",      "Static text", "Text file",
                                                         "Free form", "Sleep",       "Picture"};

namespace {

// The project as the owner of the rows an item appends.
IParameterOwner* RowOwner(TItemHost* project) {
    // Keeps in one place the conversion that every appended row uses as its owner.
    return project;
}

void SetPointFromText(TGLCoordinates& target, const std::string& text) {
    // Only X, Y and Z are taken from the parsed text.
    const TCoordinates value = TextToSingleCoordinates(text);
    target.SetPoint(value.X, value.Y, value.Z);   // w stays: 1 for positions, 0 for vectors
}

}   // namespace

// --- TBaseProjectItem ---

TBaseProjectItem::TBaseProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name)
    : Name(name), ItemType(itemType), Project(project) {}

TBaseProjectItem::~TBaseProjectItem() = default;

void TBaseProjectItem::LoadParameters(const TItemParameters& parameters) {
    if (const TItemParameter* row = parameters.Find(Name, "ItemType"))
        ItemType = static_cast<TProjectItemType>(static_cast<std::uint8_t>(TextToInt(row->Value)));
    if (const TItemParameter* row = parameters.Find(Name, "ItemRepeat")) {
        const std::int32_t repeat = TextToInt(row->Value);
        // Any value below 1 becomes 1: "0" and "-2" give 1, while "5" stays 5.
        ItemRepeat = repeat < 1 ? 1 : repeat;
    }
}

void TBaseProjectItem::GetParameters(TItemParameters& list) {
    IParameterOwner* owner = RowOwner(Project);
    // The kind is written as its number, in the "Hidden" category.
    list.Add(std::make_unique<TItemParameter>(owner, "ItemType", IntToText(ItemType), "Hidden",
                                              "Specify the type of item", ptNumber, Name));
    list.Add(std::make_unique<TItemParameter>(owner, "ItemRepeat", IntToText(ItemRepeat), "General",
                                              "Specify how many times need to perform this item", ptNumber,
                                              Name));
}

// --- T3DBaseProjectItem ---

void T3DBaseProjectItem::LoadParameters(const TItemParameters& parameters) {
    TBaseProjectItem::LoadParameters(parameters);
    // Without a scene object only the base rows are applied, and every 3D row is ignored.
    if (!SceneObject) return;
    if (const TItemParameter* row = parameters.Find(Name, "Direction"))
        SetPointFromText(SceneObject->Direction(), row->Value);
    if (const TItemParameter* row = parameters.Find(Name, "Position"))
        SetPointFromText(SceneObject->Position(), row->Value);
    if (const TItemParameter* row = parameters.Find(Name, "Scale"))
        SetPointFromText(SceneObject->Scale(), row->Value);
    // Both colour rows below change this same diffuse colour. The colour row comes first so that
    // the alpha row is applied after it.
    TGLColor& diffuse = SceneObject->Material().FrontProperties().Diffuse;
    if (const TItemParameter* row = parameters.Find(Name, "MaterialColor"))
        diffuse.SetAsWinColor(TextToColor(row->Value));   // alpha 1; MaterialAlpha below may change it
    if (const TItemParameter* row = parameters.Find(Name, "MaterialAlpha"))
        diffuse.SetAlpha(TextToSingle(row->Value));
    if (const TItemParameter* row = parameters.Find(Name, "TexturePictureFileName"))
        TexturePictureFileName = row->Value;
}

void T3DBaseProjectItem::GetParameters(TItemParameters& list) {
    TBaseProjectItem::GetParameters(list);
    // Mirrors LoadParameters: with no scene object, no 3D rows are written.
    if (!SceneObject) return;
    IParameterOwner* owner = RowOwner(Project);
    // Fills in the owner and the Name section that every 3D row shares.
    auto add = [&](const char* key, std::string value, const char* category, const char* description,
                   TParameterType type) {
        list.Add(std::make_unique<TItemParameter>(owner, key, std::move(value), category, description, type,
                                                  Name));
    };
    const TGLColor& diffuse = SceneObject->Material().FrontProperties().Diffuse;
    add("Direction", CoordinatesToText(SceneObject->Direction().AsVector()), "3D",
        "Specify the direction of the object", ptDirection);
    add("Position", CoordinatesToText(SceneObject->Position().AsVector()), "3D",
        "Specify the position of the object", ptPosition);
    add("Scale", CoordinatesToText(SceneObject->Scale().AsVector()), "3D", "Specify the scale of the object",
        ptSize);
    // The colour is written without alpha, and alpha goes in its own row, matching the two
    // separate steps of LoadParameters.
    add("MaterialColor", ColorToText(diffuse.AsWinColor()), "Material", "", ptColor);
    add("MaterialAlpha", FloatToShortText(diffuse.Alpha()), "Material", "", ptFloat);
    add("TexturePictureFileName", TexturePictureFileName, "Material Texture", "", ptFilePath);
}

void T3DBaseProjectItem::SetNewObject(TGLSceneObject* newObject) {
    // Both checks throw the same message: this one is for a missing target, the next for a missing
    // source.
    if (!newObject) throw Exception("The GLScene object is not created for T3DBaseProjectItem.SetNewObject");
    if (!SceneObject)
        throw Exception("The GLScene object is not created for T3DBaseProjectItem.SetNewObject");
    // Position is not copied, so the new object keeps its own.
    newObject->SetDirection(SceneObject->Direction());
    newObject->SetScale(SceneObject->Scale());
    TGLMaterial& material = newObject->Material();
    const TGLMaterial& source = SceneObject->Material();
    material.SetBlendingMode(source.BlendingMode());
    TGLColor& diffuse = material.FrontProperties().Diffuse;
    // Colour and alpha are set separately, because the Win colour does not carry the alpha.
    diffuse.SetAsWinColor(source.FrontProperties().Diffuse.AsWinColor());
    diffuse.SetAlpha(source.FrontProperties().Diffuse.Alpha());
    // A relative name is resolved against the project's file folder, or against an empty folder
    // when there is no project.
    if (!TexturePictureFileName.empty())
        material.Texture().Image().LoadFromFile(
            ResolveProjectFileName(TexturePictureFileName, Project ? Project->FileFolder() : std::string()));
}

// --- TBaseProjectItems ---

TBaseProjectItem* TBaseProjectItems::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

int TBaseProjectItems::Add(TBaseProjectItem* item) {
    FItems.push_back(item);
    // After push_back the new item is the last one, so with 3 items before the call it returns 3.
    return Count() - 1;
}

int TBaseProjectItems::IndexOf(const TBaseProjectItem* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item) return static_cast<int>(i);
    return -1;
}

int TBaseProjectItems::Remove(const TBaseProjectItem* item) {
    const int index = IndexOf(item);
    // IndexOf finds the first match, so a pointer listed twice loses only its first entry.
    if (index >= 0) FItems.erase(FItems.begin() + index);
    return index;
}

void TBaseProjectItems::Delete(int index) {
    // Called only for its bounds check, so a bad index throws before anything is erased.
    GetItem(index);
    FItems.erase(FItems.begin() + index);
}

void TBaseProjectItems::Exchange(int a, int b) {
    // Both indices are checked before the swap, so a bad index leaves the list unchanged.
    GetItem(a);
    GetItem(b);
    std::swap(FItems[static_cast<std::size_t>(a)], FItems[static_cast<std::size_t>(b)]);
}

// --- TProjectItems ---

TBaseProjectItem* TProjectItems::GetItem(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return FItems[static_cast<std::size_t>(index)].get();
}

int TProjectItems::IndexOf(const TBaseProjectItem* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item) return static_cast<int>(i);
    return -1;
}

int TProjectItems::Add(std::unique_ptr<TBaseProjectItem> item) {
    FItems.push_back(std::move(item));
    return Count() - 1;
}

std::unique_ptr<TBaseProjectItem> TProjectItems::Extract(int index) {
    // Checking first ensures a bad index throws before any element is moved out.
    GetItem(index);
    std::unique_ptr<TBaseProjectItem> item = std::move(FItems[static_cast<std::size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return item;
}

void TProjectItems::Exchange(int a, int b) {
    GetItem(a);
    GetItem(b);
    std::swap(FItems[static_cast<std::size_t>(a)], FItems[static_cast<std::size_t>(b)]);
}

void TProjectItems::Clear() {
    // Resetting each item in turn frees them in list order, since vector::clear alone does not
    // specify the order of destruction.
    for (auto& item : FItems) item.reset();
    FItems.clear();
}

}   // namespace ovalon
