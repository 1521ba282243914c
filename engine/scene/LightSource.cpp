/*
 * Setters of a light's style, shining state, spot cone and attenuation terms. Each stores its
 * value and asks the scene for a redraw through NotifyChange on every call, even when the value is
 * unchanged.
 */
#include "scene/LightSource.h"

namespace ovalon {

TGLLightSource::TGLLightSource() {
    // One lambda serves all three colours, so any colour edit leads to the same redraw as the
    // setters below.
    auto changed = [this] { NotifyChange(); };
    FAmbient.SetChangeHandler(changed);
    FDiffuse.SetChangeHandler(changed);
    FSpecular.SetChangeHandler(changed);
}

void TGLLightSource::SetLightStyle(TLightStyle style) {
    FStyle = style;
    NotifyChange();
}
void TGLLightSource::SetShining(bool value) {
    FShining = value;
    NotifyChange();
}
void TGLLightSource::SetSpotCutOff(float degrees) {
    FSpotCutOff = degrees;
    NotifyChange();
}
void TGLLightSource::SetSpotExponent(float value) {
    FSpotExponent = value;
    NotifyChange();
}
void TGLLightSource::SetConstAttenuation(float value) {
    FConstAttenuation = value;
    NotifyChange();
}
void TGLLightSource::SetLinearAttenuation(float value) {
    FLinearAttenuation = value;
    NotifyChange();
}
void TGLLightSource::SetQuadraticAttenuation(float value) {
    FQuadraticAttenuation = value;
    NotifyChange();
}

}   // namespace ovalon
