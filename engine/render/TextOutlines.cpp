/*
 * Turns text into triangle meshes measured in em units. fontconfig matches a font to a file, which
 * FreeType opens; each glyph's outline is flattened into polygons and filled by the GLU
 * tessellator, and an extruded glyph also gets a back face and side walls. TGlyphCache keeps
 * opened faces, per-glyph metrics and built meshes, so each glyph is built once per face and
 * extrusion. Walk steps through the decoded text, tracking the pen position and line breaks;
 * Measure uses it for metrics alone, while Layout also fetches each glyph's mesh and then aligns
 * the lines. Every build reuses one outline sink, tessellation state and tessellator held by the
 * cache.
 */
#include "render/TextOutlines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include <GL/glu.h>

#include "values/Exception.h"

namespace ovalon {

namespace {

// Ids start at 1 and keep rising across Clear, so a rebuilt mesh never takes an earlier mesh's id.
std::atomic<std::uint64_t> NextMeshId{1};

// Straight segments per curve: enough for smooth glyphs at full-screen sizes while keeping a
// string of twenty letters near a thousand triangles.
constexpr int ConicSteps = 3;
constexpr int CubicSteps = 4;

struct Point {
    double X, Y;
};
using Contour = std::vector<Point>;

// Gathers the contours FT_Outline_Decompose reports. Last is the pen point, which each curve needs
// as its start p0 because FreeType passes only the control and end points.
struct OutlineSink {
    std::vector<Contour> Contours;
    double Scale = 1;   // font units -> em
    Point Last{0, 0};
};

// With 2048 units per em, Scale is 1/2048, so x = 1024 becomes 0.5.
Point Em(const OutlineSink& sink, const FT_Vector* v) {
    return {v->x * sink.Scale, v->y * sink.Scale};
}

// Each move opens a new contour. Returning 0 lets the decomposition go on; a nonzero value would
// stop it.
int MoveTo(const FT_Vector* to, void* user) {
    auto& sink = *static_cast<OutlineSink*>(user);
    sink.Contours.emplace_back();
    sink.Last = Em(sink, to);
    sink.Contours.back().push_back(sink.Last);
    return 0;
}

// A line with no move before it still gets a contour, so back() is never taken on an empty list.
int LineTo(const FT_Vector* to, void* user) {
    auto& sink = *static_cast<OutlineSink*>(user);
    if (sink.Contours.empty()) sink.Contours.emplace_back();
    sink.Last = Em(sink, to);
    sink.Contours.back().push_back(sink.Last);
    return 0;
}

// Samples the quadratic curve at t = 1/3, 2/3 and 1, leaving out t = 0 because p0 is already the
// contour's last point. For p0 = (0,0), p1 = (1,1), p2 = (2,0), t = 1/3 gives (0.667, 0.444).
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto& sink = *static_cast<OutlineSink*>(user);
    if (sink.Contours.empty()) sink.Contours.emplace_back();
    Point p0 = sink.Last, p1 = Em(sink, control), p2 = Em(sink, to);
    for (int i = 1; i <= ConicSteps; ++i) {
        double t = static_cast<double>(i) / ConicSteps, u = 1 - t;
        sink.Contours.back().push_back(
            {u * u * p0.X + 2 * u * t * p1.X + t * t * p2.X, u * u * p0.Y + 2 * u * t * p1.Y + t * t * p2.Y});
    }
    sink.Last = p2;
    return 0;
}

// Samples at t = 1/4, 1/2, 3/4 and 1 using the Bernstein weights a to d, which sum to 1. At t = 1
// only d is nonzero, so the last point lands exactly on p3.
int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto& sink = *static_cast<OutlineSink*>(user);
    if (sink.Contours.empty()) sink.Contours.emplace_back();
    Point p0 = sink.Last, p1 = Em(sink, c1), p2 = Em(sink, c2), p3 = Em(sink, to);
    for (int i = 1; i <= CubicSteps; ++i) {
        double t = static_cast<double>(i) / CubicSteps, u = 1 - t;
        double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        sink.Contours.back().push_back(
            {a * p0.X + b * p1.X + c * p2.X + d * p3.X, a * p0.Y + b * p1.Y + c * p2.Y + d * p3.Y});
    }
    sink.Last = p3;
    return 0;
}

