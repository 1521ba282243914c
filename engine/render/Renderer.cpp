#include "render/Renderer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <cstddef>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "render/GLObjects.h"
#include "render/TextOutlines.h"
#include "scene/Color.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

constexpr int MaxLights = 4;
constexpr glm::vec4 GlobalAmbient{0.2f, 0.2f, 0.2f, 1.0f};
// Cached GL objects not used for this many frames are freed.
constexpr std::uint64_t StaleFrames = 120;
// The texture unit of the glyph store (unit 0 holds the material's picture).
constexpr int GlyphTextureUnit = 1;
// Vertices a glyph instance draws at most (a multiple of 3): longer glyphs draw in pieces.
constexpr GLsizei GlyphPiece = 48;
// Short texts draw fastest from one buffer of their own (llvmpipe pays for every instance it
// runs): a text of at most BakedTextBytes gets one while all such buffers stay within
// BakedTextBudget; longer texts, and texts past the budget, draw their glyphs from the store.
constexpr std::size_t BakedTextBytes = std::size_t{1} << 20;
constexpr std::size_t BakedTextBudget = std::size_t{32} << 20;
// Vertices the glyph store holds before it is checked for glyphs no text draws any more.
constexpr GLsizei GlyphStoreSlack = 1 << 20;

const char* LitVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
out vec3 vPosition;
out vec3 vNormal;
out vec2 vTexCoord;
void main() {
    vec4 eye = uModelView * vec4(aPosition, 1.0);
    vPosition = eye.xyz;
    vNormal = uNormalMatrix * aNormal;
    vTexCoord = aTexCoord;
    gl_Position = uProjection * eye;
}
)";

// Texts: one instance a placed glyph (or a piece of a long glyph), its vertices read from the
// renderer's glyph store, a buffer texture of two texels a vertex (position and normal x, normal y
// and z). Instances draw in text order; vertices past a glyph's count fall outside the clip volume.
// Same arithmetic as LitVertexShader on a vertex moved to its place in the text.
const char* GlyphVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aOffset;
layout(location = 1) in ivec2 aRange;   // first vertex, vertex count
uniform samplerBuffer uGlyphVertices;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
out vec3 vPosition;
out vec3 vNormal;
out vec2 vTexCoord;
void main() {
    vTexCoord = vec2(0.0);
    if (gl_VertexID >= aRange.y) {
        vPosition = vec3(0.0);
        vNormal = vec3(0.0, 0.0, 1.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    int texel = 2 * (aRange.x + gl_VertexID);
    vec4 a = texelFetch(uGlyphVertices, texel);
    vec4 b = texelFetch(uGlyphVertices, texel + 1);
    vec3 position = vec3(a.x + aOffset.x, a.y + aOffset.y, a.z);
    vec4 eye = uModelView * vec4(position, 1.0);
    vPosition = eye.xyz;
    vNormal = uNormalMatrix * vec3(a.w, b.x, b.y);
    gl_Position = uProjection * eye;
}
)";

// Compiled once per light count and texturing (see LitProgram): constant loops and no texture
// branch keep the per-pixel cost near that of a plain shader on software rasterisers. Products of
// colours that are the same for the whole object (material by light, material by scene ambient) come
// in ready made: llvmpipe fetches the uniforms a pixel reads for every block of pixels, and on a
// full-screen blended plane those fetches cost more than the lighting itself. For the same reason a
// picture without transparent pixels, which replaces the lit colour wherever it is drawn, computes
// no lighting (OPAQUE_PICTURE), and an object drawn first on the cleared frame blends with the clear
// colour here rather than in the blend unit (OVER_CLEAR).
const char* LitFragmentShader = R"(
in vec3 vPosition;
in vec3 vNormal;
in vec2 vTexCoord;
uniform vec3 uSceneAmbient;         // global ambient x material ambient
uniform float uAlpha;               // material diffuse alpha, clamped to 0..1
uniform vec4 uLightPosition[4];     // eye space; w = 0 for a parallel light
uniform vec3 uLightDirection[4];    // eye space, unit
uniform vec3 uLightAmbient[4];      // light ambient x material ambient
uniform vec3 uLightDiffuse[4];      // light diffuse x material diffuse
uniform vec3 uLightAttenuation[4];  // constant, linear, quadratic
uniform float uLightCosCutOff[4];   // -2 for no cone
uniform float uLightSpotExponent[4];
uniform sampler2D uTexture;
uniform vec3 uUnder;                // OVER_CLEAR: the clear colour times one minus the alpha
out vec4 fragColor;
void main() {
#if OPAQUE_PICTURE
    vec3 color = texture(uTexture, vTexCoord).rgb;   // decal: the picture replaces the lit colour
#else
    vec3 n = normalize(vNormal);
    vec3 color = uSceneAmbient;
#if LIGHT_COUNT > 0
    // LIGHT_KINDS: 0 point, 1 spot with a cone, 2 parallel; LIGHT_ATTENUATED: 0 when the
    // attenuation is the constant 1. Known at compile time, so the branches fold away.
    const int kinds[LIGHT_COUNT] = int[](LIGHT_KINDS);
    const int attenuated[LIGHT_COUNT] = int[](LIGHT_ATTENUATED);
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        vec3 toLight;
        float attenuation = 1.0;
        if (kinds[i] == 2) {
            toLight = normalize(uLightPosition[i].xyz);
        } else {
            vec3 d = uLightPosition[i].xyz - vPosition;
            toLight = normalize(d);
            if (attenuated[i] != 0) {
                float dist = length(d);
                vec3 k = uLightAttenuation[i];
                attenuation = 1.0 / max(k.x + k.y * dist + k.z * dist * dist, 1e-6);
            }
            if (kinds[i] == 1) {
                float c = dot(-toLight, uLightDirection[i]);
                attenuation *= c < uLightCosCutOff[i] ? 0.0 : pow(max(c, 0.0), uLightSpotExponent[i]);
            }
        }
        float lambert = max(dot(n, toLight), 0.0);
        color += attenuation * (uLightAmbient[i] + lambert * uLightDiffuse[i]);
    }
#endif
    color = clamp(color, 0.0, 1.0);
#if TEXTURED
    vec4 t = texture(uTexture, vTexCoord);
    color = mix(color, t.rgb, t.a);   // decal: the picture replaces the lit colour
#endif
#endif
#if OVER_CLEAR
    fragColor = vec4(color * uAlpha + uUnder, 1.0);
#else
    fragColor = vec4(color, uAlpha);
#endif
}
)";

const char* LineVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in float aDistance;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform float uDistanceScale;
out vec4 vColor;
out float vDistance;
void main() {
    vColor = aColor;
    vDistance = aDistance * uDistanceScale;
    gl_Position = uProjection * uModelView * vec4(aPosition, 1.0);
}
)";

const char* LineFragmentShader = R"(#version 330 core
in vec4 vColor;
in float vDistance;
uniform bool uStipple;
uniform float uStipplePeriod;
out vec4 fragColor;
void main() {
    if (uStipple && fract(vDistance / uStipplePeriod) >= 0.5) discard;
    fragColor = vColor;
}
)";

