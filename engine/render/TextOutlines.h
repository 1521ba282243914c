#pragma once
// Glyph outlines of system fonts: fontconfig picks the face, FreeType gives the outlines, the
// GLU tessellator fills front and back faces, side walls join them. Meshes are built once per
// face, glyph and extrusion and shared by every text (a new text costs layout only). No GL here.
#include <cstdint>
#include <memory>
#include <string>

#include "values/Text.h"
#include <vector>

#include "scene/SpaceText.h"
#include "values/ValueTypes.h"

namespace ovalon {

// The font file (and face index) fontconfig chooses for a font's name and bold/italic style;
// an unknown name falls back to the default sans face.
struct TFontFace {
    std::string File;
    int Index = 0;
    friend bool operator==(const TFontFace&, const TFontFace&) = default;
};
TFontFace ResolveFontFace(const TFont& font);

// One glyph's triangles in em units (em = 1): front at z = 0 facing +Z, back at z = -extrusion
// facing -Z, walls with outward normals. 6 floats a vertex: position, normal.
struct TGlyphMesh {
    std::vector<float> Vertices;
    float Advance = 0;
    float Top = 0;   // highest point above the base line
    float Bottom = 0;   // lowest point (negative below the base line)
    std::uint64_t Id = 0;   // process-wide unique, a key for GPU buffers
    std::size_t VertexCount() const { return Vertices.size() / 6; }
};

// A text laid out: which glyph goes where (offsets in em units, already aligned).
struct TTextLayout {
    struct Placed {
        const TGlyphMesh* Mesh = nullptr;
        float X = 0, Y = 0;
    };
    std::vector<Placed> Glyphs;
    TGLTextMetrics Metrics;
};

// The process-wide cache of faces and glyph meshes (GUI thread only).
class TGlyphCache {
public:
    static TGlyphCache& Instance();

    // Lays text out with the font, extrusion and adjustment; meshes it builds stay cached.
    TTextLayout Layout(const std::string& text, const TFont& font, float extrusion,
                       const TGLTextAdjust& adjust);
    // Metrics only (advances and glyph bounds); builds no meshes.
    TGLTextMetrics Measure(const std::string& text, const TFont& font);

    std::size_t MeshCount() const;
    // Drops every mesh (tests and benchmarks); layouts made before become invalid, which the
    // Generation tells their holders.
    void Clear();
    std::uint64_t Generation() const;

    class Impl;
    ~TGlyphCache();

private:
    TGlyphCache();
    std::unique_ptr<Impl> FImpl;
};

}   // namespace ovalon