// Removes repeated points and the closing point that repeats the first.
void CleanContour(Contour& c) {
    auto same = [](const Point& a, const Point& b) {
        return std::fabs(a.X - b.X) < 1e-9 && std::fabs(a.Y - b.Y) < 1e-9;
    };
    // std::unique drops only consecutive repeats. The loop below then strips trailing copies of
    // the first point, because the contour is closed implicitly. A contour can shrink below three
    // points here, and Fill and the walls both skip such contours.
    c.erase(std::unique(c.begin(), c.end(), same), c.end());
    while (c.size() > 1 && same(c.front(), c.back())) c.pop_back();
}

// --- GLU tessellation into flat triangles ---

struct TessState {
    // Only x and y are kept, since every tessellated point lies in the z = 0 plane.
    std::vector<Point> Triangles;   // three points per triangle
    // Each point is held by pointer, so its address stays put while the vector grows; TessVertex
    // reads it through the pointer TessCombine handed to GLU.
    std::vector<std::unique_ptr<Point>> Extra;   // points made at intersections
    bool Failed = false;
};

// The primitive type is ignored. With an edge-flag callback set, GLU sends only separate
// triangles, so every three vertices in order make one.
void APIENTRY TessBegin(GLenum, void*) {}
void APIENTRY TessEdgeFlag(GLboolean, void*) {}   // its presence makes GLU emit plain triangles
// The vertex data is either the address of a contour point given in Fill or a point made by
// TessCombine.
void APIENTRY TessVertex(void* vertex, void* user) {
    static_cast<TessState*>(user)->Triangles.push_back(*static_cast<Point*>(vertex));
}
void APIENTRY TessEnd(void*) {}
// Called where edges cross. Only the new position is kept, because the points carry no other data
// that would need blending by the weights.
void APIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
    auto& state = *static_cast<TessState*>(user);
    state.Extra.push_back(std::make_unique<Point>(Point{coords[0], coords[1]}));
    *out = state.Extra.back().get();
}
void APIENTRY TessError(GLenum, void* user) {
    static_cast<TessState*>(user)->Failed = true;
}

// Wraps one GLU tessellator whose callbacks are set once. The _DATA variants receive the TessState
// passed to gluTessBeginPolygon.
class Tessellator {
public:
    Tessellator() : FTess(gluNewTess()) {
        if (!FTess) throw Exception("Cannot create the glyph tessellator");
        using Callback = void(APIENTRY*)();
        gluTessCallback(FTess, GLU_TESS_BEGIN_DATA, reinterpret_cast<Callback>(TessBegin));
        gluTessCallback(FTess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<Callback>(TessEdgeFlag));
        gluTessCallback(FTess, GLU_TESS_VERTEX_DATA, reinterpret_cast<Callback>(TessVertex));
        gluTessCallback(FTess, GLU_TESS_END_DATA, reinterpret_cast<Callback>(TessEnd));
        gluTessCallback(FTess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(TessCombine));
        gluTessCallback(FTess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(TessError));
        // Regions with a nonzero winding number are filled, so overlapping contours that run the
        // same way merge, and a hole has to run the other way.
        gluTessProperty(FTess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
        // All points lie in z = 0, so the normal is given rather than worked out from the points.
        gluTessNormal(FTess, 0, 0, 1);
    }
    ~Tessellator() { gluDeleteTess(FTess); }

    // Fills the contours; triangles come back in state.Triangles.
    void Fill(std::vector<Contour>& contours, TessState& state) {
        state.Triangles.clear();
        state.Extra.clear();
        state.Failed = false;
        FCoords.clear();
        std::size_t total = 0;
        for (auto& c : contours) total += c.size();
        // Coordinates for every point, including those of skipped contours, go into one array
        // sized before the polygon starts, so it is never resized while the polygon is being fed.
        FCoords.resize(total * 3);
        gluTessBeginPolygon(FTess, &state);
        std::size_t k = 0;
        for (auto& c : contours) {
            if (c.size() < 3) continue;
            gluTessBeginContour(FTess);
            for (auto& p : c) {
                FCoords[k * 3] = p.X;
                FCoords[k * 3 + 1] = p.Y;
                FCoords[k * 3 + 2] = 0;
                // &p is the data TessVertex later receives, so the contours must stay unchanged
                // until gluTessEndPolygon returns.
                gluTessVertex(FTess, &FCoords[k * 3], &p);
                ++k;
            }
            gluTessEndContour(FTess);
        }
        // Triangles, combine and error callbacks arrive during this call.
        gluTessEndPolygon(FTess);
    }

private:
    GLUtesselator* FTess;
    std::vector<GLdouble> FCoords;
};

// Six floats per vertex: the position, then the normal.
void PushVertex(std::vector<float>& v, double x, double y, double z, float nx, float ny, float nz) {
    v.insert(v.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), nx, ny, nz});
}

