#pragma once
// An observable 3D coordinate value (position, direction, up, scale) owned by a scene object.
#include <functional>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "values/ValueTypes.h"

namespace ovalon {

class TGLCoordinates {
public:
    // Called after every change with the value it had before, so an owner can refuse or
    // adjust a change (see SetDirect) and mark its matrices dirty.
    using TChangeHandler = std::function<void(const TCoordinates& previous)>;

    TGLCoordinates() = default;
    TGLCoordinates(float x, float y, float z, float w = 0) : FValue{x, y, z, w} {}
    explicit TGLCoordinates(const TCoordinates& value) : FValue(value) {}
    // Copies hold the value only, never the owner's handler.
    TGLCoordinates(const TGLCoordinates& other) : FValue(other.FValue) {}
    TGLCoordinates& operator=(const TGLCoordinates& other) {
        SetVector(other.FValue);
        return *this;
    }

    float X() const { return FValue.X; }
    float Y() const { return FValue.Y; }
    float Z() const { return FValue.Z; }
    float W() const { return FValue.W; }
    void SetX(float v);
    void SetY(float v);
    void SetZ(float v);

    // x, y, z change; w keeps its value.
    void SetPoint(float x, float y, float z);
    void SetPoint(const glm::vec3& v) { SetPoint(v.x, v.y, v.z); }
    // All four coordinates change.
    void SetVector(const TCoordinates& value);
    void Assign(const TGLCoordinates& other) { SetVector(other.FValue); }

    const TCoordinates& AsVector() const { return FValue; }
    glm::vec3 AsAffineVector() const { return {FValue.X, FValue.Y, FValue.Z}; }
    glm::vec4 AsVector4() const { return {FValue.X, FValue.Y, FValue.Z, FValue.W}; }

    // Sets the value without calling the change handler (for the owner's own adjustments).
    void SetDirect(const TCoordinates& value) { FValue = value; }
    void SetDirect(const glm::vec3& v) {
        FValue.X = v.x;
        FValue.Y = v.y;
        FValue.Z = v.z;
    }
    void SetChangeHandler(TChangeHandler handler) { FOnChange = std::move(handler); }

private:
    void Changed(const TCoordinates& previous);

    TCoordinates FValue;
    TChangeHandler FOnChange;
};

}   // namespace ovalon
