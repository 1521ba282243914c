/*
 * Makes a perspective camera that can follow a target object, orbit around it, and map between
 * viewport pixels and world space. Each setter compares the new value with the old one and calls
 * NotifyChange only when it differs. The target link runs both ways: the camera holds FTarget, and
 * it adds itself to the target's FTargetedBy list. ProjectionMatrix sizes its frustum from
 * NearPlane, and ScreenToRay and WorldToScreen both work through ProjectionMatrix * ViewMatrix.
 */
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace ovalon {

namespace {
constexpr float ScreenDpi = 96.0f;
constexpr float MillimetresPerInch = 25.4f;
constexpr float MinOrbitAngle = 0.025f;   // radians kept between the up vector and the line of sight
}   // namespace

// Removes this camera from the target's FTargetedBy list, so the target is left holding no pointer
// to a destroyed camera.
TGLCamera::~TGLCamera() {
    SetTargetObject(nullptr);
}

// Leaving the old target's list before joining the new one keeps the camera in at most one list,
// and the early return stops it from being added twice.
void TGLCamera::SetTargetObject(TGLBaseSceneObject* target) {
    if (FTarget == target) return;
    if (FTarget) std::erase(FTarget->FTargetedBy, this);
    FTarget = target;
    if (FTarget) FTarget->FTargetedBy.push_back(this);
    NotifyChange();
}

void TGLCamera::SetDepthOfView(float value) {
    if (FDepthOfView == value) return;
    FDepthOfView = value;
    NotifyChange();
}

void TGLCamera::SetFocalLength(float value) {
    if (FFocalLength == value) return;
    FFocalLength = value;
    NotifyChange();
}

void TGLCamera::SetNearPlaneBias(float value) {
    if (FNearPlaneBias == value) return;
    FNearPlaneBias = value;
    NotifyChange();
}

// Worked case: camera at (0,0,10), target at the origin, up (0,1,0). The angle from up is 90°, and
// pitch +10 makes it 100°, which puts the camera below the horizon, towards -Up.
void TGLCamera::MoveAroundTarget(float pitchDegrees, float turnDegrees) {
    glm::vec3 target = FTarget ? FTarget->AbsolutePosition() : glm::vec3(0);
    glm::vec3 offset = AbsolutePosition() - target;
    float distance = glm::length(offset);
    // Leaves the position unchanged when the camera sits on the target or when any input is NaN or
    // infinite.
    if (!(distance > 0) || !std::isfinite(distance) || !std::isfinite(pitchDegrees) ||
        !std::isfinite(turnDegrees))
        return;
    glm::vec3 n = offset / distance;
    glm::vec3 u = AbsoluteUp();

    // Turning u about u × n by a positive angle moves it towards n, so angle is measured from up
    // on the camera's side.
    glm::vec3 axis = glm::cross(u, n);
    if (glm::length(axis) < 1e-6f) {
        // Looking straight along the up vector: any axis across it will do.
        axis = glm::cross(u, glm::vec3(1, 0, 0));
        if (glm::length(axis) < 1e-6f) axis = glm::cross(u, glm::vec3(0, 0, 1));
    }
    axis = glm::normalize(axis);
    float angle = std::acos(std::clamp(glm::dot(u, n), -1.0f, 1.0f)) + glm::radians(pitchDegrees);
    // Stops the camera 0.025 rad short of both poles, so pitch cannot carry it over the up axis.
    angle = std::clamp(angle, MinOrbitAngle, glm::pi<float>() - MinOrbitAngle);
    glm::vec3 pitched = glm::mat3(glm::rotate(glm::mat4(1.0f), angle, axis)) * u;
    glm::vec3 turned = glm::mat3(glm::rotate(glm::mat4(1.0f), glm::radians(turnDegrees), u)) * pitched;
    // Normalizing removes rounding drift, so the orbit radius stays at distance.
    SetAbsolutePosition(target + glm::normalize(turned) * distance);
}

float TGLCamera::NearPlane(int width, int height) const {
    // Example: focal 50 at 800x600 gives 2*50*96/(25.4*800) ≈ 0.472, then scaled by the bias.
    float m = static_cast<float>(std::max({width, height, 1}));
    return 2.0f * FFocalLength * ScreenDpi / (MillimetresPerInch * m) * FNearPlaneBias;
}

glm::mat4 TGLCamera::ProjectionMatrix(int width, int height) const {
    width = std::max(width, 1);
    height = std::max(height, 1);
    float m = static_cast<float>(std::max(width, height));
    // The longer side spans -0.5..0.5 on the near plane; 800x600 gives halfW 0.5 and halfH 0.375.
    float halfW = static_cast<float>(width) / (2.0f * m);
    float halfH = static_cast<float>(height) / (2.0f * m);
    float zNear = NearPlane(width, height);
    return glm::frustum(-halfW, halfW, -halfH, halfH, zNear, zNear + FDepthOfView);
}

glm::mat4 TGLCamera::ViewMatrix() const {
    glm::vec3 eye = AbsolutePosition();
    // Falls back to -Z when the target coincides with the eye.
    glm::vec3 forward = FTarget ? FTarget->AbsolutePosition() - eye : AbsoluteDirection();
    if (glm::length(forward) < 1e-12f) forward = glm::vec3(0, 0, -1);
    forward = glm::normalize(forward);
    glm::vec3 up = AbsoluteUp();
    // lookAt needs an up that is not parallel to forward; this tries +Y and then +Z.
    if (glm::length(glm::cross(forward, up)) < 1e-6f) {
        up = glm::vec3(0, 1, 0);
        if (glm::length(glm::cross(forward, up)) < 1e-6f) up = glm::vec3(0, 0, 1);
    }
    return glm::lookAt(eye, eye + forward, up);
}

TGLRay TGLCamera::ScreenToRay(float x, float y, int width, int height) const {
    width = std::max(width, 1);
    height = std::max(height, 1);
    glm::mat4 inverse = glm::inverse(ProjectionMatrix(width, height) * ViewMatrix());
    float nx = 2.0f * x / static_cast<float>(width) - 1.0f;
    float ny = 2.0f * y / static_cast<float>(height) - 1.0f;
    // In OpenGL NDC, z = -1 and z = 1 are the near and far planes, so a and b lie on them.
    glm::vec4 nearPoint = inverse * glm::vec4(nx, ny, -1, 1);
    glm::vec4 farPoint = inverse * glm::vec4(nx, ny, 1, 1);
    glm::vec3 a = glm::vec3(nearPoint) / nearPoint.w;
    glm::vec3 b = glm::vec3(farPoint) / farPoint.w;
    TGLRay ray;
    ray.Origin = a;
    ray.Direction = glm::normalize(b - a);
    return ray;
}

bool TGLCamera::WorldToScreen(const glm::vec3& p, int width, int height, glm::vec3& screen) const {
    width = std::max(width, 1);
    height = std::max(height, 1);
    glm::vec4 clip = ProjectionMatrix(width, height) * ViewMatrix() * glm::vec4(p, 1);
    // A w of zero or less means the point is on or behind the eye plane; points off the sides of
    // the viewport still return true.
    if (!(clip.w > 0)) return false;
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    screen = {(ndc.x + 1) * 0.5f * static_cast<float>(width), (ndc.y + 1) * 0.5f * static_cast<float>(height),
              (ndc.z + 1) * 0.5f};
    return true;
}

bool IntersectRayPlane(const TGLRay& ray, const glm::vec3& planePoint, const glm::vec3& planeNormal,
                       glm::vec3& hit) {
    float denominator = glm::dot(planeNormal, ray.Direction);
    if (std::fabs(denominator) < 1e-9f) return false;
    // t may be negative, so a hit behind the ray origin is still reported.
    float t = glm::dot(planePoint - ray.Origin, planeNormal) / denominator;
    if (!std::isfinite(t)) return false;
    hit = ray.Origin + ray.Direction * t;
    return true;
}

}   // namespace ovalon
