#pragma once
// Extruded 3D text. The em square is one scene unit in x and y whatever the point size; the front
// face lies at z = 0, the back face at z = -Extrusion. Its width and height are known only after
// the renderer has drawn it once with its current font (TextWidth/TextHeight read 0 before, and
// again after the font or the text changes).
#include <cstdint>
#include <string>

#include "scene/SceneObject.h"

namespace ovalon {

// Stored as one byte: values above haRight draw like haLeft.
enum THorizontalAlignment : std::uint8_t { haLeft = 0, haCenter = 1, haRight = 2 };
enum TVerticalAlignment : std::uint8_t { vaBaseLine = 0, vaCenter = 1, vaTop = 2, vaBottom = 3 };

struct TGLTextAdjust {
    THorizontalAlignment Horz = haLeft;
    TVerticalAlignment Vert = vaBaseLine;
};

// What the renderer measured when it laid the text out, in the text's own units.
struct TGLTextMetrics {
    float Width = 0;   // greatest line width: sum of the glyphs' advance widths
    float Height = 0;   // greatest glyph top above the base line
    float Descent = 0;   // |lowest glyph bottom below the base line|
    int Lines = 0;
};

class TGLSpaceText : public TGLSceneObject {
public:
    TGLSpaceText();

    // Bytes; decoded as UTF-8 when valid, else Windows-1252. Lines split at CR, LF or CR LF.
    const std::string& Text() const { return FText; }
    void SetText(const std::string& text);

    float Extrusion() const { return FExtrusion; }
    void SetExtrusion(float value);   // 0 draws flat glyphs; negative values count as 0

    // Default Arial, 8 points; the face name and the bold/italic style choose the outlines.
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& font);   // always drops the metrics, even for an equal font
    // Marks the font as changed: drops the metrics (the glyphs are rebuilt at the next draw).
    void FontChanged();

    TGLTextAdjust& Adjust() { return FAdjust; }
    const TGLTextAdjust& Adjust() const { return FAdjust; }
    void SetHorzAdjust(THorizontalAlignment value);
    void SetVertAdjust(TVerticalAlignment value);

    float TextWidth() const { return FHasMetrics ? FMetrics.Width : 0.0f; }
    float TextHeight() const { return FHasMetrics ? FMetrics.Height : 0.0f; }
    bool HasMetrics() const { return FHasMetrics; }
    const TGLTextMetrics& Metrics() const { return FMetrics; }

    // Called by the renderer after laying the text out with the current font.
    void SetMeasuredMetrics(const TGLTextMetrics& metrics);

    // Half of (TextWidth, TextHeight, Extrusion): the box centred on the origin.
    glm::vec3 AxisAlignedDimensionsUnscaled() const override;

private:
    void DropMetrics();

    std::string FText;
    float FExtrusion = 0;
    TFont FFont;
    TGLTextAdjust FAdjust;
    TGLTextMetrics FMetrics;
    bool FHasMetrics = false;
};

}   // namespace ovalon