// A triangle wound counter-clockwise seen from the side its normal points to.
void PushTriangle(std::vector<float>& v, const double a[3], const double b[3], const double c[3],
                  const float n[3]) {
    // The cross product (b-a)x(c-a) shows which way the triangle faces. For a = (0,0,0), b =
    // (0,1,0), c = (1,0,0) and n = (0,0,1), cz = -1, so the triangle is emitted as a, c, b.
    double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    double wx = c[0] - a[0], wy = c[1] - a[1], wz = c[2] - a[2];
    double cx = uy * wz - uz * wy, cy = uz * wx - ux * wz, cz = ux * wy - uy * wx;
    bool flip = cx * n[0] + cy * n[1] + cz * n[2] < 0;
    const double* second = flip ? c : b;
    const double* third = flip ? b : c;
    PushVertex(v, a[0], a[1], a[2], n[0], n[1], n[2]);
    PushVertex(v, second[0], second[1], second[2], n[0], n[1], n[2]);
    PushVertex(v, third[0], third[1], third[2], n[0], n[1], n[2]);
}

struct FaceKey {
    std::string Name;
    TFontStyles Style;
    bool operator<(const FaceKey& o) const { return std::tie(Name, Style) < std::tie(o.Name, o.Style); }
};

// The extrusion is compared bit by bit, so extrusions that differ only in their last bits get
// separate meshes. Layout turns every non-positive or NaN value into +0, so 0 and -0 do not split.
struct GlyphKey {
    std::uint64_t Face;
    FT_UInt Glyph;
    std::uint32_t ExtrusionBits;
    bool operator==(const GlyphKey&) const = default;
};
// A collision costs only speed, because == compares all three fields.
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        return std::hash<std::uint64_t>()(k.Face * 1000003u ^ (static_cast<std::uint64_t>(k.Glyph) << 32) ^
                                          k.ExtrusionBits);
    }
};

// Values are in em; Top and Bottom are the outline's highest and lowest y. Both stay 0 for a glyph
// with no outline points, such as a space.
struct GlyphMetric {
    float Advance = 0, Top = 0, Bottom = 0;
};

// UnitsPerEm and LineHeight keep these defaults when the face reports no positive value.
struct LoadedFace {
    FT_Face Face = nullptr;
    std::uint64_t Number = 0;
    float UnitsPerEm = 1000;
    float LineHeight = 1.15f;
    std::unordered_map<FT_UInt, GlyphMetric> Metrics;
    std::unordered_map<char32_t, FT_UInt> CharIndex;
};

}   // namespace

TFontFace ResolveFontFace(const TFont& font) {
    // FcInit runs once. If it fails, every later call throws without trying again.
    static bool initialised = FcInit();
    if (!initialised) throw Exception("Cannot initialise fontconfig");
    std::string family = font.Name.empty() ? std::string("sans-serif") : font.Name;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Added after the requested family, so it ranks lower and serves only as a fallback.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, (font.Style & fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (font.Style & fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    TFontFace face;
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to match, so it is copied into face.File before match is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            face.File = reinterpret_cast<char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) face.Index = index;
        FcPatternDestroy(match);
    }
    if (face.File.empty()) throw Exception(Format("No font found for %s", family.c_str()));
    return face;
}

class TGlyphCache::Impl {
public:
    Impl() {
        if (FT_Init_FreeType(&FLibrary) != 0) throw Exception("Cannot initialise FreeType");
    }
    // Meshes go first, then each face, then the library the faces were opened from.
    ~Impl() {
        FMeshes.clear();
        for (auto& [key, face] : FFaces)
            if (face->Face) FT_Done_Face(face->Face);
        FT_Done_FreeType(FLibrary);
    }

