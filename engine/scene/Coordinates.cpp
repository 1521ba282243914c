/*
 * Setters of an observable coordinate: each keeps the old value, writes the new one, then calls
 * Changed, which passes that old value to the owner's handler.
 */
#include "scene/Coordinates.h"

namespace ovalon {

void TGLCoordinates::Changed(const TCoordinates& previous) {
    // Writing an equal value, such as SetX(X()), calls no handler.
    if (FOnChange && !(previous == FValue)) FOnChange(previous);
}

void TGLCoordinates::SetX(float v) {
    TCoordinates p = FValue;
    FValue.X = v;
    Changed(p);
}
void TGLCoordinates::SetY(float v) {
    TCoordinates p = FValue;
    FValue.Y = v;
    Changed(p);
}
void TGLCoordinates::SetZ(float v) {
    TCoordinates p = FValue;
    FValue.Z = v;
    Changed(p);
}

void TGLCoordinates::SetPoint(float x, float y, float z) {
    TCoordinates p = FValue;
    FValue.X = x;
    FValue.Y = y;
    FValue.Z = z;
    Changed(p);
}

void TGLCoordinates::SetVector(const TCoordinates& value) {
    TCoordinates p = FValue;
    FValue = value;
    Changed(p);
}

}   // namespace ovalon