TGpuShader CompileShader(GLenum type, const char* source) {
    TGpuShader shader = TGpuShader::Create(type);
    glShaderSource(shader.Name(), 1, &source, nullptr);
    glCompileShader(shader.Name());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.Name(), GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader.Name(), sizeof log, nullptr, log);
        throw Exception(Format("Cannot compile a shader: %s", log));
    }
    return shader;
}

TGpuProgram LinkProgram(const char* vertex, const char* fragment) {
    TGpuShader vs = CompileShader(GL_VERTEX_SHADER, vertex);
    TGpuShader fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
    TGpuProgram program = TGpuProgram::Create();
    glAttachShader(program.Name(), vs.Name());
    glAttachShader(program.Name(), fs.Name());
    glLinkProgram(program.Name());
    vs = {};   // attached shaders live on until the program is deleted
    fs = {};
    GLint ok = GL_FALSE;
    glGetProgramiv(program.Name(), GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program.Name(), sizeof log, nullptr, log);
        throw Exception(Format("Cannot link a shader program: %s", log));
    }
    return program;
}

// A vertex array with one interleaved buffer.
struct GpuMesh {
    TGpuVertexArray Vao;
    TGpuBuffer Vbo;
    GLsizei Count = 0;
    GLenum Mode = GL_TRIANGLES;
    std::uint64_t Version = 0;   // the object's structure version it was built for
    std::uint64_t LastFrame = 0;

    void Abandon() {
        Vao.Abandon();
        Vbo.Abandon();
    }
};

// attributes: list of component counts, in order, for locations 0, 1, 2...
void Upload(GpuMesh& mesh, const std::vector<float>& data, std::initializer_list<int> attributes,
            GLenum mode) {
    if (!mesh.Vao) mesh.Vao = TGpuVertexArray::Create();
    if (!mesh.Vbo) mesh.Vbo = TGpuBuffer::Create();
    glBindVertexArray(mesh.Vao.Name());
    glBindBuffer(GL_ARRAY_BUFFER, mesh.Vbo.Name());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    int stride = 0;
    for (int a : attributes) stride += a;
    int offset = 0, location = 0;
    for (int a : attributes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(
            location, a, GL_FLOAT, GL_FALSE, stride * static_cast<GLsizei>(sizeof(float)),
            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset * sizeof(float))));
        offset += a;
        ++location;
    }
    glBindVertexArray(0);
    mesh.Count = static_cast<GLsizei>(stride ? data.size() / static_cast<std::size_t>(stride) : 0);
    mesh.Mode = mode;
}

void Vertex(std::vector<float>& v, glm::vec3 p, glm::vec3 n, glm::vec2 t = {0, 0}) {
    v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
}

std::vector<float> PlaneVertices() {   // unit quad; width and height come in through the model matrix
    std::vector<float> v;
    glm::vec3 n(0, 0, 1);
    Vertex(v, {-0.5f, -0.5f, 0}, n, {0, 0});
    Vertex(v, {0.5f, -0.5f, 0}, n, {1, 0});
    Vertex(v, {0.5f, 0.5f, 0}, n, {1, 1});
    Vertex(v, {-0.5f, -0.5f, 0}, n, {0, 0});
    Vertex(v, {0.5f, 0.5f, 0}, n, {1, 1});
    Vertex(v, {-0.5f, 0.5f, 0}, n, {0, 1});
    return v;
}

std::vector<float> CubeVertices() {   // unit cube centred on the origin, counter-clockwise faces
    std::vector<float> v;
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        glm::vec3 u = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 s = glm::cross(u, n);   // s x u = n keeps the winding counter-clockwise from outside
        glm::vec3 c = n * 0.5f;
        glm::vec3 p00 = c - s * 0.5f - u * 0.5f, p10 = c + s * 0.5f - u * 0.5f;
        glm::vec3 p11 = c + s * 0.5f + u * 0.5f, p01 = c - s * 0.5f + u * 0.5f;
        if (glm::dot(glm::cross(p10 - p00, p11 - p00), n) < 0) std::swap(p10, p01);
        Vertex(v, p00, n, {0, 0});
        Vertex(v, p10, n, {1, 0});
        Vertex(v, p11, n, {1, 1});
        Vertex(v, p00, n, {0, 0});
        Vertex(v, p11, n, {1, 1});
        Vertex(v, p01, n, {0, 1});
    }
    return v;
}

// Shaft along +Z from -H/2 to +H/2 and a cone on the +Z end, with caps.
std::vector<float> ArrowVertices(const TGLArrowLine& arrow) {
    std::vector<float> v;
    const int slices = arrow.Slices();
    const float h = arrow.Height() / 2;
    const float r0 = arrow.BottomRadius(), r1 = arrow.TopRadius();
    const float headR = arrow.TopArrowHeadRadius(), headH = arrow.TopArrowHeadHeight();
    auto ring = [&](int i) {
        float a = 2.0f * glm::pi<float>() * static_cast<float>(i) / static_cast<float>(slices);
        return glm::vec2(std::cos(a), std::sin(a));
    };
    for (int i = 0; i < slices; ++i) {
        glm::vec2 a = ring(i), b = ring(i + 1);
        // shaft wall
        float slope = (r0 - r1) / std::max(arrow.Height(), 1e-6f);
        glm::vec3 na = glm::normalize(glm::vec3(a, slope)), nb = glm::normalize(glm::vec3(b, slope));
        glm::vec3 a0(a * r0, -h), b0(b * r0, -h), a1(a * r1, h), b1(b * r1, h);
        Vertex(v, a0, na);
        Vertex(v, b0, nb);
        Vertex(v, b1, nb);
        Vertex(v, a0, na);
        Vertex(v, b1, nb);
        Vertex(v, a1, na);
        // bottom cap
        glm::vec3 down(0, 0, -1);
        Vertex(v, {0, 0, -h}, down);
        Vertex(v, b0, down);
        Vertex(v, a0, down);
        if (headH > 0 && headR > 0) {
            // cone base (facing -Z) and cone wall
            glm::vec3 ha(a * headR, h), hb(b * headR, h), tip(0, 0, h + headH);
            Vertex(v, {0, 0, h}, down);
            Vertex(v, hb, down);
            Vertex(v, ha, down);
            float k = headR / headH;
            glm::vec3 ca = glm::normalize(glm::vec3(a, k)), cb = glm::normalize(glm::vec3(b, k));
            Vertex(v, ha, ca);
            Vertex(v, hb, cb);
            Vertex(v, tip, glm::normalize(ca + cb));
        } else {
            glm::vec3 up(0, 0, 1);
            Vertex(v, {0, 0, h}, up);
            Vertex(v, a1, up);
            Vertex(v, b1, up);
        }
    }
    return v;
}

void LineVertex(std::vector<float>& v, glm::vec3 p, glm::vec4 c, float distance) {
    v.insert(v.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a, distance});
}