    // Lookup has two levels. Name plus bold and italic (other style bits are dropped) leads to a
    // face, and the resolved file#index leads to the loaded face. Two names that resolve to the
    // same file therefore share one FT_Face and its caches.
    LoadedFace& Face(const TFont& font) {
        FaceKey key{font.Name, static_cast<TFontStyles>(font.Style & (fsBold | fsItalic))};
        auto it = FFacesByFont.find(key);
        if (it != FFacesByFont.end()) return *it->second;
        TFontFace resolved = ResolveFontFace(font);
        std::string fileKey = resolved.File + "#" + std::to_string(resolved.Index);
        auto existing = FFaces.find(fileKey);
        LoadedFace* face;
        if (existing != FFaces.end()) {
            face = existing->second.get();
        } else {
            auto loaded = std::make_unique<LoadedFace>();
            if (FT_New_Face(FLibrary, resolved.File.c_str(), resolved.Index, &loaded->Face) != 0)
                throw Exception(Format("Cannot open font file %s", resolved.File.c_str()));
            // Faces are removed only by the destructor, so this numbering gives 1, 2, 3 with no
            // repeats; mesh keys depend on that.
            loaded->Number = FFaces.size() + 1;
            if (loaded->Face->units_per_EM > 0) loaded->UnitsPerEm = loaded->Face->units_per_EM;
            // A height of 2355 in a 2048-unit em gives a line height of about 1.15.
            if (loaded->Face->height > 0) loaded->LineHeight = loaded->Face->height / loaded->UnitsPerEm;
            face = loaded.get();
            FFaces.emplace(fileKey, std::move(loaded));
        }
        FFacesByFont.emplace(key, face);
        return *face;
    }

    FT_UInt GlyphIndex(LoadedFace& face, char32_t c) {
        auto it = face.CharIndex.find(c);
        if (it != face.CharIndex.end()) return it->second;
        FT_UInt index = FT_Get_Char_Index(face.Face, c);   // 0 is the face's missing glyph
        face.CharIndex.emplace(c, index);
        return index;
    }

    // Loads the glyph unscaled and unhinted, so coordinates stay in font units. Bitmap-only glyphs
    // count as failures.
    bool LoadOutline(LoadedFace& face, FT_UInt glyph) {
        return FT_Load_Glyph(face.Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) ==
                   0 &&
               face.Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

    // Advance and bounds are divided by UnitsPerEm to give em. If no outline loads, only the
    // advance is taken. The result is cached even when both loads fail, so the glyph measures as
    // zeros. References into an unordered_map survive rehashing.
    const GlyphMetric& Metric(LoadedFace& face, FT_UInt glyph) {
        auto it = face.Metrics.find(glyph);
        if (it != face.Metrics.end()) return it->second;
        GlyphMetric m;
        if (LoadOutline(face, glyph)) {
            m.Advance = face.Face->glyph->advance.x / face.UnitsPerEm;
            if (face.Face->glyph->outline.n_points > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&face.Face->glyph->outline, &box);
                m.Top = box.yMax / face.UnitsPerEm;
                m.Bottom = box.yMin / face.UnitsPerEm;
            }
        } else if (FT_Load_Glyph(face.Face, glyph, FT_LOAD_NO_SCALE) == 0) {
            m.Advance = face.Face->glyph->advance.x / face.UnitsPerEm;
        }
        return face.Metrics.emplace(glyph, m).first->second;
    }

    // A glyph that yields no triangles is still cached as an empty mesh, so it is not rebuilt each
    // time.
    const TGlyphMesh& Mesh(LoadedFace& face, FT_UInt glyph, float extrusion) {
        std::uint32_t bits;
        std::memcpy(&bits, &extrusion, sizeof bits);
        GlyphKey key{face.Number, glyph, bits};
        auto it = FMeshes.find(key);
        if (it != FMeshes.end()) return *it->second;
        auto mesh = std::make_unique<TGlyphMesh>();
        const GlyphMetric& metric = Metric(face, glyph);
        mesh->Advance = metric.Advance;
        mesh->Top = metric.Top;
        mesh->Bottom = metric.Bottom;
        mesh->Id = NextMeshId++;
        Build(face, glyph, extrusion, *mesh);
        return *FMeshes.emplace(key, std::move(mesh)).first->second;
    }

