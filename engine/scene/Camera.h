#pragma once
// A perspective camera. With a target it looks from its absolute position at the target's
// absolute position with its own Up; without one it looks along its absolute Direction.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "scene/SceneObject.h"

namespace ovalon {

struct TGLRay {
    glm::vec3 Origin{0};
    glm::vec3 Direction{0, 0, -1};   // unit length
};

class TGLCamera : public TGLBaseSceneObject {
public:
    ~TGLCamera() override;

    // Not owned; cleared when the target is destroyed.
    TGLBaseSceneObject* TargetObject() const { return FTarget; }
    void SetTargetObject(TGLBaseSceneObject* target);

    float DepthOfView() const { return FDepthOfView; }   // 100
    void SetDepthOfView(float value);
    float FocalLength() const { return FFocalLength; }   // 50
    void SetFocalLength(float value);
    float NearPlaneBias() const { return FNearPlaneBias; }   // 1
    void SetNearPlaneBias(float value);

    // Orbit around the target, in degrees; keeps the distance and moves only the position.
    // Positive pitch moves the camera towards -Up; positive turn, from a camera on +Z, towards +X.
    // Without a target it orbits around the scene origin.
    void MoveAroundTarget(float pitchDegrees, float turnDegrees);

    // Near plane distance for a viewport of width x height pixels (96 DPI):
    // 2 * focal * 96 / (25.4 * max(width, height)) * NearPlaneBias.
    float NearPlane(int width, int height) const;
    float FarPlane(int width, int height) const { return NearPlane(width, height) + FDepthOfView; }
    // OpenGL-style (column-vector) matrices: clip = Projection * View * world.
    glm::mat4 ProjectionMatrix(int width, int height) const;
    glm::mat4 ViewMatrix() const;
    // The line of sight through the viewport point (x, y), y measured upwards from the bottom
    // row (OpenGL window coordinates).
    TGLRay ScreenToRay(float x, float y, int width, int height) const;
    // World point -> viewport point (y upwards) and depth 0..1; false when behind the camera.
    bool WorldToScreen(const glm::vec3& p, int width, int height, glm::vec3& screen) const;

private:
    friend class TGLBaseSceneObject;
    TGLBaseSceneObject* FTarget = nullptr;
    float FDepthOfView = 100;
    float FFocalLength = 50;
    float FNearPlaneBias = 1;
};

// The point where a ray meets the plane through planePoint with normal planeNormal; false when
// the ray runs parallel to the plane.
bool IntersectRayPlane(const TGLRay& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal,
                       glm::vec3& hit);

}   // namespace ovalon
