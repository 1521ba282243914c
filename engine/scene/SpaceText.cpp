/*
 * Holds an extruded text's settings and tells the scene when its geometry must be rebuilt. Setters
 * that change what is drawn call StructureChanged, and those for the text or the font also clear
 * the measured metrics, which stay cleared until the renderer passes new ones to
 * SetMeasuredMetrics.
 */
#include "scene/SpaceText.h"

#include <cmath>

namespace ovalon {

TGLSpaceText::TGLSpaceText() {
    FFont.Name = "Arial";
    FFont.Size = 8;
}

void TGLSpaceText::SetText(const std::string& text) {
    if (FText == text) return;
    FText = text;
    DropMetrics();
    StructureChanged();
}

void TGLSpaceText::SetExtrusion(float value) {
    if (FExtrusion == value) return;
    FExtrusion = value;
    StructureChanged();
}

void TGLSpaceText::SetFont(const TFont& font) {
    FFont = font;
    FontChanged();
}

void TGLSpaceText::FontChanged() {
    DropMetrics();
    StructureChanged();
}

void TGLSpaceText::SetHorzAdjust(THorizontalAlignment value) {
    if (FAdjust.Horz == value) return;
    FAdjust.Horz = value;
    StructureChanged();
}

void TGLSpaceText::SetVertAdjust(TVerticalAlignment value) {
    if (FAdjust.Vert == value) return;
    FAdjust.Vert = value;
    StructureChanged();
}

void TGLSpaceText::SetMeasuredMetrics(const TGLTextMetrics& metrics) {
    FMetrics = metrics;
    FHasMetrics = true;
}

void TGLSpaceText::DropMetrics() {
    FMetrics = TGLTextMetrics{};
    FHasMetrics = false;
}

glm::vec3 TGLSpaceText::AxisAlignedDimensionsUnscaled() const {
    // Negative extrusion is clamped to 0 here, so Extrusion -2 with measured metrics 4 x 1 gives
    // (2, 0.5, 0).
    return {TextWidth() * 0.5f, TextHeight() * 0.5f, std::fmax(FExtrusion, 0.0f) * 0.5f};
}

}   // namespace ovalon
