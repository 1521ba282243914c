#pragma once
// The scene tree: every object is owned by its parent (or, at the top, by one TSceneObjectPtr) and
// carries position, direction, up and scale. Matrices map an object's local points to its parent's
// (LocalMatrix) or to the world (AbsoluteMatrix) as M * vec4(p, 1): rotation columns X = Up x Direction,
// Y = Up, Z = Direction, each times its scale, and the position as translation.
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "scene/Coordinates.h"
#include "scene/Material.h"

namespace ovalon {

class TGLScene;
class TGLBaseSceneObject;

// Frees a scene object that has no parent. An object has one owner: its parent, or, without a parent, the
// TSceneObjectPtr that TGLBaseSceneObject::Create or TakeOut gave out. Objects are made and freed only
// through these (a new or delete of a scene object does not compile), and only the scene graph makes
// this deleter, so no other pointer can claim an object that a parent owns.
class TSceneObjectDeleter {
public:
    TSceneObjectDeleter(const TSceneObjectDeleter&) = default;
    void operator()(TGLBaseSceneObject* object) const;

private:
    friend class TGLBaseSceneObject;
    TSceneObjectDeleter() = default;
};

template <class T>
using TSceneObjectPtr = std::unique_ptr<T, TSceneObjectDeleter>;

class TGLBaseSceneObject {
public:
    TGLBaseSceneObject();
    virtual ~TGLBaseSceneObject();   // frees the children
    TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
    TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

    // A new object of type T without a parent, owned by the caller.
    template <class T, class... Args>
    static TSceneObjectPtr<T> Create(Args&&... args) {
        static_assert(std::is_base_of_v<TGLBaseSceneObject, T>);
        return TSceneObjectPtr<T>(new T(std::forward<Args>(args)...), TSceneObjectDeleter());
    }

    // --- tree ---
    TGLBaseSceneObject* Parent() const { return FParent; }
    TGLScene* Scene() const { return FScene; }
    int Count() const { return static_cast<int>(FChildren.size()); }
    TGLBaseSceneObject* Child(int index) const;   // "List index out of bounds (%d)" outside 0..Count-1
    int IndexOfChild(const TGLBaseSceneObject* child) const;   // -1 when not a child

    // Creates a child of type T, owned by this object.
    template <class T, class... Args>
    T* AddNewChild(Args&&... args) {
        TSceneObjectPtr<T> child = Create<T>(std::forward<Args>(args)...);
        T* raw = child.get();
        AddChild(std::move(child));
        return raw;
    }
    // Takes ownership of an object without a parent (an object that has one changes parents with MoveTo).
    // Throws "Cannot add a scene object to its own subtree" for this object or one of its ancestors and
    // "Cannot add a scene object that has a parent" for an owned one; either stays where it is: an object
    // without a parent stays with the caller's pointer, and a pointer to an object that a parent owns (a
    // second claim on it) is emptied, its parent keeping the object.
    template <class T>
    T* AddChild(TSceneObjectPtr<T>&& child) {
        static_assert(std::is_base_of_v<TGLBaseSceneObject, T>);
        T* raw = child.get();
        if (!raw) return nullptr;
        if (const char* refusal = RefusalToAdopt(raw)) {
            if (raw->Parent()) (void)child.release();
            ThrowRefusal(refusal);
        }
        Adopt(std::move(child));
        return raw;
    }
    // Leaves the parent and hands ownership to the caller (an empty pointer for an object without a
    // parent: its owner is the caller already).
    [[nodiscard]] TSceneObjectPtr<TGLBaseSceneObject> TakeOut();
    // Frees the object with its subtree through its parent, which it leaves; the one way to free an object
    // that has a parent (nothing for an object without one, which its owner frees).
    void FreeFromParent();
    // Re-parents the object under newParent (which becomes its owner); a null or same parent, this object
    // or one of its descendants, or an object without a parent (its owner is the caller: give it with
    // AddChild) changes nothing.
    void MoveTo(TGLBaseSceneObject* newParent);
    void DeleteChildren();

