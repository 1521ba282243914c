#pragma once
// A point or spot light; its position is relative to its parent.
#include <cstdint>

#include "scene/SceneObject.h"

namespace ovalon {

enum TLightStyle : std::uint8_t { lsSpot, lsOmni, lsParallel };

class TGLLightSource : public TGLBaseSceneObject {
public:
    TGLLightSource();

    TLightStyle LightStyle() const { return FStyle; }
    void SetLightStyle(TLightStyle style);
    bool Shining() const { return FShining; }
    void SetShining(bool value);

    TGLColor& Ambient() { return FAmbient; }   // black by default
    TGLColor& Diffuse() { return FDiffuse; }   // white by default
    TGLColor& Specular() { return FSpecular; }   // black by default (not used by the renderer)
    const TGLColor& Ambient() const { return FAmbient; }
    const TGLColor& Diffuse() const { return FDiffuse; }
    const TGLColor& Specular() const { return FSpecular; }

    // 180 shines in every direction; below that the cone opens around Direction.
    float SpotCutOff() const { return FSpotCutOff; }
    void SetSpotCutOff(float degrees);
    float SpotExponent() const { return FSpotExponent; }
    void SetSpotExponent(float value);
    float ConstAttenuation() const { return FConstAttenuation; }
    void SetConstAttenuation(float value);
    float LinearAttenuation() const { return FLinearAttenuation; }
    void SetLinearAttenuation(float value);
    float QuadraticAttenuation() const { return FQuadraticAttenuation; }
    void SetQuadraticAttenuation(float value);

private:
    TLightStyle FStyle = lsSpot;
    bool FShining = true;
    TGLColor FAmbient{0, 0, 0, 1};
    TGLColor FDiffuse{1, 1, 1, 1};
    TGLColor FSpecular{0, 0, 0, 1};
    float FSpotCutOff = 180;
    float FSpotExponent = 0;
    float FConstAttenuation = 1;
    float FLinearAttenuation = 0;
    float FQuadraticAttenuation = 0;
};

}   // namespace ovalon
