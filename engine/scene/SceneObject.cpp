/*
 * Keeps the scene tree consistent. Adopting, taking out, moving and freeing objects keep parent
 * links, scene pointers and cached matrices in step and tell the scene's listeners. Placement
 * edits arrive through the coordinates' change handlers, which normalise direction and up, mark
 * matrices dirty and ask for a redraw. Matrices are rebuilt lazily when read, each absolute one
 * from its parent's.
 */
#include "scene/SceneObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include "scene/Camera.h"
#include "scene/Scene.h"
#include "values/Exception.h"

namespace ovalon {

namespace {
// Ids start at 1 and are not reused within the process.
std::atomic<std::uint64_t> NextObjectId{1};

glm::vec3 Vec3(const TCoordinates& c) {
    return {c.X, c.Y, c.Z};
}

bool Finite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Up made perpendicular to a unit direction: right = dir x up (falling back to Z x up, then
// X x up when nearly parallel), up = right x dir.
glm::vec3 PerpendicularUp(const glm::vec3& dir, const glm::vec3& up) {
    // Trace: with dir (0,0,1) and up (0,0,1), dir x up and Z x up are zero, X x up gives right
    // (0,-1,0), and right x dir gives up (-1,0,0).
    constexpr float eps = 1e-6f;
    glm::vec3 right = glm::cross(dir, up);
    if (glm::length(right) < eps) right = glm::cross(glm::vec3(0, 0, 1), up);
    if (glm::length(right) < eps) right = glm::cross(glm::vec3(1, 0, 0), up);
    if (glm::length(right) < eps) right = glm::cross(dir, glm::vec3(0, 1, 0));   // up was zero
    if (glm::length(right) < eps) right = glm::cross(dir, glm::vec3(0, 0, 1));
    return glm::normalize(glm::cross(right, dir));
}
}   // namespace

TGLBaseSceneObject::TGLBaseSceneObject() : FId(NextObjectId++) {
    // Position and scale need no checks; direction and up get the previous value so that a
    // rejected edit can be undone.
    auto transformation = [this](const TCoordinates&) { TransformationChanged(); };
    FPosition.SetChangeHandler(transformation);
    FScale.SetChangeHandler(transformation);
    FDirection.SetChangeHandler([this](const TCoordinates& previous) { DirectionChanged(previous); });
    FUp.SetChangeHandler([this](const TCoordinates& previous) { UpChanged(previous); });
}

void TSceneObjectDeleter::operator()(TGLBaseSceneObject* object) const {
    // An object with a parent reaching here would be freed twice (its parent owns it): stop at once.
    if (object && object->FParent) std::terminate();
    delete object;
}

TGLBaseSceneObject::~TGLBaseSceneObject() {
    // The scene hears of this object before its children, so listeners see a parent before its
    // subtree.
    if (FScene) FScene->ObjectDestroying(this);
    DeleteChildren();
    // Cameras aiming at this object lose their target instead of keeping a freed pointer.
    for (TGLCamera* camera : FTargetedBy) camera->FTarget = nullptr;
    FTargetedBy.clear();
}

TGLBaseSceneObject* TGLBaseSceneObject::Child(int index) const {
    // For example, Child(3) with three children throws before the vector is indexed.
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return FChildren[static_cast<std::size_t>(index)].get();
}

int TGLBaseSceneObject::IndexOfChild(const TGLBaseSceneObject* child) const {
    for (std::size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == child) return static_cast<int>(i);
    return -1;
}

const char* TGLBaseSceneObject::RefusalToAdopt(const TGLBaseSceneObject* child) const {
    // Walks from this object up to the root; adopting the object itself or an ancestor would make
    // a cycle.
    for (const TGLBaseSceneObject* p = this; p; p = p->FParent)
        if (p == child) return "Cannot add a scene object to its own subtree";
    if (child->FParent) return "Cannot add a scene object that has a parent";
    return nullptr;
}

void TGLBaseSceneObject::ThrowRefusal(const char* refusal) {
    throw Exception(refusal);
}

void TGLBaseSceneObject::Adopt(TSceneObjectPtr<TGLBaseSceneObject> child) {
    TGLBaseSceneObject* raw = child.get();
    FChildren.push_back(std::move(child));
    raw->FParent = this;
    raw->SetSceneRecursive(FScene);
    // The child's absolute matrix now depends on its new parent, so it and its subtree are marked
    // dirty.
    raw->InvalidateAbsolute();
    NotifyChange();
}

void TGLBaseSceneObject::FreeFromParent() {
    // The pointer is destroyed at the end of this function and frees the subtree; ReleaseChild has
    // already cleared the parent, so the deleter's check passes.
    const TSceneObjectPtr<TGLBaseSceneObject> owned = TakeOut();
}

TSceneObjectPtr<TGLBaseSceneObject> TGLBaseSceneObject::TakeOut() {
    if (!FParent) return TSceneObjectPtr<TGLBaseSceneObject>(nullptr, TSceneObjectDeleter());
    TGLBaseSceneObject* parent = FParent;
    TSceneObjectPtr<TGLBaseSceneObject> owned = parent->ReleaseChild(this);
    // Leaving the tree also means leaving the scene: listeners hear ObjectDestroying for each
    // object in the subtree.
    SetSceneRecursive(nullptr);
    InvalidateAbsolute();
    // The parent still has its scene, so the parent asks for the redraw this object no longer can.
    parent->NotifyChange();
    return owned;
}

void TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* newParent) {
    if (!newParent || newParent == FParent || !FParent) return;
    // Walking up from newParent and meeting this object means newParent lies inside this object's
    // own subtree.
    for (const TGLBaseSceneObject* p = newParent; p; p = p->FParent)
        if (p == this) return;   // this object or one of its descendants
    TGLBaseSceneObject* oldParent = FParent;
    TSceneObjectPtr<TGLBaseSceneObject> owned = oldParent->ReleaseChild(this);
    // The old parent's scene is told here and the new one at the end, so a move between two scenes
    // redraws both.
    oldParent->NotifyChange();
    FParent = newParent;
    newParent->FChildren.push_back(std::move(owned));
    SetSceneRecursive(newParent->FScene);
    InvalidateAbsolute();
    NotifyChange();
}

TSceneObjectPtr<TGLBaseSceneObject> TGLBaseSceneObject::ReleaseChild(TGLBaseSceneObject* child) {
    // child must be in FChildren; both callers pass an object whose parent is this one.
    const auto it =
        std::find_if(FChildren.begin(), FChildren.end(), [child](const auto& p) { return p.get() == child; });
    TSceneObjectPtr<TGLBaseSceneObject> owned = std::move(*it);
    FChildren.erase(it);
    child->FParent = nullptr;
    return owned;
}

void TGLBaseSceneObject::DeleteChildren() {
    if (FChildren.empty()) return;
    std::vector<TSceneObjectPtr<TGLBaseSceneObject>> children;
    // FChildren is empty before any child is destroyed, and each parent link is cleared so the
    // deleter accepts every child that clear() frees.
    children.swap(FChildren);
    for (auto& child : children) child->FParent = nullptr;
    children.clear();
    NotifyChange();
}

void TGLBaseSceneObject::SetSceneRecursive(TGLScene* scene) {
    // Only an object that had a scene and now gets a different one reports; a move within one
    // scene sends nothing.
    if (FScene != scene && FScene) FScene->ObjectDestroying(this);
    FScene = scene;
    for (auto& child : FChildren) child->SetSceneRecursive(scene);
}

void TGLBaseSceneObject::SetVisible(bool value) {
    if (FVisible == value) return;
    FVisible = value;
    NotifyChange();
}

void TGLBaseSceneObject::NotifyChange() {
    if (FScene) FScene->NotifyChange();
}

void TGLBaseSceneObject::StructureChanged() {
    // Placement edits go through TransformationChanged instead and leave this number alone.
    ++FStructureVersion;
    NotifyChange();
}

void TGLBaseSceneObject::TransformationChanged() {
    // Only this object's local matrix depends on its own placement, but the absolute matrices of
    // its whole subtree do.
    FLocalDirty = true;
    InvalidateAbsolute();
    NotifyChange();
}

void TGLBaseSceneObject::InvalidateAbsolute() {
    // A dirty object's descendants are all dirty already: they are recomputed only through it.
    if (FAbsoluteDirty) return;
    FAbsoluteDirty = true;
    for (auto& child : FChildren) child->InvalidateAbsolute();
}

void TGLBaseSceneObject::DirectionChanged(const TCoordinates& previous) {
    glm::vec3 dir = Vec3(FDirection.AsVector());
    float length = glm::length(dir);
    // A NaN or infinite length also fails. For example, (0,0,2) becomes (0,0,1) below, while
    // (0,0,0) is undone.
    if (!(length > 0) || !std::isfinite(length)) {
        FDirection.SetDirect(previous);   // a zero vector leaves the direction as it was
        return;
    }
    dir /= length;
    // SetDirect writes without calling the handler, so this method does not call itself again.
    FDirection.SetDirect(dir);
    // Up follows the new direction: direction (1,0,0) with up (1,1,0) gives up (0,1,0).
    FUp.SetDirect(PerpendicularUp(dir, Vec3(FUp.AsVector())));
    TransformationChanged();
}

void TGLBaseSceneObject::UpChanged(const TCoordinates& previous) {
    glm::vec3 up = Vec3(FUp.AsVector());
    glm::vec3 dir = Vec3(FDirection.AsVector());
    // Removes the part of up that lies along the unit direction. With direction (0,0,1), up
    // (0,1,1) leaves (0,1,0), while up (0,0,5) leaves zero and is undone.
    glm::vec3 ortho = up - dir * glm::dot(up, dir);
    float length = glm::length(ortho);
    if (!(length > 1e-6f) || !std::isfinite(length)) {
        FUp.SetDirect(previous);   // zero, or along the direction: no up can be made of it
        return;
    }
    FUp.SetDirect(ortho / length);
    TransformationChanged();
}

const glm::mat4& TGLBaseSceneObject::LocalMatrix() const {
    // With the default up (0,1,0) and direction (0,0,1), right is (1,0,0); a scale of (2,1,1) then
    // makes the first column (2,0,0,0).
    if (FLocalDirty) {
        glm::vec3 dir = Vec3(FDirection.AsVector());
        glm::vec3 up = Vec3(FUp.AsVector());
        glm::vec3 right = glm::cross(up, dir);
        glm::vec3 s = Vec3(FScale.AsVector());
        glm::mat4 m(1.0f);
        m[0] = glm::vec4(right * s.x, 0);
        m[1] = glm::vec4(up * s.y, 0);
        m[2] = glm::vec4(dir * s.z, 0);
        m[3] = glm::vec4(Vec3(FPosition.AsVector()), 1);
        FLocalMatrix = m;
        FLocalDirty = false;
    }
    return FLocalMatrix;
}

const glm::mat4& TGLBaseSceneObject::AbsoluteMatrix() const {
    if (FAbsoluteDirty) {
        // Recurses up through the ancestors, each reusing its cache when clean. The parent's
        // matrix multiplies on the left, so local points pass through this object first.
        FAbsoluteMatrix = FParent ? FParent->AbsoluteMatrix() * LocalMatrix() : LocalMatrix();
        FAbsoluteDirty = false;
    }
    return FAbsoluteMatrix;
}

glm::vec3 TGLBaseSceneObject::AbsolutePosition() const {
    return glm::vec3(AbsoluteMatrix()[3]);
}

glm::vec3 TGLBaseSceneObject::AbsoluteDirection() const {
    // The column carries the z scale, so it is divided by its length; a z scale of 0 gives a zero
    // column and the +Z fallback.
    glm::vec3 d = glm::vec3(AbsoluteMatrix()[2]);
    float l = glm::length(d);
    return l > 0 ? d / l : glm::vec3(0, 0, 1);
}

glm::vec3 TGLBaseSceneObject::AbsoluteUp() const {
    glm::vec3 u = glm::vec3(AbsoluteMatrix()[1]);
    float l = glm::length(u);
    return l > 0 ? u / l : glm::vec3(0, 1, 0);
}

void TGLBaseSceneObject::SetAbsolutePosition(const glm::vec3& p) {
    glm::vec3 local = p;
    // Maps the world point into the parent's space. With the parent at (10,0,0), unrotated and
    // unscaled, p (12,0,0) becomes (2,0,0).
    if (FParent) local = glm::vec3(glm::inverse(FParent->AbsoluteMatrix()) * glm::vec4(p, 1));
    // Goes through the handler, so the matrices are marked dirty; w keeps its value.
    FPosition.SetPoint(local);
}

glm::vec3 TGLBaseSceneObject::AxisAlignedDimensionsUnscaled() const {
    return {0.5f, 0.5f, 0.5f};
}

void TGLBaseSceneObject::RotateAbsolute(const glm::vec3& axis, float angleDegrees) {
    float length = glm::length(axis);
    // A zero, infinite or NaN axis, or a non-finite angle, changes nothing.
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(angleDegrees)) return;
    // Clockwise seen from the axis tip: the right-handed rotation by the negated angle.
    glm::mat3 rotation = glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(-angleDegrees), axis / length));
    // Only the parent's 3x3 part is used, since translation plays no part in turning a direction.
    glm::mat3 parent = FParent ? glm::mat3(FParent->AbsoluteMatrix()) : glm::mat3(1.0f);
    glm::mat3 toParent = glm::inverse(parent);
    glm::vec3 dir = toParent * (rotation * (parent * Vec3(FDirection.AsVector())));
    glm::vec3 up = toParent * (rotation * (parent * Vec3(FUp.AsVector())));
    // A result that is not finite, such as from a parent whose 3x3 part has no inverse, leaves the
    // object as it was.
    if (!Finite(dir) || !Finite(up) || glm::length(dir) == 0) return;
    dir = glm::normalize(dir);
    FDirection.SetDirect(dir);
    // Up is made perpendicular to the turned direction again, since the round trip through the
    // parent's matrix need not keep the two at right angles.
    FUp.SetDirect(PerpendicularUp(dir, up));
    TransformationChanged();
}