    // --- placement ---
    TGLCoordinates& Position() { return FPosition; }
    const TGLCoordinates& Position() const { return FPosition; }
    // Kept unit length: a zero vector is ignored, any other normalised; Up is re-made
    // perpendicular to it.
    TGLCoordinates& Direction() { return FDirection; }
    const TGLCoordinates& Direction() const { return FDirection; }
    TGLCoordinates& Up() { return FUp; }
    const TGLCoordinates& Up() const { return FUp; }
    TGLCoordinates& Scale() { return FScale; }
    const TGLCoordinates& Scale() const { return FScale; }

    // Setters that copy the coordinates (the form the items use).
    void SetPosition(const TGLCoordinates& c) { FPosition.Assign(c); }
    void SetDirection(const TGLCoordinates& c) { FDirection.Assign(c); }
    void SetUp(const TGLCoordinates& c) { FUp.Assign(c); }
    void SetScale(const TGLCoordinates& c) { FScale.Assign(c); }

    bool Visible() const { return FVisible; }
    void SetVisible(bool value);   // an invisible object hides its whole subtree

    // Cached; recomputed after a change of this object or of an ancestor.
    const glm::mat4& LocalMatrix() const;
    const glm::mat4& AbsoluteMatrix() const;
    glm::vec3 AbsolutePosition() const;
    glm::vec3 AbsoluteDirection() const;   // unit length
    glm::vec3 AbsoluteUp() const;   // unit length
    void SetAbsolutePosition(const glm::vec3& p);

    // Half-extents of the object's own shape before its scale; (0.5, 0.5, 0.5) for objects
    // without one.
    virtual glm::vec3 AxisAlignedDimensionsUnscaled() const;
    // Turns the object (direction and up) by angleDegrees about an axis given in world
    // coordinates. Positive angles turn clockwise seen from the axis tip (a left-handed sense):
    // +90 about +Y takes a direction of +Z to -X, so a drag to the right (negative angle about
    // +Y) swings the direction towards +X.
    void RotateAbsolute(const glm::vec3& axis, float angleDegrees);

    // Time-based behaviour; called by TGLScene::Progress for every object.
    virtual void DoProgress(double deltaTime, double newTime) {}

    // A process-wide unique number (keys of renderer caches, which must outlive no object).
    std::uint64_t Id() const { return FId; }
    // Bumped on any change of the object's own look (shape, material, text) but not placement.
    std::uint64_t StructureVersion() const { return FStructureVersion; }

    // Asks the viewers of the scene to redraw.
    void NotifyChange();

protected:
    // A change of shape or material: bumps StructureVersion and asks for a redraw.
    void StructureChanged();

    // Reached only from the graph's own freeing (TSceneObjectDeleter, and for the destructors of the
    // derived classes); so a delete of a scene object elsewhere does not compile.
    static void operator delete(void* memory) { ::operator delete(memory); }
    static void operator delete[](void* memory) { ::operator delete[](memory); }

private:
    // Why the object cannot become a child of this one (nullptr when it can).
    const char* RefusalToAdopt(const TGLBaseSceneObject* child) const;
    [[noreturn]] static void ThrowRefusal(const char* refusal);
    // Makes an object that may be adopted the last child.
    void Adopt(TSceneObjectPtr<TGLBaseSceneObject> child);
    // Takes a child out of the list and gives its ownership back (the child no longer has a parent).
    TSceneObjectPtr<TGLBaseSceneObject> ReleaseChild(TGLBaseSceneObject* child);
    void TransformationChanged();
    void InvalidateAbsolute();
    void SetSceneRecursive(TGLScene* scene);
    void DirectionChanged(const TCoordinates& previous);
    void UpChanged(const TCoordinates& previous);
    friend class TGLScene;
    friend class TSceneObjectDeleter;