std::vector<float> WireCubeVertices() {   // unit cube edges; the distance along each edge drives the stipple
    std::vector<float> v;
    const glm::vec4 white(1, 1, 1, 1);
    for (int axis = 0; axis < 3; ++axis) {
        for (int s1 = -1; s1 <= 1; s1 += 2) {
            for (int s2 = -1; s2 <= 1; s2 += 2) {
                glm::vec3 a(0), b(0);
                int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
                a[axis] = -0.5f;
                b[axis] = 0.5f;
                a[o1] = b[o1] = 0.5f * static_cast<float>(s1);
                a[o2] = b[o2] = 0.5f * static_cast<float>(s2);
                LineVertex(v, a, white, 0);
                LineVertex(v, b, white, 1);
            }
        }
    }
    return v;
}

std::vector<float> AxesVertices() {   // unit length; scaled by the depth of view
    std::vector<float> v;
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 dir(0);
        dir[axis] = 1;
        glm::vec4 full(0, 0, 0, 1), half(0, 0, 0, 1);
        full[axis] = 1;
        half[axis] = 0.5f;
        LineVertex(v, glm::vec3(0), full, 0);
        LineVertex(v, dir, full, 1);
        LineVertex(v, glm::vec3(0), half, 0);
        LineVertex(v, -dir, half, 1);
    }
    return v;
}

struct GpuTexture {
    TGpuTexture Texture;
    int Width = 0, Height = 0;
    bool Opaque = false;   // every pixel of the picture has full alpha
    GLint MinFilter = GL_LINEAR_MIPMAP_LINEAR;
    std::uint64_t LastFrame = 0;
};

// Whether a picture of texWidth x texHeight pixels on the unit quad (texture coordinates 0..1 from
// (-1/2, -1/2)), drawn with mvp into a viewport of width x height, shows at twice its own size or more
// wherever it is seen: there filtering never reaches the smaller mip levels, so that plain linear
// filtering draws the same pixels as mip-mapped filtering, for less work on software rasterisers. The
// scale is measured at the corners, the middles of the edges and the centre of the quad's visible part
// (the quad clipped to the view); the margin of two covers the perspective's change between them.
bool ShownMagnified(const glm::mat4& mvp, int width, int height, int texWidth, int texHeight) {
    struct Point {
        glm::vec4 Clip;
        glm::vec2 St;
    };
    const glm::vec4 c00 = mvp * glm::vec4(-0.5f, -0.5f, 0, 1), c10 = mvp * glm::vec4(0.5f, -0.5f, 0, 1),
                    c01 = mvp * glm::vec4(-0.5f, 0.5f, 0, 1);
    const glm::vec4 ds = c10 - c00, dt = c01 - c00;
    // At most one corner more per clipping plane: fixed room, no allocation on the drawing path.
    struct Polygon {
        std::array<Point, 4 + 5> Points;
        std::size_t Count = 0;
    };
    Polygon polygon{{{{c00, {0, 0}}, {c10, {1, 0}}, {c10 + dt, {1, 1}}, {c01, {0, 1}}}}, 4}, next;
    // Sutherland-Hodgman against the sides and the near plane of the clip volume.
    const glm::vec4 planes[] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}};
    for (const glm::vec4& plane : planes) {
        next.Count = 0;
        for (std::size_t i = 0; i < polygon.Count; ++i) {
            const Point& a = polygon.Points[i];
            const Point& b = polygon.Points[(i + 1) % polygon.Count];
            const float da = glm::dot(plane, a.Clip), db = glm::dot(plane, b.Clip);
            if (da >= 0) next.Points[next.Count++] = a;
            if ((da >= 0) != (db >= 0)) {
                const float f = da / (da - db);
                next.Points[next.Count++] = {a.Clip + (b.Clip - a.Clip) * f, a.St + (b.St - a.St) * f};
            }
        }
        std::swap(polygon, next);
        if (!polygon.Count) return true;   // not seen at all
    }
    const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2;
    const float tw = static_cast<float>(texWidth), th = static_cast<float>(texHeight);
    const auto magnifiedAt = [&](glm::vec2 st) {
        const glm::vec4 p = c00 + ds * st.x + dt * st.y;
        if (!(p.w > 0)) return false;
        const float w2 = p.w * p.w;
        // Pixels per unit of s and t.
        const float dxds = hw * (ds.x * p.w - p.x * ds.w) / w2, dxdt = hw * (dt.x * p.w - p.x * dt.w) / w2;
        const float dyds = hh * (ds.y * p.w - p.y * ds.w) / w2, dydt = hh * (dt.y * p.w - p.y * dt.w) / w2;
        const float det = dxds * dydt - dxdt * dyds;
        if (!(std::fabs(det) > 1e-12f)) return false;   // seen edge-on
        // Texels per pixel along the screen's x and y.
        const float alongX = std::hypot(tw * dydt / det, th * dyds / det);
        const float alongY = std::hypot(tw * dxdt / det, th * dxds / det);
        return std::max(alongX, alongY) <= 0.5f;
    };
    glm::vec2 centre(0);
    for (std::size_t i = 0; i < polygon.Count; ++i) {
        const glm::vec2 corner = polygon.Points[i].St;
        if (!magnifiedAt(corner) ||
            !magnifiedAt((corner + polygon.Points[(i + 1) % polygon.Count].St) * 0.5f))
            return false;
        centre += corner;
    }
    return magnifiedAt(centre / static_cast<float>(polygon.Count));
}

struct TextLayoutCache {
    std::uint64_t Version = 0;
    std::uint64_t Generation = 0;
    TTextLayout Layout;
    std::uint64_t LastFrame = 0;
};

// One glyph of a text as the glyph shader reads it: its place and its vertex range in the store.
struct GlyphInstance {
    float X, Y;
    GLint First, Count;
};

// A text on the GPU: its glyph instances (16 bytes a glyph, the meshes stay in the glyph store).
struct GpuText {
    GpuMesh Baked;   // a short text: its glyphs copied at their offsets
    std::size_t BakedBytes = 0;
    TGpuVertexArray Vao;
    TGpuBuffer Instances;
    GLsizei InstanceCount = 0;
    GLsizei VerticesPerInstance = 0;   // the longest glyph (or piece) of the text
    std::uint64_t Triangles = 0;
    std::vector<std::uint64_t> Glyphs;   // ids of the distinct meshes it draws
    std::uint64_t Version = 0;   // layout version and store epoch it was built for
    std::uint64_t Epoch = 0;
    std::uint64_t LastFrame = 0;

    void Abandon() {
        Baked.Abandon();
        Vao.Abandon();
        Instances.Abandon();
    }
};

// The glyph meshes of the renderer's texts, each once in one buffer whatever the number of texts
// and glyphs that use it. Ranges keep their place while the store grows; dropping the store (new
// glyph cache generation, or most of it no longer used) bumps Epoch and texts rebuild their
// instances.
class GlyphStore {
public:
    struct Range {
        GLint First = 0;
        GLsizei Count = 0;
    };

