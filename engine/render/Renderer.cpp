#include "render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "render/TextOutlines.h"
#include "scene/Color.h"
#include "values/Exception.h"

namespace ovalon {

namespace {

constexpr int MaxLights = 4;
constexpr glm::vec4 GlobalAmbient{0.2f, 0.2f, 0.2f, 1.0f};
// Cached GL objects not used for this many frames are freed.
constexpr std::uint64_t StaleFrames = 120;

const char* LitVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform vec3 uOffset;
out vec3 vPosition;
out vec3 vNormal;
out vec2 vTexCoord;
void main() {
    vec4 eye = uModelView * vec4(aPosition + uOffset, 1.0);
    vPosition = eye.xyz;
    vNormal = uNormalMatrix * aNormal;
    vTexCoord = aTexCoord;
    gl_Position = uProjection * eye;
}
)";

const char* LitFragmentShader = R"(#version 330 core
in vec3 vPosition;
in vec3 vNormal;
in vec2 vTexCoord;
uniform vec4 uDiffuse;
uniform vec4 uAmbient;
uniform vec4 uGlobalAmbient;
uniform int uLightCount;
uniform vec4 uLightPosition[4];     // eye space; w = 0 for a parallel light
uniform vec3 uLightDirection[4];    // eye space, unit
uniform vec4 uLightAmbient[4];
uniform vec4 uLightDiffuse[4];
uniform vec3 uLightAttenuation[4];  // constant, linear, quadratic
uniform float uLightCosCutOff[4];   // -2 for no cone
uniform float uLightSpotExponent[4];
uniform bool uTextured;
uniform bool uDiscardClear;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 color = uGlobalAmbient.rgb * uAmbient.rgb;
    for (int i = 0; i < uLightCount; ++i) {
        vec3 toLight;
        float attenuation = 1.0;
        if (uLightPosition[i].w == 0.0) {
            toLight = normalize(uLightPosition[i].xyz);
        } else {
            vec3 d = uLightPosition[i].xyz - vPosition;
            float dist = length(d);
            toLight = d / max(dist, 1e-6);
            vec3 k = uLightAttenuation[i];
            attenuation = 1.0 / max(k.x + k.y * dist + k.z * dist * dist, 1e-6);
            if (uLightCosCutOff[i] > -1.5) {
                float c = dot(-toLight, uLightDirection[i]);
                attenuation *= c < uLightCosCutOff[i] ? 0.0 : pow(max(c, 0.0), uLightSpotExponent[i]);
            }
        }
        float lambert = max(dot(n, toLight), 0.0);
        color += attenuation * (uLightAmbient[i].rgb * uAmbient.rgb + lambert * uLightDiffuse[i].rgb * uDiffuse.rgb);
    }
    color = clamp(color, 0.0, 1.0);
    if (uTextured) {
        vec4 t = texture(uTexture, vTexCoord);
        color = mix(color, t.rgb, t.a);   // decal: the picture replaces the lit colour
    }
    float alpha = clamp(uDiffuse.a, 0.0, 1.0);
    if (uDiscardClear && alpha <= 0.0) discard;
    fragColor = vec4(color, alpha);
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

GLuint CompileShader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        glDeleteShader(shader);
        throw Exception(Format("Cannot compile a shader: %s", log));
    }
    return shader;
}

GLuint LinkProgram(const char* vertex, const char* fragment) {
    GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragment);
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        glDeleteProgram(program);
        throw Exception(Format("Cannot link a shader program: %s", log));
    }
    return program;
}

// A vertex array with one interleaved buffer.
struct GpuMesh {
    GLuint Vao = 0;
    GLuint Vbo = 0;
    GLsizei Count = 0;
    GLenum Mode = GL_TRIANGLES;
    std::uint64_t Version = 0;     // the object's structure version it was built for
    std::uint64_t LastFrame = 0;

    void Release() {
        if (Vbo) glDeleteBuffers(1, &Vbo);
        if (Vao) glDeleteVertexArrays(1, &Vao);
        Vao = Vbo = 0;
        Count = 0;
    }
};

