#pragma once
// What every item of a project shares: its name (also its section in the project file), its kind,
// its repeat count, its started flag and its project; the five operations through which the project,
// the player and the studio drive any item; and the ordered list of items.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "params/ItemParameters.h"
#include "scene/SceneObject.h"

namespace ovalon {

class TItemHost;
class TProcessRepeater;

// Item kind numbers as the project file stores them ("ItemType").
enum TProjectItemType : std::uint8_t {
    itFeed = 0,
    itStaticText = 1,
    itTextFile = 2,
    itFreeForm = 3,
    itSleep = 4,
    itPicture = 5
};
// "Feed", "Static text", "Text file", "Free form", "Sleep", "Picture", indexed by TProjectItemType.
extern const std::array<const char*, 6> ProjectItemTypeNames;

// What one step of an item reports to the player.
enum TStepResult : std::uint8_t {
    srRunning = 0,   // goes on; the next item must not start yet
    srReadyForNext = 1,   // goes on; the next item may start now
    srFinished = 2   // nothing more to show; leaves the player's active list
};

class TBaseProjectItem {
public:
    // No argument is checked. ItemRepeat starts at 1, Started off, no repeater.
    TBaseProjectItem(TItemHost* project, TProjectItemType itemType, const std::string& name);
    virtual ~TBaseProjectItem();
    TBaseProjectItem(const TBaseProjectItem&) = delete;
    TBaseProjectItem& operator=(const TBaseProjectItem&) = delete;

    // Applies the item's rows (section Name) of the list: "ItemType", "ItemRepeat". A missing key keeps
    // its value; the first value that cannot be read throws, leaving the rows before it applied.
    virtual void LoadParameters(const TItemParameters& parameters);
    // Appends the item's rows ("ItemType", "ItemRepeat"), section Name, owner Project.
    virtual void GetParameters(TItemParameters& list);
    // One step of play; start is set on the step at which the player begins a new pass of the item.
    // Every kind calls Start first while Started is off.
    virtual TStepResult Step(bool start) = 0;
    // Prepares the item for play and sets Started.
    virtual void Start() = 0;
    // Drops everything the item shows or holds for play and clears Started.
    virtual void Stop() = 0;

    std::string Name;
    TProjectItemType ItemType;
    std::int32_t ItemRepeat = 1;   // never below 1 after loading
    bool Started = false;
    // The repeater of the text kinds, made by the kinds that use one (none otherwise).
    std::unique_ptr<TProcessRepeater> Repeater;
    TItemHost* Project = nullptr;   // the project; not owned
};

// The base of the kinds that show one scene object (the three text kinds and the picture).
class T3DBaseProjectItem : public TBaseProjectItem {
public:
    using TBaseProjectItem::TBaseProjectItem;

    // The base rows, then (when SceneObject exists) "Direction", "Position", "Scale", "MaterialColor",
    // "MaterialAlpha", "TexturePictureFileName".
    void LoadParameters(const TItemParameters& parameters) override;
    void GetParameters(TItemParameters& list) override;

    // Gives a new object the look of SceneObject: direction, scale, blending mode, diffuse colour
    // (8 bits a channel) and alpha, and the texture picture when TexturePictureFileName is set.
    // Throws "The GLScene object is not created for T3DBaseProjectItem.SetNewObject" for no object,
    // and the picture loader's failure for a texture that cannot be read (earlier steps stay applied).
    void SetNewObject(TGLSceneObject* newObject);

    // The object whose rows this class reads and writes: the text kinds' template (owned by the
    // kind, never in the scene) or the picture's plane (owned by the project's items cube).
    // None until the kind's constructor creates it.
    TGLSceneObject* SceneObject = nullptr;
    // Only stored on loading; the picture is read when a new object is set up or a picture starts.
    std::string TexturePictureFileName;
};

// An ordered list of items that it only refers to: the player's active list.
class TBaseProjectItems {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Throws "List index out of bounds (%d)" outside 0..Count-1.
    TBaseProjectItem* GetItem(int index) const;
    TBaseProjectItem* operator[](int index) const { return GetItem(index); }

    int Add(TBaseProjectItem* item);   // returns the new index
    int IndexOf(const TBaseProjectItem* item) const;   // -1 when absent
    int Remove(const TBaseProjectItem* item);   // removes the first occurrence; its former index or -1
    void Delete(int index);   // throws outside the list
    void Exchange(int a, int b);   // throws outside the list
    void Clear() { FItems.clear(); }

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TBaseProjectItem*> FItems;
};

// The project's items in play order. The list owns them: it frees what it holds, and taking an item out
// hands it to the caller.
class TProjectItems {
public:
    TProjectItems() = default;
    TProjectItems(const TProjectItems&) = delete;
    TProjectItems& operator=(const TProjectItems&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Throws "List index out of bounds (%d)" outside 0..Count-1.
    TBaseProjectItem* GetItem(int index) const;
    TBaseProjectItem* operator[](int index) const { return GetItem(index); }
    int IndexOf(const TBaseProjectItem* item) const;   // -1 when absent

    int Add(std::unique_ptr<TBaseProjectItem> item);   // returns the new index
    // Takes the item at index out of the list; throws outside the list.
    [[nodiscard]] std::unique_ptr<TBaseProjectItem> Extract(int index);
    void Exchange(int a, int b);   // throws outside the list
    // Frees every item, in list order.
    void Clear();

    class Iterator {
    public:
        using Base = std::vector<std::unique_ptr<TBaseProjectItem>>::const_iterator;
        explicit Iterator(Base at) : At(at) {}
        TBaseProjectItem* operator*() const { return At->get(); }
        Iterator& operator++() {
            ++At;
            return *this;
        }
        bool operator==(const Iterator& other) const { return At == other.At; }

    private:
        Base At;
    };
    Iterator begin() const { return Iterator(FItems.begin()); }
    Iterator end() const { return Iterator(FItems.end()); }

private:
    std::vector<std::unique_ptr<TBaseProjectItem>> FItems;
};

}   // namespace ovalon