    TGLBaseSceneObject* FParent = nullptr;
    TGLScene* FScene = nullptr;
    std::vector<TSceneObjectPtr<TGLBaseSceneObject>> FChildren;
    TGLCoordinates FPosition{0, 0, 0, 1};
    TGLCoordinates FDirection{0, 0, 1, 0};
    TGLCoordinates FUp{0, 1, 0, 0};
    TGLCoordinates FScale{1, 1, 1, 0};
    bool FVisible = true;
    mutable bool FLocalDirty = true;
    mutable bool FAbsoluteDirty = true;
    mutable glm::mat4 FLocalMatrix{1.0f};
    mutable glm::mat4 FAbsoluteMatrix{1.0f};
    std::uint64_t FId;
    std::uint64_t FStructureVersion = 1;
    std::vector<class TGLCamera*> FTargetedBy;   // cameras whose target this is
    friend class TGLCamera;
};

// An object with a material.
class TGLSceneObject : public TGLBaseSceneObject {
public:
    TGLSceneObject();
    TGLMaterial& Material() { return FMaterial; }
    const TGLMaterial& Material() const { return FMaterial; }

    // A backdrop stands behind whatever shares its depth: it loses every tie of depth with an object
    // that is no backdrop, whichever comes first in the tree, and still hides what stands behind it.
    bool Backdrop() const { return FBackdrop; }
    void SetBackdrop(bool value);

private:
    TGLMaterial FMaterial;
    bool FBackdrop = false;
};

// A grouping node; its wire cube (stippled white, unlit) draws only when VisibleAtRunTime is on,
// its axes (six lines as long as the camera's depth of view) only when ShowAxes is on.
class TGLDummyCube : public TGLBaseSceneObject {
public:
    float CubeSize() const { return FCubeSize; }
    void SetCubeSize(float value);
    bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
    void SetVisibleAtRunTime(bool value);
    bool ShowAxes() const { return FShowAxes; }
    void SetShowAxes(bool value);
    glm::vec3 AxisAlignedDimensionsUnscaled() const override;   // CubeSize / 2 on each axis

private:
    float FCubeSize = 1;
    bool FVisibleAtRunTime = false;
    bool FShowAxes = false;
};

// A quad in the local XY plane at z = 0 facing +Z, texture coordinates 0..1 from (-W/2,-H/2).
class TGLPlane : public TGLSceneObject {
public:
    float Width() const { return FWidth; }
    void SetWidth(float value);
    float Height() const { return FHeight; }
    void SetHeight(float value);
    glm::vec3 AxisAlignedDimensionsUnscaled() const override;   // (W/2, H/2, 0)

private:
    float FWidth = 1;
    float FHeight = 1;
};

// A centred box.
class TGLCube : public TGLSceneObject {
public:
    float CubeWidth() const { return FWidth; }
    float CubeHeight() const { return FHeight; }
    float CubeDepth() const { return FDepth; }
    void SetCubeWidth(float value);
    void SetCubeHeight(float value);
    void SetCubeDepth(float value);
    glm::vec3 AxisAlignedDimensionsUnscaled() const override;

private:
    float FWidth = 1, FHeight = 1, FDepth = 1;
};

// A shaft along local +Z from -Height/2 to +Height/2 with a cone on the +Z end (the cone is
// stacked beyond the shaft's end: its base at +Height/2, its tip at +Height/2 + head height).
class TGLArrowLine : public TGLSceneObject {
public:
    float Height() const { return FHeight; }
    void SetHeight(float value);
    float BottomRadius() const { return FBottomRadius; }   // shaft radius at -Height/2
    void SetBottomRadius(float value);
    float TopRadius() const { return FTopRadius; }   // shaft radius at +Height/2
    void SetTopRadius(float value);
    float TopArrowHeadHeight() const { return FHeadHeight; }
    void SetTopArrowHeadHeight(float value);
    float TopArrowHeadRadius() const { return FHeadRadius; }
    void SetTopArrowHeadRadius(float value);
    int Slices() const { return FSlices; }
    void SetSlices(int value);   // at least 3
    glm::vec3 AxisAlignedDimensionsUnscaled() const override;

private:
    float FHeight = 1;
    float FBottomRadius = 0.1f;
    float FTopRadius = 0.1f;
    float FHeadHeight = 0.5f;
    float FHeadRadius = 0.2f;
    int FSlices = 16;
};

}   // namespace ovalon