    // Front triangles sit at z = 0 facing +z. An extruded glyph adds a copy at z = -extrusion
    // facing -z, plus side walls.
    void Build(LoadedFace& face, FT_UInt glyph, float extrusion, TGlyphMesh& mesh) {
        if (!LoadOutline(face, glyph)) return;
        FT_Outline& outline = face.Face->glyph->outline;
        if (outline.n_points == 0) return;
        FSink.Contours.clear();
        FSink.Scale = 1.0 / face.UnitsPerEm;
        // A shift and delta of 0 leave the coordinates as FreeType reports them.
        FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        // A failed decomposition leaves the mesh empty; leftover contours are cleared on the next
        // build.
        if (FT_Outline_Decompose(&outline, &funcs, &FSink) != 0) return;
        for (auto& c : FSink.Contours) CleanContour(c);

        FTessellator.Fill(FSink.Contours, FState);
        if (FState.Failed) return;   // a broken outline draws as nothing rather than as garbage
        auto& v = mesh.Vertices;
        const double e = extrusion > 0 ? extrusion : 0;
        const float front[3] = {0, 0, 1}, back[3] = {0, 0, -1};
        // Each tessellated point becomes one six-float vertex on the front and another on the
        // back. The walls are not counted in this reservation.
        v.reserve(FState.Triangles.size() * (e > 0 ? 12 : 6));
        // The i + 2 test skips any incomplete triangle at the end.
        for (std::size_t i = 0; i + 2 < FState.Triangles.size(); i += 3) {
            const Point& p0 = FState.Triangles[i];
            const Point& p1 = FState.Triangles[i + 1];
            const Point& p2 = FState.Triangles[i + 2];
            double a[3] = {p0.X, p0.Y, 0}, b[3] = {p1.X, p1.Y, 0}, c[3] = {p2.X, p2.Y, 0};
            PushTriangle(v, a, b, c, front);
            if (e > 0) {
                a[2] = b[2] = c[2] = -e;
                PushTriangle(v, a, b, c, back);
            }
        }
        if (e <= 0) return;
        // Walls: the filled side of an edge is on its right for TrueType outlines (clockwise
        // outer contours), on its left for PostScript ones.
        bool fillRight = FT_Outline_Get_Orientation(&outline) == FT_ORIENTATION_TRUETYPE;
        for (const Contour& c : FSink.Contours) {
            if (c.size() < 3) continue;
            for (std::size_t i = 0; i < c.size(); ++i) {
                const Point& p = c[i];
                // The wrap joins the last point back to the first, closing the contour's final
                // wall.
                const Point& q = c[(i + 1) % c.size()];
                double dx = q.X - p.X, dy = q.Y - p.Y;
                double length = std::sqrt(dx * dx + dy * dy);
                if (length < 1e-12) continue;
                // (dy, -dx) is the edge direction turned to its right. For the edge (0,0) to (1,0)
                // it is (0,-1). A TrueType fill lies on that side, so the normal is negated to
                // point outwards, here to (0,1).
                float n[3] = {static_cast<float>(dy / length), static_cast<float>(-dx / length), 0};
                if (fillRight) {
                    n[0] = -n[0];
                    n[1] = -n[1];
                }
                // A quad from the front edge A to B back to C and D, split into two triangles.
                // PushTriangle orders each one to face n.
                double A[3] = {p.X, p.Y, 0}, B[3] = {q.X, q.Y, 0}, C[3] = {q.X, q.Y, -e},
                       D[3] = {p.X, p.Y, -e};
                PushTriangle(v, A, B, C, n);
                PushTriangle(v, A, C, D, n);
            }
        }
    }

    // Each glyph call passes the face, glyph index, pen x and y, and its running index. Every line
    // end calls with a null face, the line's width in the y slot and the index of that line's
    // first glyph. CR, LF and CRLF each end one line. Empty text gives one line of width 0.
    template <class GlyphFn>
    TGLTextMetrics Walk(const std::string& text, const TFont& font, GlyphFn&& onGlyph) {
        LoadedFace& face = Face(font);
        std::u32string chars = DecodeEngineText(text);
        TGLTextMetrics metrics;
        float top = 0, bottom = 0;
        bool any = false;
        int line = 0;
        float x = 0;
        std::size_t lineStart = 0;   // index of the line's first glyph handed to onGlyph
        auto endLine = [&](float width) {
            metrics.Width = std::max(metrics.Width, width);
            onGlyph(nullptr, 0, 0, width, lineStart);   // line end marker
            ++line;
            x = 0;
        };
        std::size_t glyphCount = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            char32_t c = chars[i];
            if (c == U'\r' || c == U'\n') {
                if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
                endLine(x);
                // Set after endLine, which still needed the start of the line it closed.
                lineStart = glyphCount;
                continue;
            }
            FT_UInt glyph = GlyphIndex(face, c);
            const GlyphMetric& m = Metric(face, glyph);
            float y = -line * face.LineHeight;
            // Glyphs with no extent, such as spaces, leave the vertical bounds alone.
            if (m.Top != 0 || m.Bottom != 0) {
                top = any ? std::max(top, m.Top + y) : m.Top + y;
                bottom = any ? std::min(bottom, m.Bottom + y) : m.Bottom + y;
                any = true;
            }
            onGlyph(&face, glyph, x, y, glyphCount);
            ++glyphCount;
            x += m.Advance;
        }
        endLine(x);
        // Counts every line end, including the last, so "ab" has 1 line and "a\n" has 2.
        metrics.Lines = line;
        metrics.Height = std::max(top, 0.0f);
        // With a line height of 1.15, a second-line glyph whose bottom is -0.2 gives a Descent of
        // 1.35.
        metrics.Descent = std::fabs(std::min(bottom, 0.0f));
        return metrics;
    }

    FT_Library FLibrary = nullptr;
    // These pointers do not own their faces; they point into FFaces, which owns them.
    std::map<FaceKey, LoadedFace*> FFacesByFont;
    std::map<std::string, std::unique_ptr<LoadedFace>> FFaces;
    std::unordered_map<GlyphKey, std::unique_ptr<TGlyphMesh>, GlyphKeyHash> FMeshes;
    std::uint64_t FGeneration = 1;
    // Build reuses these three across calls to save allocation, so builds must not overlap.
    OutlineSink FSink;
    TessState FState;
    Tessellator FTessellator;
};