// attributes: list of component counts, in order, for locations 0, 1, 2...
void Upload(GpuMesh& mesh, const std::vector<float>& data, std::initializer_list<int> attributes, GLenum mode) {
    if (!mesh.Vao) glGenVertexArrays(1, &mesh.Vao);
    if (!mesh.Vbo) glGenBuffers(1, &mesh.Vbo);
    glBindVertexArray(mesh.Vao);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.Vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    int stride = 0;
    for (int a : attributes) stride += a;
    int offset = 0, location = 0;
    for (int a : attributes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, a, GL_FLOAT, GL_FALSE, stride * static_cast<GLsizei>(sizeof(float)),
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
        Vertex(v, a0, na); Vertex(v, b0, nb); Vertex(v, b1, nb);
        Vertex(v, a0, na); Vertex(v, b1, nb); Vertex(v, a1, na);
        // bottom cap
        glm::vec3 down(0, 0, -1);
        Vertex(v, {0, 0, -h}, down); Vertex(v, b0, down); Vertex(v, a0, down);
        if (headH > 0 && headR > 0) {
            // cone base (facing -Z) and cone wall
            glm::vec3 ha(a * headR, h), hb(b * headR, h), tip(0, 0, h + headH);
            Vertex(v, {0, 0, h}, down); Vertex(v, hb, down); Vertex(v, ha, down);
            float k = headR / headH;
            glm::vec3 ca = glm::normalize(glm::vec3(a, k)), cb = glm::normalize(glm::vec3(b, k));
            Vertex(v, ha, ca); Vertex(v, hb, cb); Vertex(v, tip, glm::normalize(ca + cb));
        } else {
            glm::vec3 up(0, 0, 1);
            Vertex(v, {0, 0, h}, up); Vertex(v, a1, up); Vertex(v, b1, up);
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
                a[axis] = -0.5f; b[axis] = 0.5f;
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
    GLuint Name = 0;
    std::uint64_t LastFrame = 0;
};

struct TextLayoutCache {
    std::uint64_t Version = 0;
    std::uint64_t Generation = 0;
    TTextLayout Layout;
    std::uint64_t LastFrame = 0;
};

struct DrawItem {
    const TGLBaseSceneObject* Object;
    glm::mat4 Model;
    float Depth;   // eye-space distance of the object's origin (sorting of blended objects)
};

} // namespace

class TGLRenderer::Impl {
public:
    Impl() {
        if (epoxy_gl_version() < 33) throw Exception("OpenGL 3.3 is not available");
        FLit = LinkProgram(LitVertexShader, LitFragmentShader);
        FLine = LinkProgram(LineVertexShader, LineFragmentShader);
        Upload(FPlane, PlaneVertices(), {3, 3, 2}, GL_TRIANGLES);
        Upload(FCube, CubeVertices(), {3, 3, 2}, GL_TRIANGLES);
        Upload(FWireCube, WireCubeVertices(), {3, 4, 1}, GL_LINES);
        Upload(FAxes, AxesVertices(), {3, 4, 1}, GL_LINES);
        Locate();
    }

    ~Impl() {
        FPlane.Release();
        FCube.Release();
        FWireCube.Release();
        FAxes.Release();
        for (auto& [id, mesh] : FGlyphs) mesh.Release();
        for (auto& [id, mesh] : FArrows) mesh.Release();
        for (auto& [id, texture] : FTextures) glDeleteTextures(1, &texture.Name);
        glDeleteProgram(FLit);
        glDeleteProgram(FLine);
    }

    void Render(TGLCamera& camera, int width, int height, TColor background, TRenderStats& stats) {
        stats = {};
        ++FFrame;
        width = std::max(width, 1);
        height = std::max(height, 1);
        glm::vec4 bg = ConvertWinColor(background, 1.0f);
        glViewport(0, 0, width, height);
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TGLScene* scene = camera.Scene();
        if (!scene) return;

        FView = camera.ViewMatrix();
        FProjection = camera.ProjectionMatrix(width, height);
        FDepthOfView = camera.DepthOfView();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        glDisable(GL_BLEND);

        SetupLights(*scene);
        FOpaque.clear();
        FBlended.clear();
        FLines.clear();
        Collect(scene->Objects());

        for (const DrawItem& item : FOpaque) Draw(item, stats, false);
        DrawLines(stats);
        if (!FBlended.empty()) {
            std::stable_sort(FBlended.begin(), FBlended.end(),
                             [](const DrawItem& a, const DrawItem& b) { return a.Depth > b.Depth; });
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            for (const DrawItem& item : FBlended) Draw(item, stats, true);
            glDisable(GL_BLEND);
        }
        glBindVertexArray(0);
        glUseProgram(0);
        Prune();
    }

private:
    void Locate() {
        auto u = [this](const char* name) { return glGetUniformLocation(FLit, name); };
        FModelView = u("uModelView");
        FProjectionLoc = u("uProjection");
        FNormalMatrix = u("uNormalMatrix");
        FOffset = u("uOffset");
        FDiffuse = u("uDiffuse");
        FAmbient = u("uAmbient");
        FGlobalAmbient = u("uGlobalAmbient");
        FLightCount = u("uLightCount");
        FLightPosition = u("uLightPosition");
        FLightDirection = u("uLightDirection");
        FLightAmbient = u("uLightAmbient");
        FLightDiffuse = u("uLightDiffuse");
        FLightAttenuation = u("uLightAttenuation");
        FLightCosCutOff = u("uLightCosCutOff");
        FLightSpotExponent = u("uLightSpotExponent");
        FTextured = u("uTextured");
        FDiscardClear = u("uDiscardClear");
        FTextureLoc = u("uTexture");
        FLineModelView = glGetUniformLocation(FLine, "uModelView");
        FLineProjection = glGetUniformLocation(FLine, "uProjection");
        FLineDistanceScale = glGetUniformLocation(FLine, "uDistanceScale");
        FLineStipple = glGetUniformLocation(FLine, "uStipple");
        FLineStipplePeriod = glGetUniformLocation(FLine, "uStipplePeriod");
    }

    static bool SubtreeVisible(const TGLBaseSceneObject& object) {
        for (const TGLBaseSceneObject* p = &object; p; p = p->Parent())
            if (!p->Visible()) return false;
        return true;
    }

    void SetupLights(const TGLScene& scene) {
        glUseProgram(FLit);
        int count = 0;
        glm::vec4 positions[MaxLights], ambient[MaxLights], diffuse[MaxLights];
        glm::vec3 directions[MaxLights], attenuation[MaxLights];
        float cutOff[MaxLights], exponent[MaxLights];
        for (const TGLLightSource* light : scene.Lights()) {
            if (count == MaxLights) break;
            if (!light->Shining() || !SubtreeVisible(*light)) continue;
            glm::vec3 p = light->AbsolutePosition();
            glm::vec3 d = light->AbsoluteDirection();
            if (light->LightStyle() == lsParallel) {
                positions[count] = glm::vec4(glm::mat3(FView) * -d, 0);
            } else {
                positions[count] = FView * glm::vec4(p, 1);
            }
            directions[count] = glm::normalize(glm::mat3(FView) * d);
            ambient[count] = light->Ambient().Color();
            diffuse[count] = light->Diffuse().Color();
            attenuation[count] = {light->ConstAttenuation(), light->LinearAttenuation(), light->QuadraticAttenuation()};
            bool cone = light->LightStyle() == lsSpot && light->SpotCutOff() < 180;
            cutOff[count] = cone ? std::cos(glm::radians(light->SpotCutOff())) : -2.0f;
            exponent[count] = light->SpotExponent();
            ++count;
        }
        glUniform1i(FLightCount, count);
        if (count) {
            glUniform4fv(FLightPosition, count, glm::value_ptr(positions[0]));
            glUniform3fv(FLightDirection, count, glm::value_ptr(directions[0]));
            glUniform4fv(FLightAmbient, count, glm::value_ptr(ambient[0]));
            glUniform4fv(FLightDiffuse, count, glm::value_ptr(diffuse[0]));
            glUniform3fv(FLightAttenuation, count, glm::value_ptr(attenuation[0]));
            glUniform1fv(FLightCosCutOff, count, cutOff);
            glUniform1fv(FLightSpotExponent, count, exponent);
        }
        glUniform4fv(FGlobalAmbient, 1, glm::value_ptr(GlobalAmbient));
        glUniformMatrix4fv(FProjectionLoc, 1, GL_FALSE, glm::value_ptr(FProjection));
        glUniform1i(FTextureLoc, 0);
        glUseProgram(FLine);
        glUniformMatrix4fv(FLineProjection, 1, GL_FALSE, glm::value_ptr(FProjection));
    }

    void Collect(const TGLBaseSceneObject& object) {
        if (!object.Visible()) return;   // hides the whole subtree
        const glm::mat4& model = object.AbsoluteMatrix();
        if (auto* cube = dynamic_cast<const TGLDummyCube*>(&object)) {
            if (cube->VisibleAtRunTime() || cube->ShowAxes()) FLines.push_back({cube, model, 0});
        } else if (auto* shape = dynamic_cast<const TGLSceneObject*>(&object)) {
            float depth = -(FView * model[3]).z;
            DrawItem item{shape, model, depth};
            if (shape->Material().BlendingMode() == bmTransparency) FBlended.push_back(item);
            else FOpaque.push_back(item);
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

    void UseMaterial(const TGLMaterial& material, bool blended, bool texturable) {
        const TGLFaceProperties& front = material.FrontProperties();
        glUniform4fv(FDiffuse, 1, glm::value_ptr(front.Diffuse.Color()));
        glUniform4fv(FAmbient, 1, glm::value_ptr(front.Ambient.Color()));
        glUniform1i(FDiscardClear, blended ? 1 : 0);
        GLuint texture = 0;
        if (texturable && material.Texture().Enabled() && !material.Texture().Image().IsEmpty())
            texture = Texture(material.Texture().Image());
        glUniform1i(FTextured, texture ? 1 : 0);
        if (texture) {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, texture);
        }
    }

    GLuint Texture(const TGLTextureImage& image) {
        GpuTexture& t = FTextures[image.ImageVersion()];
        t.LastFrame = FFrame;
        if (t.Name) return t.Name;
        const TGLBitmap& bitmap = image.Bitmap();
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        if (bitmap.Width > maxSize || bitmap.Height > maxSize) return 0;
        // Rows top to bottom in the bitmap; texture coordinate t = 0 is the picture's bottom row.
        std::vector<std::uint8_t> flipped(bitmap.Rgba.size());
        const std::size_t row = static_cast<std::size_t>(bitmap.Width) * 4;
        for (int y = 0; y < bitmap.Height; ++y)
            std::copy_n(&bitmap.Rgba[static_cast<std::size_t>(bitmap.Height - 1 - y) * row], row, &flipped[y * row]);
        glGenTextures(1, &t.Name);
        glBindTexture(GL_TEXTURE_2D, t.Name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bitmap.Width, bitmap.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        return t.Name;
    }

    void SetModel(const glm::mat4& model) {
        glm::mat4 modelView = FView * model;
        glUniformMatrix4fv(FModelView, 1, GL_FALSE, glm::value_ptr(modelView));
        glm::mat3 normal = glm::mat3(modelView);
        if (std::fabs(glm::determinant(normal)) > 1e-20f) normal = glm::transpose(glm::inverse(normal));
        glUniformMatrix3fv(FNormalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
    }

    void DrawMesh(const GpuMesh& mesh, TRenderStats& stats) {
        if (!mesh.Count) return;
        glBindVertexArray(mesh.Vao);
        glDrawArrays(mesh.Mode, 0, mesh.Count);
        ++stats.DrawCalls;
        if (mesh.Mode == GL_TRIANGLES) stats.Triangles += static_cast<std::uint64_t>(mesh.Count / 3);
    }

    void Draw(const DrawItem& item, TRenderStats& stats, bool blended) {
        glUseProgram(FLit);
        glUniform3f(FOffset, 0, 0, 0);
        const auto* object = static_cast<const TGLSceneObject*>(item.Object);
        ++stats.Objects;
        if (auto* text = dynamic_cast<const TGLSpaceText*>(object)) {
            const TTextLayout& layout = Prepare(*text);
            if (layout.Glyphs.empty()) return;
            UseMaterial(text->Material(), blended, false);
            SetModel(item.Model);
            for (const auto& glyph : layout.Glyphs) {
                if (!glyph.Mesh || glyph.Mesh->Vertices.empty()) continue;
                GpuMesh& mesh = GlyphMesh(*glyph.Mesh);
                glUniform3f(FOffset, glyph.X, glyph.Y, 0);
                DrawMesh(mesh, stats);
            }
            glUniform3f(FOffset, 0, 0, 0);
        } else if (auto* plane = dynamic_cast<const TGLPlane*>(object)) {
            UseMaterial(plane->Material(), blended, true);
            SetModel(item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(plane->Width(), plane->Height(), 1)));
            DrawMesh(FPlane, stats);
        } else if (auto* cube = dynamic_cast<const TGLCube*>(object)) {
            UseMaterial(cube->Material(), blended, true);
            SetModel(item.Model * glm::scale(glm::mat4(1.0f), glm::vec3(cube->CubeWidth(), cube->CubeHeight(), cube->CubeDepth())));
            DrawMesh(FCube, stats);
        } else if (auto* arrow = dynamic_cast<const TGLArrowLine*>(object)) {
            GpuMesh& mesh = FArrows[arrow->Id()];
            mesh.LastFrame = FFrame;
            if (mesh.Version != arrow->StructureVersion() || !mesh.Vao) {
                Upload(mesh, ArrowVertices(*arrow), {3, 3, 2}, GL_TRIANGLES);
                mesh.Version = arrow->StructureVersion();
            }
            UseMaterial(arrow->Material(), blended, false);
            SetModel(item.Model);
            DrawMesh(mesh, stats);
        }
    }

    GpuMesh& GlyphMesh(const TGlyphMesh& glyph) {
        GpuMesh& mesh = FGlyphs[glyph.Id];
        mesh.LastFrame = FFrame;
        if (!mesh.Vao) {
            // Glyph vertices are position + normal; texture coordinates read as a constant 0.
            Upload(mesh, glyph.Vertices, {3, 3}, GL_TRIANGLES);
            glBindVertexArray(mesh.Vao);
            glDisableVertexAttribArray(2);
            glVertexAttrib2f(2, 0, 0);
            glBindVertexArray(0);
        }
        return mesh;
    }

    void DrawLines(TRenderStats& stats) {
        if (FLines.empty()) return;
        glUseProgram(FLine);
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
        for (auto it = FArrows.begin(); it != FArrows.end();) {
            if (stale(it->second.LastFrame)) { it->second.Release(); it = FArrows.erase(it); }
            else ++it;
        }
        for (auto it = FTextures.begin(); it != FTextures.end();) {
            if (stale(it->second.LastFrame)) { glDeleteTextures(1, &it->second.Name); it = FTextures.erase(it); }
            else ++it;
        }
        // Glyph meshes are shared by every text and stay for the context's life.
    }

    GLuint FLit = 0, FLine = 0;
    GLint FModelView = -1, FProjectionLoc = -1, FNormalMatrix = -1, FOffset = -1, FDiffuse = -1, FAmbient = -1,
          FGlobalAmbient = -1, FLightCount = -1, FLightPosition = -1, FLightDirection = -1, FLightAmbient = -1,
          FLightDiffuse = -1, FLightAttenuation = -1, FLightCosCutOff = -1, FLightSpotExponent = -1, FTextured = -1,
          FDiscardClear = -1, FTextureLoc = -1;
    GLint FLineModelView = -1, FLineProjection = -1, FLineDistanceScale = -1, FLineStipple = -1, FLineStipplePeriod = -1;
    GpuMesh FPlane, FCube, FWireCube, FAxes;
    std::unordered_map<std::uint64_t, GpuMesh> FGlyphs;
    std::unordered_map<std::uint64_t, GpuMesh> FArrows;
    std::unordered_map<std::uint64_t, GpuTexture> FTextures;
    std::unordered_map<std::uint64_t, TextLayoutCache> FLayouts;
    std::vector<DrawItem> FOpaque, FBlended, FLines;
    glm::mat4 FView{1.0f}, FProjection{1.0f};
    float FDepthOfView = 100;
    std::uint64_t FFrame = 0;
};

TGLRenderer::TGLRenderer() : FImpl(std::make_unique<Impl>()) {}
TGLRenderer::~TGLRenderer() = default;

void TGLRenderer::Render(TGLCamera& camera, int width, int height, TColor background) {
    FImpl->Render(camera, width, height, background, FStats);
}

} // namespace ovalon