    // The mesh's range, uploaded on first use; an empty range when the mesh has no triangles or
    // does not fit in the largest buffer texture.
    Range Find(const TGlyphMesh& mesh) {
        auto it = FRanges.find(mesh.Id);
        if (it != FRanges.end()) return it->second;
        Range range;
        const auto count = static_cast<GLsizei>(mesh.VertexCount());
        if (count > 0 && Reserve(FUsed + count)) {
            FScratch.resize(static_cast<std::size_t>(count) * 8);
            const float* v = mesh.Vertices.data();
            for (GLsizei i = 0; i < count; ++i, v += 6) {
                float* out = &FScratch[static_cast<std::size_t>(i) * 8];
                std::copy_n(v, 6, out);
                out[6] = out[7] = 0;
            }
            glBindBuffer(GL_ARRAY_BUFFER, FBuffer.Name());
            glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(FUsed) * VertexBytes,
                            static_cast<GLsizeiptr>(count) * VertexBytes, FScratch.data());
            range = {FUsed, count};
            FUsed += count;
        }
        FRanges.emplace(mesh.Id, range);
        return range;
    }

    void Bind() const {
        glActiveTexture(GL_TEXTURE0 + GlyphTextureUnit);
        glBindTexture(GL_TEXTURE_BUFFER, FTexture.Name());
        glActiveTexture(GL_TEXTURE0);
    }

    // Forgets every range and frees the buffer (the texts upload what they draw again).
    void Reset() {
        FRanges.clear();
        FUsed = 0;
        FCapacity = 0;
        FTexture = {};   // it holds on to the buffer it reads
        FBuffer = {};
        ++FEpoch;
    }

    std::uint64_t Epoch() const { return FEpoch; }
    GLsizei Used() const { return FUsed; }
    GLsizei CountOf(std::uint64_t id) const {
        auto it = FRanges.find(id);
        return it == FRanges.end() ? 0 : it->second.Count;
    }

    void Abandon() {
        FBuffer.Abandon();
        FTexture.Abandon();
    }

private:
    static constexpr GLsizei VertexBytes = 8 * sizeof(float);

    // Room for vertices; grows by doubling, copying what the buffer holds.
    bool Reserve(GLsizei vertices) {
        if (vertices <= FCapacity) return true;
        if (!FMaxVertices) {
            GLint texels = 0;
            glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
            FMaxVertices = std::max<GLint>(texels / 2, 1);
        }
        if (vertices > FMaxVertices) return false;
        GLsizei capacity = std::max<GLsizei>(FCapacity, 16384);
        while (capacity < vertices) capacity = capacity > FMaxVertices / 2 ? FMaxVertices : capacity * 2;
        TGpuBuffer buffer = TGpuBuffer::Create();
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.Name());
        glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(capacity) * VertexBytes, nullptr,
                     GL_STATIC_DRAW);
        if (FBuffer && FUsed) {
            glBindBuffer(GL_COPY_READ_BUFFER, FBuffer.Name());
            glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0,
                                static_cast<GLsizeiptr>(FUsed) * VertexBytes);
        }
        FBuffer = std::move(buffer);
        FCapacity = capacity;
        if (!FTexture) FTexture = TGpuTexture::Create();
        glActiveTexture(GL_TEXTURE0 + GlyphTextureUnit);
        glBindTexture(GL_TEXTURE_BUFFER, FTexture.Name());
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, FBuffer.Name());
        glActiveTexture(GL_TEXTURE0);
        return true;
    }

    TGpuBuffer FBuffer;
    TGpuTexture FTexture;
    GLsizei FCapacity = 0, FUsed = 0;
    GLint FMaxVertices = 0;
    std::unordered_map<std::uint64_t, Range> FRanges;
    std::vector<float> FScratch;
    std::uint64_t FEpoch = 1;
};

struct DrawItem {
    const TGLBaseSceneObject* Object;
    glm::mat4 Model;
    float Depth;   // eye-space distance of the object's origin (sorting of blended objects)
    bool Backdrop = false;
};

// Backdrops lose ties of depth: drawn a little deeper than they stand, so that an object at the same
// depth drawn after them passes the depth test and one drawn before them keeps its pixels. In units of
// a 24-bit depth buffer's resolution (a finer buffer takes as many more of its own: the depth computed
// for a pixel is no finer than that), with the slope's share for planes seen at an angle; far less than
// any distance between two objects placed apart, so that a backdrop still hides what stands behind it.
constexpr float BackdropOffsetFactor = 1.0f, BackdropOffsetUnits = 4.0f;

struct LitProgram {
    TGpuProgram Program;
    GLint ModelView = -1, Projection = -1, NormalMatrix = -1, SceneAmbient = -1, Alpha = -1,
          LightPosition = -1, LightDirection = -1, LightAmbient = -1, LightDiffuse = -1,
          LightAttenuation = -1, LightCosCutOff = -1, LightSpotExponent = -1, Texture = -1,
          GlyphVertices = -1, Under = -1;
    std::uint64_t FrameSet = 0;   // the frame whose lights and projection it holds

    // kinds and attenuated: one digit a light (see the shader); glyphs: the text vertex shader.
    LitProgram(const std::string& kinds, const std::string& attenuated, bool textured, bool glyphs,
               bool opaquePicture, bool overClear) {
        auto list = [](const std::string& digits) {
            std::string out;
            for (char c : digits) out += (out.empty() ? "" : ",") + std::string(1, c);
            return out;
        };
        std::string fragment = "#version 330 core\n#define LIGHT_COUNT " + std::to_string(kinds.size()) +
                               "\n#define LIGHT_KINDS " + list(kinds) + "\n#define LIGHT_ATTENUATED " +
                               list(attenuated) + "\n#define TEXTURED " + (textured ? "1" : "0") +
                               "\n#define OPAQUE_PICTURE " + (textured && opaquePicture ? "1" : "0") +
                               "\n#define OVER_CLEAR " + (overClear ? "1" : "0") + "\n" + LitFragmentShader;
        Program = LinkProgram(glyphs ? GlyphVertexShader : LitVertexShader, fragment.c_str());
        auto u = [this](const char* name) { return glGetUniformLocation(Program.Name(), name); };
        ModelView = u("uModelView");
        Projection = u("uProjection");
        NormalMatrix = u("uNormalMatrix");
        SceneAmbient = u("uSceneAmbient");
        Alpha = u("uAlpha");
        LightPosition = u("uLightPosition");
        LightDirection = u("uLightDirection");
        LightAmbient = u("uLightAmbient");
        LightDiffuse = u("uLightDiffuse");
        LightAttenuation = u("uLightAttenuation");
        LightCosCutOff = u("uLightCosCutOff");
        LightSpotExponent = u("uLightSpotExponent");
        Texture = u("uTexture");
        GlyphVertices = u("uGlyphVertices");
        Under = u("uUnder");
    }
};

}   // namespace

class TGLRenderer::Impl {
public:
    Impl() {
        if (epoxy_gl_version() < 33) throw Exception("OpenGL 3.3 is not available");
        Upload(FPlane, PlaneVertices(), {3, 3, 2}, GL_TRIANGLES);
        Upload(FCube, CubeVertices(), {3, 3, 2}, GL_TRIANGLES);
        Upload(FWireCube, WireCubeVertices(), {3, 4, 1}, GL_LINES);
        Upload(FAxes, AxesVertices(), {3, 4, 1}, GL_LINES);
        ++Live;
    }