TGLSceneObject::TGLSceneObject() {
    // Any material change, whether colour, blending or texture, counts as a change of look and
    // bumps StructureVersion.
    FMaterial.SetChangeHandler([this] { StructureChanged(); });
}

void TGLSceneObject::SetBackdrop(bool value) {
    if (FBackdrop == value) return;
    FBackdrop = value;
    // A plain redraw: StructureVersion keeps its value.
    NotifyChange();
}

// --- shapes ---

void TGLDummyCube::SetCubeSize(float value) {
    // Here and in the shape setters below, an equal value returns early and bumps no version.
    if (FCubeSize == value) return;
    FCubeSize = value;
    StructureChanged();
}
void TGLDummyCube::SetVisibleAtRunTime(bool value) {
    if (FVisibleAtRunTime == value) return;
    FVisibleAtRunTime = value;
    StructureChanged();
}
void TGLDummyCube::SetShowAxes(bool value) {
    if (FShowAxes == value) return;
    FShowAxes = value;
    StructureChanged();
}
glm::vec3 TGLDummyCube::AxisAlignedDimensionsUnscaled() const {
    // The default CubeSize of 1 gives 0.5 on every axis.
    return glm::vec3(FCubeSize * 0.5f);
}

void TGLPlane::SetWidth(float value) {
    if (FWidth == value) return;
    FWidth = value;
    StructureChanged();
}
void TGLPlane::SetHeight(float value) {
    if (FHeight == value) return;
    FHeight = value;
    StructureChanged();
}
glm::vec3 TGLPlane::AxisAlignedDimensionsUnscaled() const {
    return {FWidth * 0.5f, FHeight * 0.5f, 0};
}