TGlyphCache& TGlyphCache::Instance() {
    // Built on first call and kept until the program exits.
    static TGlyphCache cache;
    return cache;
}

TGlyphCache::TGlyphCache() : FImpl(std::make_unique<Impl>()) {}
TGlyphCache::~TGlyphCache() = default;

TGLTextMetrics TGlyphCache::Measure(const std::string& text, const TFont& font) {
    // Loads faces and metrics as Layout does, but builds no meshes.
    return FImpl->Walk(text, font, [](LoadedFace*, FT_UInt, float, float, std::size_t) {});
}

TTextLayout TGlyphCache::Layout(const std::string& text, const TFont& font, float extrusion,
                                const TGLTextAdjust& adjust) {
    TTextLayout layout;
    // NaN, infinite, zero and negative extrusions all become +0, giving a flat mesh.
    if (!(extrusion > 0) || !std::isfinite(extrusion)) extrusion = 0;
    std::vector<float> lineWidths;
    std::vector<std::size_t> lineStarts;
    layout.Metrics =
        FImpl->Walk(text, font, [&](LoadedFace* face, FT_UInt glyph, float x, float y, std::size_t index) {
            if (!face) {
                lineWidths.push_back(y);   // the end marker carries the line's width in y
                lineStarts.push_back(index);
                return;
            }
            const TGlyphMesh& mesh = FImpl->Mesh(*face, glyph, extrusion);
            layout.Glyphs.push_back({&mesh, x, y});
        });
    // Horizontal alignment per line; values above haRight draw like haLeft.
    for (std::size_t l = 0; l < lineWidths.size(); ++l) {
        float shift = 0;
        if (adjust.Horz == haCenter)
            shift = -lineWidths[l] / 2;
        else if (adjust.Horz == haRight)
            shift = -lineWidths[l];
        std::size_t end = l + 1 < lineStarts.size() ? lineStarts[l + 1] : layout.Glyphs.size();
        for (std::size_t g = lineStarts[l]; g < end && g < layout.Glyphs.size(); ++g)
            layout.Glyphs[g].X += shift;
    }
    // vaCenter with Height 0.7 and Descent 0.2 gives dy = -0.25, moving the box from -0.2..0.7 to
    // -0.45..0.45. vaTop puts the top at y = 0, vaBottom puts the lowest point there, and any
    // other value keeps the first baseline at y = 0.
    float dy = 0;
    switch (adjust.Vert) {
    case vaCenter:
        dy = (layout.Metrics.Descent - layout.Metrics.Height) / 2;
        break;
    case vaTop:
        dy = -layout.Metrics.Height;
        break;
    case vaBottom:
        dy = layout.Metrics.Descent;
        break;
    default:
        break;
    }
    for (auto& g : layout.Glyphs) g.Y += dy;
    return layout;
}

std::size_t TGlyphCache::MeshCount() const {
    return FImpl->FMeshes.size();
}

// Faces and metrics stay. Layouts made earlier still point to the meshes this destroys; the bumped
// Generation distinguishes them from layouts made afterwards.
void TGlyphCache::Clear() {
    FImpl->FMeshes.clear();
    ++FImpl->FGeneration;
}

std::uint64_t TGlyphCache::Generation() const {
    return FImpl->FGeneration;
}

}   // namespace ovalon