    ~Impl() { --Live; }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Every GL object the renderer holds forgets its name: the context they lived in is gone.
    void AbandonContext() {
        FLine.Abandon();
        for (auto& [key, program] : FLitPrograms) program->Program.Abandon();
        for (GpuMesh* mesh : {&FPlane, &FCube, &FWireCube, &FAxes}) mesh->Abandon();
        for (auto& [id, mesh] : FArrows) mesh.Abandon();
        for (auto& [id, mesh] : FTextMeshes) mesh.Abandon();
        FGlyphs.Abandon();
        for (auto& [id, texture] : FTextures) texture.Texture.Abandon();
    }

    static inline std::atomic<int> Live{0};   // renderers alive in the process

    void Render(TGLCamera& camera, int width, int height, TColor background, TRenderStats& stats) {
        stats = {};
        ++FFrame;
        width = std::max(width, 1);
        height = std::max(height, 1);
        glm::vec4 bg = ConvertWinColor(background, 1.0f);
        glViewport(0, 0, width, height);
        FViewport = {width, height};
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        FClear = glm::vec3(bg);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TGLScene* scene = camera.Scene();
        if (!scene) return;

        FView = camera.ViewMatrix();
        FProjection = camera.ProjectionMatrix(width, height);
        FDepthOfView = camera.DepthOfView();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_POLYGON_OFFSET_FILL);
        FBackdropDepth = false;
        FDepthBits = 0;
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glDisable(GL_BLEND);

        SetupLights(*scene);
        if (FGlyphGeneration != TGlyphCache::Instance().Generation()) {   // its meshes are gone
            FGlyphGeneration = TGlyphCache::Instance().Generation();
            FGlyphs.Reset();
        }
        FOpaque.clear();
        FBlended.clear();
        FLines.clear();
        Collect(scene->Objects());

        for (const DrawItem& item : FOpaque) Draw(item, stats, false);
        UseBackdropDepth(false);
        DrawLines(stats);
        if (!FBlended.empty()) {
            // Farthest first; of objects at one depth, backdrops first, as they stand behind the others.
            std::stable_sort(FBlended.begin(), FBlended.end(), [](const DrawItem& a, const DrawItem& b) {
                return a.Depth > b.Depth || (a.Depth == b.Depth && a.Backdrop && !b.Backdrop);
            });
            glEnable(GL_BLEND);
            // Colours blend by source alpha; the target's alpha stays opaque, since the window system
            // composes the frame as premultiplied and a colour above its alpha would wrap there.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            for (const DrawItem& item : FBlended) Draw(item, stats, true);
            glDisable(GL_BLEND);
        }
        UseBackdropDepth(false);
        glBindVertexArray(0);
        glUseProgram(0);
        Prune();
    }