void TGLCube::SetCubeWidth(float value) {
    if (FWidth == value) return;
    FWidth = value;
    StructureChanged();
}
void TGLCube::SetCubeHeight(float value) {
    if (FHeight == value) return;
    FHeight = value;
    StructureChanged();
}
void TGLCube::SetCubeDepth(float value) {
    if (FDepth == value) return;
    FDepth = value;
    StructureChanged();
}
glm::vec3 TGLCube::AxisAlignedDimensionsUnscaled() const {
    return {FWidth * 0.5f, FHeight * 0.5f, FDepth * 0.5f};
}

void TGLArrowLine::SetHeight(float value) {
    if (FHeight == value) return;
    FHeight = value;
    StructureChanged();
}
void TGLArrowLine::SetBottomRadius(float value) {
    if (FBottomRadius == value) return;
    FBottomRadius = value;
    StructureChanged();
}
void TGLArrowLine::SetTopRadius(float value) {
    if (FTopRadius == value) return;
    FTopRadius = value;
    StructureChanged();
}
void TGLArrowLine::SetTopArrowHeadHeight(float value) {
    if (FHeadHeight == value) return;
    FHeadHeight = value;
    StructureChanged();
}
void TGLArrowLine::SetTopArrowHeadRadius(float value) {
    if (FHeadRadius == value) return;
    FHeadRadius = value;
    StructureChanged();
}
void TGLArrowLine::SetSlices(int value) {
    // Values below 3 are raised first, so SetSlices(1) stores 3, and a later SetSlices(2) then
    // matches and changes nothing.
    value = std::max(3, value);
    if (FSlices == value) return;
    FSlices = value;
    StructureChanged();
}
glm::vec3 TGLArrowLine::AxisAlignedDimensionsUnscaled() const {
    // X and Y take the widest of the three radii; Z is half of shaft plus head length, which is
    // 0.75 with the defaults of 1 and 0.5.
    float r = std::max({FBottomRadius, FTopRadius, FHeadRadius});
    return {r, r, FHeight * 0.5f + FHeadHeight * 0.5f};
}

}   // namespace ovalon