private:
    // The line program, compiled the first time a cube's outline or axes are shown (a show seldom
    // has any), as the lit programs are compiled for the lights and textures a frame uses.
    void UseLine() {
        if (!FLine) {
            FLine = LinkProgram(LineVertexShader, LineFragmentShader);
            LocateLine();
        }
        glUseProgram(FLine.Name());
        glUniformMatrix4fv(FLineProjection, 1, GL_FALSE, glm::value_ptr(FProjection));
    }

    void LocateLine() {
        FLineModelView = glGetUniformLocation(FLine.Name(), "uModelView");
        FLineProjection = glGetUniformLocation(FLine.Name(), "uProjection");
        FLineDistanceScale = glGetUniformLocation(FLine.Name(), "uDistanceScale");
        FLineStipple = glGetUniformLocation(FLine.Name(), "uStipple");
        FLineStipplePeriod = glGetUniformLocation(FLine.Name(), "uStipplePeriod");
    }

    static bool SubtreeVisible(const TGLBaseSceneObject& object) {
        for (const TGLBaseSceneObject* p = &object; p; p = p->Parent())
            if (!p->Visible()) return false;
        return true;
    }

    void SetupLights(const TGLScene& scene) {
        int count = 0;
        FLightKinds.clear();
        FLightAttenuated.clear();
        for (const TGLLightSource* light : scene.Lights()) {
            if (count == MaxLights) break;
            if (!light->Shining() || !SubtreeVisible(*light)) continue;
            glm::vec3 p = light->AbsolutePosition();
            glm::vec3 d = light->AbsoluteDirection();
            if (light->LightStyle() == lsParallel) {
                FLightPositions[count] = glm::vec4(glm::mat3(FView) * -d, 0);
            } else {
                FLightPositions[count] = FView * glm::vec4(p, 1);
            }
            FLightDirections[count] = glm::normalize(glm::mat3(FView) * d);
            FLightAmbient[count] = light->Ambient().Color();
            FLightDiffuse[count] = light->Diffuse().Color();
            FLightAttenuation[count] = {light->ConstAttenuation(), light->LinearAttenuation(),
                                        light->QuadraticAttenuation()};
            bool cone = light->LightStyle() == lsSpot && light->SpotCutOff() < 180;
            FLightCutOff[count] = cone ? std::cos(glm::radians(light->SpotCutOff())) : -2.0f;
            FLightExponent[count] = light->SpotExponent();
            FLightKinds += light->LightStyle() == lsParallel ? '2' : cone ? '1' : '0';
            bool constantOne = light->ConstAttenuation() == 1 && light->LinearAttenuation() == 0 &&
                               light->QuadraticAttenuation() == 0;
            FLightAttenuated += constantOne ? '0' : '1';
            ++count;
        }
        FLightCount = count;
    }

    // The lit program for this frame's lights, with or without a texture (opaque or not), drawing
    // over the cleared frame or blending, made current.
    LitProgram& UseLit(bool textured, bool glyphs, bool opaquePicture = false, bool overClear = false) {
        std::unique_ptr<LitProgram>& slot =
            FLitPrograms[FLightKinds + "/" + FLightAttenuated + (textured ? "t" : "") + (glyphs ? "g" : "") +
                         (textured && opaquePicture ? "o" : "") + (overClear ? "c" : "")];
        if (!slot)
            slot = std::make_unique<LitProgram>(FLightKinds, FLightAttenuated, textured, glyphs,
                                                opaquePicture, overClear);
        LitProgram& program = *slot;
        glUseProgram(program.Program.Name());
        FCurrent = &program;
        if (program.FrameSet != FFrame) {
            program.FrameSet = FFrame;
            const int n = FLightCount;
            if (n) {
                glUniform4fv(program.LightPosition, n, glm::value_ptr(FLightPositions[0]));
                glUniform3fv(program.LightDirection, n, glm::value_ptr(FLightDirections[0]));
                glUniform3fv(program.LightAttenuation, n, glm::value_ptr(FLightAttenuation[0]));
                glUniform1fv(program.LightCosCutOff, n, FLightCutOff);
                glUniform1fv(program.LightSpotExponent, n, FLightExponent);
            }
            glUniformMatrix4fv(program.Projection, 1, GL_FALSE, glm::value_ptr(FProjection));
            glUniform1i(program.Texture, 0);
            if (program.GlyphVertices >= 0) glUniform1i(program.GlyphVertices, GlyphTextureUnit);
        }
        return program;
    }

    void Collect(const TGLBaseSceneObject& object) {
        if (!object.Visible()) return;   // hides the whole subtree
        const glm::mat4& model = object.AbsoluteMatrix();
        if (auto* cube = dynamic_cast<const TGLDummyCube*>(&object)) {
            if (cube->VisibleAtRunTime() || cube->ShowAxes()) FLines.push_back({cube, model, 0});
        } else if (auto* shape = dynamic_cast<const TGLSceneObject*>(&object)) {
            float depth = -(FView * model[3]).z;
            DrawItem item{shape, model, depth, shape->Backdrop()};
            if (shape->Material().BlendingMode() == bmTransparency)
                FBlended.push_back(item);
            else
                FOpaque.push_back(item);
            if (auto* text = dynamic_cast<const TGLSpaceText*>(&object)) Prepare(*text);
        }
        for (int i = 0; i < object.Count(); ++i) Collect(*object.Child(i));
    }

    // Lays the text out (once per look of the text) and gives it its metrics.
    const TTextLayout& Prepare(const TGLSpaceText& text) {
        TextLayoutCache& cache = FLayouts[text.Id()];
        cache.LastFrame = FFrame;
        TGlyphCache& glyphs = TGlyphCache::Instance();
        if (cache.Version != text.StructureVersion() || cache.Generation != glyphs.Generation()) {
            cache.Layout = glyphs.Layout(text.Text(), text.Font(), text.Extrusion(), text.Adjust());
            cache.Version = text.StructureVersion();
            cache.Generation = glyphs.Generation();
        }
        if (!text.HasMetrics()) const_cast<TGLSpaceText&>(text).SetMeasuredMetrics(cache.Layout.Metrics);
        return cache.Layout;
    }

    // Makes the material's program current with its colours and texture; returns the texture bound,
    // if any. overClear: the object is drawn first on the cleared frame with blending off.
    GpuTexture* UseMaterial(const TGLMaterial& material, bool texturable, bool glyphs = false,
                            bool overClear = false) {
        const TGLFaceProperties& front = material.FrontProperties();
        GpuTexture* picture = nullptr;
        if (texturable && material.Texture().Enabled() && !material.Texture().Image().IsEmpty())
            picture = Texture(material.Texture().Image());
        const GLuint texture = picture ? picture->Texture.Name() : 0;
        LitProgram& program = UseLit(texture != 0, glyphs, picture && picture->Opaque, overClear);
        const float alpha = front.Diffuse.Color().a;
        const float shown = alpha > 0 ? std::min(alpha, 1.0f) : 0.0f;   // NaN as 0, as clamp() does
        if (overClear) glUniform3fv(program.Under, 1, glm::value_ptr(FClear * (1 - shown)));
        const glm::vec3 diffuse(front.Diffuse.Color()), ambient(front.Ambient.Color());
        const glm::vec3 sceneAmbient = glm::vec3(GlobalAmbient) * ambient;
        glUniform3fv(program.SceneAmbient, 1, glm::value_ptr(sceneAmbient));
        glUniform1f(program.Alpha, shown);
        if (const int n = FLightCount) {
            glm::vec3 lightAmbient[MaxLights], lightDiffuse[MaxLights];
            for (int i = 0; i < n; ++i) {
                lightAmbient[i] = glm::vec3(FLightAmbient[i]) * ambient;
                lightDiffuse[i] = glm::vec3(FLightDiffuse[i]) * diffuse;
            }
            glUniform3fv(program.LightAmbient, n, glm::value_ptr(lightAmbient[0]));
            glUniform3fv(program.LightDiffuse, n, glm::value_ptr(lightDiffuse[0]));
        }
        if (texture) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        return picture;
    }

    // Plain linear filtering for a picture shown magnified everywhere (see ShownMagnified), mip-mapped
    // otherwise; the texture is bound.
    void UseFilter(GpuTexture& picture, bool magnified) {
        const GLint filter = magnified ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        if (picture.MinFilter == filter) return;
        picture.MinFilter = filter;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }

    // The rows turned upside down per upload call: a megabyte, so that a large picture is never copied whole.
    static constexpr std::size_t FlipBandBytes = 1u << 20;

    // The image's texture, uploaded on first use; none when it is larger than GL takes.
    GpuTexture* Texture(const TGLTextureImage& image) {
        GpuTexture& t = FTextures[image.ImageVersion()];
        t.LastFrame = FFrame;
        if (t.Texture) return &t;
        const TGLBitmap& bitmap = image.Bitmap();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (bitmap.Width > maxSize || bitmap.Height > maxSize) return nullptr;
        t.Width = bitmap.Width;
        t.Height = bitmap.Height;
        t.Opaque = true;
        for (std::size_t i = 3; i < bitmap.Rgba.size() && t.Opaque; i += 4) t.Opaque = bitmap.Rgba[i] == 255;
        // Rows top to bottom in the bitmap; texture coordinate t = 0 is the picture's bottom row.
        const std::size_t row = static_cast<std::size_t>(bitmap.Width) * 4;
        t.Texture = TGpuTexture::Create();
        glBindTexture(GL_TEXTURE_2D, t.Texture.Name());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap.Width, bitmap.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        // Turned upside down a band of rows at a time.
        const int bandRows = std::max(1, static_cast<int>(FlipBandBytes / row));
        std::vector<std::uint8_t> band(std::min<std::size_t>(bitmap.Rgba.size(), bandRows * row));
        for (int top = 0; top < bitmap.Height; top += bandRows) {
            const int rows = std::min(bandRows, bitmap.Height - top);
            for (int y = 0; y < rows; ++y)
                std::copy_n(&bitmap.Rgba[static_cast<std::size_t>(top + y) * row], row,
                            &band[static_cast<std::size_t>(rows - 1 - y) * row]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, bitmap.Height - top - rows, bitmap.Width, rows, GL_RGBA,
                            GL_UNSIGNED_BYTE, band.data());
        }
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        t.MinFilter = GL_LINEAR_MIPMAP_LINEAR;
        return &t;
    }

    void SetModel(const glm::mat4& model) {
        glm::mat4 modelView = FView * model;
        glUniformMatrix4fv(FCurrent->ModelView, 1, GL_FALSE, glm::value_ptr(modelView));
        glm::mat3 normal = glm::mat3(modelView);
        if (std::fabs(glm::determinant(normal)) > 1e-20f) normal = glm::transpose(glm::inverse(normal));
        glUniformMatrix3fv(FCurrent->NormalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
    }

    void DrawMesh(const GpuMesh& mesh, TRenderStats& stats) {
        if (!mesh.Count) return;
        glBindVertexArray(mesh.Vao.Name());
        glDrawArrays(mesh.Mode, 0, mesh.Count);
        ++stats.DrawCalls;
        if (mesh.Mode == GL_TRIANGLES) stats.Triangles += static_cast<std::uint64_t>(mesh.Count / 3);
    }

    void Draw(const DrawItem& item, TRenderStats& stats, bool blended) {
        const auto* object = static_cast<const TGLSceneObject*>(item.Object);
        // Blended fragments of alpha 0 are dropped; the alpha is the material's for the whole
        // object, so the object is skipped (a discard in the shader would cost early depth tests).
        if (blended && !(object->Material().FrontProperties().Diffuse.Alpha() > 0)) return;
        ++stats.Objects;
        UseBackdropDepth(item.Backdrop);
        // A plane (which never covers a pixel twice) drawn first on the cleared frame blends with the
        // clear colour in its shader, without the cost of blending.
        const bool overClear = blended && stats.DrawCalls == 0 && dynamic_cast<const TGLPlane*>(object);
        if (overClear) glDisable(GL_BLEND);
        DrawShape(item, stats, overClear);
        if (overClear) glEnable(GL_BLEND);
    }

    // A backdrop is drawn deeper than it stands (see BackdropOffsetUnits); at equal depth it passes over
    // another backdrop, so that two backdrops at one place cross-fade in drawing order.
    void UseBackdropDepth(bool backdrop) {
        if (backdrop == FBackdropDepth) return;
        FBackdropDepth = backdrop;
        if (backdrop) {
            if (!FDepthBits) {   // once a frame, when a backdrop is drawn
                GLint framebuffer = 0;
                glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
                glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER,
                                                      framebuffer ? GL_DEPTH_ATTACHMENT : GL_DEPTH,
                                                      GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &FDepthBits);
                // A framebuffer without depth: nothing to offset.
                while (glGetError() != GL_NO_ERROR) continue;
                FDepthBits = std::max<GLint>(FDepthBits, 1);
            }
            glEnable(GL_POLYGON_OFFSET_FILL);
            const float finer = std::exp2(static_cast<float>(std::max(FDepthBits - 24, 0)));
            glPolygonOffset(BackdropOffsetFactor, BackdropOffsetUnits * finer);
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDepthFunc(GL_LESS);
        }
    }

    void DrawShape(const DrawItem& item, TRenderStats& stats, bool overClear) {
        const auto* object = static_cast<const TGLSceneObject*>(item.Object);
        if (auto* text = dynamic_cast<const TGLSpaceText*>(object)) {
            const GpuText& mesh = TextMesh(*text);
            if (mesh.Baked.Count) {
                UseMaterial(text->Material(), false);
                SetModel(item.Model);
                DrawMesh(mesh.Baked, stats);
                return;
            }
            if (!mesh.InstanceCount) return;
            UseMaterial(text->Material(), false, true);
            SetModel(item.Model);
            FGlyphs.Bind();
            glBindVertexArray(mesh.Vao.Name());
            glDrawArraysInstanced(GL_TRIANGLES, 0, mesh.VerticesPerInstance, mesh.InstanceCount);
            ++stats.DrawCalls;
            stats.Triangles += mesh.Triangles;
        } else if (auto* plane = dynamic_cast<const TGLPlane*>(object)) {
            GpuTexture* picture = UseMaterial(plane->Material(), true, false, overClear);
            const glm::mat4 model =
                item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(plane->Width(), plane->Height(), 1));
            SetModel(model);
            if (picture)
                UseFilter(*picture, ShownMagnified(FProjection * FView * model, FViewport.x, FViewport.y,
                                                   picture->Width, picture->Height));
            DrawMesh(FPlane, stats);
        } else if (auto* cube = dynamic_cast<const TGLCube*>(object)) {
            if (GpuTexture* picture = UseMaterial(cube->Material(), true)) UseFilter(*picture, false);
            SetModel(item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(cube->CubeWidth(), cube->CubeHeight(),
                                                                        cube->CubeDepth())));
            DrawMesh(FCube, stats);
        } else if (auto* arrow = dynamic_cast<const TGLArrowLine*>(object)) {
            GpuMesh& mesh = FArrows[arrow->Id()];
            mesh.LastFrame = FFrame;
            if (mesh.Version != arrow->StructureVersion() || !mesh.Vao) {
                Upload(mesh, ArrowVertices(*arrow), {3, 3, 2}, GL_TRIANGLES);
                mesh.Version = arrow->StructureVersion();
            }
            UseMaterial(arrow->Material(), false);
            SetModel(item.Model);
            DrawMesh(mesh, stats);
        }
    }

    // What the text draws from: a short text its own buffer (see BakedTextBytes), any other its
    // glyph instances in text order (so that its triangles draw in the order of the glyphs, as
    // one mesh would): 16 bytes a glyph, the meshes shared through the glyph store. Glyphs longer
    // than GlyphPiece vertices are cut into pieces of that many so that one long glyph does not
    // run the vertex shader over the longest count for every glyph of the text.
    GpuText& TextMesh(const TGLSpaceText& text) {
        const TTextLayout& layout = Prepare(text);
        const TextLayoutCache& cache = FLayouts[text.Id()];
        GpuText& mesh = FTextMeshes[text.Id()];
        mesh.LastFrame = FFrame;
        const std::uint64_t version = cache.Version * 1000003u + cache.Generation;
        if (mesh.Version == version && (mesh.Baked.Vao || (mesh.Vao && mesh.Epoch == FGlyphs.Epoch())))
            return mesh;
        FBakedBytes -= mesh.BakedBytes;
        mesh.BakedBytes = 0;
        mesh.Baked = {};
        mesh.InstanceCount = 0;
        std::size_t vertices = 0;
        for (const auto& glyph : layout.Glyphs)
            if (glyph.Mesh) vertices += glyph.Mesh->VertexCount();
        const std::size_t bytes = vertices * 6 * sizeof(float);
        if (bytes <= BakedTextBytes && FBakedBytes + bytes <= BakedTextBudget) {
            Bake(layout, mesh.Baked);
            mesh.BakedBytes = bytes;
            FBakedBytes += bytes;
            mesh.Glyphs.clear();
            mesh.Version = version;
            return mesh;
        }
        FInstances.clear();
        mesh.Glyphs.clear();
        mesh.Triangles = 0;
        GLsizei longest = 0;
        const TGlyphMesh* last = nullptr;
        GlyphStore::Range range;
        for (const auto& glyph : layout.Glyphs) {
            if (!glyph.Mesh) continue;
            if (glyph.Mesh != last) {
                range = FGlyphs.Find(*glyph.Mesh);
                last = glyph.Mesh;
                mesh.Glyphs.push_back(glyph.Mesh->Id);
            }
            if (!range.Count) continue;
            for (GLsizei done = 0; done < range.Count; done += GlyphPiece) {
                const GLsizei count = std::min(GlyphPiece, range.Count - done);
                FInstances.push_back({glyph.X, glyph.Y, range.First + done, count});
                longest = std::max(longest, count);
            }
            mesh.Triangles += static_cast<std::uint64_t>(range.Count / 3);
        }
        if (!mesh.Vao) mesh.Vao = TGpuVertexArray::Create();
        if (!mesh.Instances) mesh.Instances = TGpuBuffer::Create();
        glBindVertexArray(mesh.Vao.Name());
        glBindBuffer(GL_ARRAY_BUFFER, mesh.Instances.Name());
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(FInstances.size() * sizeof(GlyphInstance)),
                     FInstances.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(GlyphInstance), nullptr);
        glVertexAttribDivisor(0, 1);
        glEnableVertexAttribArray(1);
        glVertexAttribIPointer(1, 2, GL_INT, sizeof(GlyphInstance),
                               reinterpret_cast<const void*>(offsetof(GlyphInstance, First)));
        glVertexAttribDivisor(1, 1);
        glBindVertexArray(0);
        std::sort(mesh.Glyphs.begin(), mesh.Glyphs.end());
        mesh.Glyphs.erase(std::unique(mesh.Glyphs.begin(), mesh.Glyphs.end()), mesh.Glyphs.end());
        mesh.Glyphs.shrink_to_fit();
        mesh.InstanceCount = static_cast<GLsizei>(FInstances.size());
        mesh.VerticesPerInstance = longest;
        mesh.Version = version;
        mesh.Epoch = FGlyphs.Epoch();
        if (FInstances.capacity() > 65536) std::vector<GlyphInstance>().swap(FInstances);
        return mesh;
    }

    void Bake(const TTextLayout& layout, GpuMesh& mesh) {
        FScratch.clear();
        for (const auto& glyph : layout.Glyphs) {
            if (!glyph.Mesh) continue;
            const auto& v = glyph.Mesh->Vertices;
            const std::size_t start = FScratch.size();
            FScratch.insert(FScratch.end(), v.begin(), v.end());
            for (std::size_t i = start; i + 5 < FScratch.size(); i += 6) {
                FScratch[i] += glyph.X;
                FScratch[i + 1] += glyph.Y;
            }
        }
        Upload(mesh, FScratch, {3, 3}, GL_TRIANGLES);
        // No texture coordinates: attribute 2 reads as a constant 0.
        glBindVertexArray(mesh.Vao.Name());
        glDisableVertexAttribArray(2);
        glVertexAttrib2f(2, 0, 0);
        glBindVertexArray(0);
    }

    void DrawLines(TRenderStats& stats) {
        if (FLines.empty()) return;
        UseLine();
        for (const DrawItem& item : FLines) {
            const auto* cube = static_cast<const TGLDummyCube*>(item.Object);
            if (cube->VisibleAtRunTime()) {
                float size = cube->CubeSize();
                glm::mat4 mv = FView * item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(size));
                glUniformMatrix4fv(FLineModelView, 1, GL_FALSE, glm::value_ptr(mv));
                glUniform1f(FLineDistanceScale, size);
                glUniform1i(FLineStipple, 1);
                glUniform1f(FLineStipplePeriod, std::max(size / 40.0f, 1e-4f));
                DrawMesh(FWireCube, stats);
            }
            if (cube->ShowAxes()) {
                glm::mat4 mv = FView * item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(FDepthOfView));
                glUniformMatrix4fv(FLineModelView, 1, GL_FALSE, glm::value_ptr(mv));
                glUniform1f(FLineDistanceScale, FDepthOfView);
                glUniform1i(FLineStipple, 0);
                DrawMesh(FAxes, stats);
            }
        }
    }

    void Prune() {
        if (FFrame % 30 != 0) return;
        auto stale = [this](std::uint64_t last) { return FFrame - last > StaleFrames; };
        for (auto it = FLayouts.begin(); it != FLayouts.end();)
            it = stale(it->second.LastFrame) ? FLayouts.erase(it) : std::next(it);
        for (auto it = FArrows.begin(); it != FArrows.end();)
            it = stale(it->second.LastFrame) ? FArrows.erase(it) : std::next(it);
        for (auto it = FTextMeshes.begin(); it != FTextMeshes.end();) {
            if (!stale(it->second.LastFrame)) {
                ++it;
                continue;
            }
            FBakedBytes -= it->second.BakedBytes;
            it = FTextMeshes.erase(it);
        }
        // The store only grows while texts come and go: once most of it holds glyphs no text
        // draws any more, start it again (the texts upload their glyphs at their next draw).
        if (FGlyphs.Used() > GlyphStoreSlack) {
            std::unordered_set<std::uint64_t> live;
            std::size_t liveVertices = 0;
            for (const auto& [id, text] : FTextMeshes)
                for (std::uint64_t glyph : text.Glyphs)
                    if (live.insert(glyph).second)
                        liveVertices += static_cast<std::size_t>(FGlyphs.CountOf(glyph));
            if (liveVertices < static_cast<std::size_t>(FGlyphs.Used()) / 2) FGlyphs.Reset();
        }
        for (auto it = FTextures.begin(); it != FTextures.end();)
            it = stale(it->second.LastFrame) ? FTextures.erase(it) : std::next(it);
    }

    TGpuProgram FLine;
    std::unordered_map<std::string, std::unique_ptr<LitProgram>> FLitPrograms;
    std::string FLightKinds, FLightAttenuated;
    LitProgram* FCurrent = nullptr;
    int FLightCount = 0;
    glm::vec4 FLightPositions[MaxLights], FLightAmbient[MaxLights], FLightDiffuse[MaxLights];
    glm::vec3 FLightDirections[MaxLights], FLightAttenuation[MaxLights];
    float FLightCutOff[MaxLights] = {}, FLightExponent[MaxLights] = {};
    GLint FLineModelView = -1, FLineProjection = -1, FLineDistanceScale = -1, FLineStipple = -1,
          FLineStipplePeriod = -1;
    GpuMesh FPlane, FCube, FWireCube, FAxes;
    std::unordered_map<std::uint64_t, GpuText> FTextMeshes;
    GlyphStore FGlyphs;
    std::uint64_t FGlyphGeneration = 0;
    std::vector<GlyphInstance> FInstances;
    std::vector<float> FScratch;
    std::size_t FBakedBytes = 0;   // held by the texts' own buffers
    std::unordered_map<std::uint64_t, GpuMesh> FArrows;
    std::unordered_map<std::uint64_t, GpuTexture> FTextures;
    std::unordered_map<std::uint64_t, TextLayoutCache> FLayouts;
    std::vector<DrawItem> FOpaque, FBlended, FLines;
    glm::mat4 FView{1.0f}, FProjection{1.0f};
    float FDepthOfView = 100;
    bool FBackdropDepth = false;   // the depth state of backdrops is on
    GLint FDepthBits = 0;   // of this frame's framebuffer, once a backdrop asked
    glm::vec3 FClear{0.0f};   // this frame's clear colour
    glm::ivec2 FViewport{1, 1};
    std::uint64_t FFrame = 0;
};

TGLRenderer::TGLRenderer() : FImpl(std::make_unique<Impl>()) {}
TGLRenderer::~TGLRenderer() = default;

void TGLRenderer::AbandonContext() {
    FImpl->AbandonContext();
}

int TGLRenderer::LiveRenderers() {
    return Impl::Live.load();
}

void TGLRenderer::Render(TGLCamera& camera, int width, int height, TColor background) {
    FImpl->Render(camera, width, height, background, FStats);
}

}   // namespace ovalon
