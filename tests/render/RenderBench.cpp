// Frame time of a marquee-like scene against a raw-GL draw of the same picture, and the glyph
// cache's hit and cold costs. Run: render_bench [--benchmark_filter=...]; it exits with 1 when the
// raw-GL picture is not the scene's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "render/OffscreenContext.h"
#include "render/Renderer.h"
#include "render/TextOutlines.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

// Frame size for every marquee benchmark. Target's defaults and ReadFrame both use it, so the
// scene's frame and the raw-GL frame are compared pixel for pixel over the same 800 x 600 = 480000
// pixels.
constexpr int W = 800, H = 600;

// The texts cycle through these five by i % 5. BM_LongTextFrame also picks single characters from
// them at indexes up to 10, which stays inside the shortest string, "Hello World" with 11
// characters.
const char* Strings[] = {"Breaking news of the day", "Weather: sunny, 24 degrees", "Markets close higher",
                         "Hello World", "Ovalon marquee 2.4"};

// Which objects of the scene a run draws: both kinds, or the texts or the blended planes alone.
enum Parts { AllParts, TextsOnly, PlanesOnly };

// Builds one scene graph and keeps pointers to its camera, light, planes and texts. Benchmarks
// reach these objects through the pointers instead of searching the tree.
struct MarqueeScene {
    TGLScene Scene;
    TGLCamera* Camera;
    TGLLightSource* Light;
    // In creation order: Texts[i] is the text built with index i, and Planes[0] is the nearer
    // plane.
    std::vector<TGLSpaceText*> Texts;
    std::vector<TGLPlane*> Planes;

    // Every Parts value builds the same objects; parts only switches visibility. The light hangs
    // under the camera's target, so its (0,0,4) is in the target's frame.
    explicit MarqueeScene(Parts parts = AllParts) {
        Camera = Scene.Cameras().AddNewChild<TGLCamera>();
        auto* target = Scene.Objects().AddNewChild<TGLDummyCube>();
        Camera->SetTargetObject(target);
        Camera->Position().SetPoint(0, 0, 5);
        Light = target->AddNewChild<TGLLightSource>();
        Light->Position().SetPoint(0, 0, 4);
        auto* items = Scene.Objects().AddNewChild<TGLDummyCube>();
        for (int i = 0; i < 2; ++i) {
            auto* plane = items->AddNewChild<TGLPlane>();
            plane->Material().SetBlendingMode(bmTransparency);
            // Plane 0 gets red 0.2 and plane 1 gets red 0.7, both at alpha 0.5, so each blends
            // over what lies behind it.
            plane->Material().FrontProperties().Diffuse.SetColor(0.2f + 0.5f * i, 0.4f, 0.8f, 0.5f);
            // Plane 0 sits at z = -1 and plane 1 at z = -2, so Planes[1] is the farther one. The
            // reverse loop in BM_RawGlSameTriangles relies on this order.
            plane->Position().SetZ(-1.0f - i);
            plane->Scale().SetPoint(10, 10, 10);
            plane->SetVisible(parts != TextsOnly);
            Planes.push_back(plane);
        }
        for (int i = 0; i < 20; ++i) {
            auto* text = items->AddNewChild<TGLSpaceText>();
            text->SetText(Strings[i % 5]);
            text->SetExtrusion(0.3f);
            text->SetHorzAdjust(haCenter);
            text->SetVertAdjust(vaCenter);
            text->Material().SetBlendingMode(bmTransparency);
            // Four columns by five rows. i % 4 gives x = -9, -3, 3 or 9, and i / 4 gives y = -2 to
            // 2. For example, i = 7 lands at (9, -1, 0).
            text->Position().SetPoint(-9.0f + static_cast<float>(i % 4) * 6,
                                      -2.0f + static_cast<float>(i / 4), 0);
            text->Scale().SetPoint(0.6f, 0.6f, 0.6f);
            text->SetVisible(parts != PlanesOnly);
            Texts.push_back(text);
        }
    }
};

// An offscreen framebuffer with RGBA8 colour and 24-bit depth renderbuffers. The constructor
// leaves it bound to GL_FRAMEBUFFER. The destructor issues GL deletes, so a Target must die while
// the context is still current; the benchmarks scope it in an inner block for this reason.
struct Target {
    GLuint Fbo = 0, Color = 0, Depth = 0;
    explicit Target(int width = W, int height = H) {
        glGenFramebuffers(1, &Fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
        glGenRenderbuffers(1, &Color);
        glBindRenderbuffer(GL_RENDERBUFFER, Color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Color);
        glGenRenderbuffers(1, &Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
    }
    ~Target() {
        glDeleteFramebuffers(1, &Fbo);
        glDeleteRenderbuffers(1, &Color);
        glDeleteRenderbuffers(1, &Depth);
    }
};

// Created on the first call and never deleted. One context therefore serves every benchmark until
// the process exits.
TOffscreenContext& Context() {
    static TOffscreenContext* context = new TOffscreenContext();
    return *context;
}

// The inner block destroys the scene and the Target before DoneCurrent, while their GL context is
// still current. The untimed first Render lays out the texts, which keeps that cost out of the
// loop.
void BM_SceneFrame(benchmark::State& state) {
    Context().MakeCurrent();
    {
        MarqueeScene scene(static_cast<Parts>(state.range(0)));
        Target target;
        TGLRenderer& renderer = Context().Renderer();
        renderer.Render(*scene.Camera, W, H, 0);
        for (auto _ : state) {
            renderer.Render(*scene.Camera, W, H, 0);
            // Waits for the GPU to finish, so each iteration times the whole frame and not just
            // command submission.
            glFinish();
        }
        // These counters read the stats of the last timed frame only.
        state.counters["triangles"] = static_cast<double>(renderer.LastFrameStats().Triangles);
        state.counters["draw_calls"] = renderer.LastFrameStats().DrawCalls;
        // kIsRate divides the iteration count by the elapsed time. With UseRealTime that gives
        // frames per wall-clock second.
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    Context().DoneCurrent();
}
// One run per Parts value; state.range(0) carries the value into the benchmark.
BENCHMARK(BM_SceneFrame)
    ->ArgName("parts")
    ->Arg(AllParts)
    ->Arg(TextsOnly)
    ->Arg(PlanesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The demo's look at full screen: a backdrop picture of 512 x 512 filling the view (as the example's sky,
// faded in to nearly full alpha), alone, with texts in front, or hidden (the frame's fixed cost). CPU time
// of the whole process per frame, the rasteriser's threads included.
constexpr int ScreenW = 1280, ScreenH = 1024;
enum BackdropParts { BackdropOnly, BackdropAndTexts, NoBackdrop };

// Holds a 60x scaled textured plane marked as a backdrop, plus up to three texts in front of it.
struct BackdropScene {
    TGLScene Scene;
    TGLCamera* Camera;
    TGLPlane* Sky;

    // The texts' loop condition tests parts first, so for any value other than BackdropAndTexts it
    // makes no texts.
    explicit BackdropScene(BackdropParts parts) {
        Camera = Scene.Cameras().AddNewChild<TGLCamera>();
        auto* target = Scene.Objects().AddNewChild<TGLDummyCube>();
        Camera->SetTargetObject(target);
        Camera->Position().SetPoint(0.5f, 0.4f, 5);
        target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 2, 4);
        auto* items = Scene.Objects().AddNewChild<TGLDummyCube>();
        Sky = items->AddNewChild<TGLPlane>();
        Sky->Material().SetBlendingMode(bmTransparency);
        Sky->Material().FrontProperties().Diffuse.SetAlpha(0.99f);
        Sky->Material().Texture().SetEnabled(true);
        // A 512 x 512 RGBA picture built row by row: red = x / 2, green = y / 2, blue = (x * y /
        // 37) & 0xFF, alpha 255. For example, x = 100 and y = 50 give (50, 25, 135). reserve
        // covers all 1048576 bytes up front.
        TGLBitmap picture{512, 512, {}};
        picture.Rgba.reserve(std::size_t{512} * 512 * 4);
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                picture.Rgba.insert(picture.Rgba.end(), {std::uint8_t(x / 2), std::uint8_t(y / 2),
                                                         std::uint8_t((x * y / 37) & 0xFF), 255});
        // The picture is moved into the image and not used afterwards.
        Sky->Material().Texture().Image().SetImage(std::move(picture));
        Sky->Position().SetZ(-2);
        Sky->Scale().SetPoint(60, 60, 60);
        Sky->SetBackdrop(true);
        Sky->SetVisible(parts != NoBackdrop);
        for (int i = 0; parts == BackdropAndTexts && i < 3; ++i) {
            auto* text = items->AddNewChild<TGLSpaceText>();
            text->SetText(Strings[i]);
            text->SetExtrusion(0.3f);
            text->SetHorzAdjust(haCenter);
            text->Material().SetBlendingMode(bmTransparency);
            text->Material().FrontProperties().Diffuse.SetColor(0.2f, 0.8f, 1, 1);
            // Steps down and to the right: i = 0 at (-1, -0.3), i = 1 at (0, -0.9), i = 2 at (1,
            // -1.5).
            text->Position().SetPoint(-1.0f + static_cast<float>(i), -0.3f - 0.6f * static_cast<float>(i), 0);
        }
    }
};

// Renders at 1280 x 1024 on the clear colour 0x081020. The glFinish after the untimed frame makes
// sure the GPU has finished it before timing starts.
void BM_BackdropFrame(benchmark::State& state) {
    Context().MakeCurrent();
    {
        BackdropScene scene(static_cast<BackdropParts>(state.range(0)));
        Target target(ScreenW, ScreenH);
        TGLRenderer& renderer = Context().Renderer();
        renderer.Render(*scene.Camera, ScreenW, ScreenH, 0x081020);
        glFinish();
        for (auto _ : state) {
            renderer.Render(*scene.Camera, ScreenW, ScreenH, 0x081020);
            glFinish();
        }
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    Context().DoneCurrent();
}
// Both times are reported. The process CPU time adds the rasteriser's threads to the wall-clock
// frame time.
BENCHMARK(BM_BackdropFrame)
    ->ArgName("parts")
    ->Arg(BackdropOnly)
    ->Arg(BackdropAndTexts)
    ->Arg(NoBackdrop)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Set when the raw-GL reference drew another picture than the scene; main() then fails.
bool PicturesDiffer = false;

// Reads the bound read framebuffer as RGBA, 4 bytes per pixel, bottom row first, which is
// glReadPixels' order.
std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(std::size_t{W} * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The reference must show what the scene shows, or its time says nothing: the two frames may differ only
// by rounding, on the odd edge pixel, and must show something.
void ComparePictures(benchmark::State& state, const std::vector<unsigned char>& scene,
                     const std::vector<unsigned char>& raw) {
    // first starts at scene.size(), meaning no differing pixel seen yet; it is later set to the
    // byte offset of the first one.
    std::size_t differing = 0, lit = 0, first = scene.size();
    for (std::size_t i = 0; i < scene.size(); i += 4) {
        bool differs = false;
        // The uint8 values promote to int, so the difference can go negative before abs. Only R, G
        // and B are compared, with a tolerance of 2; alpha is ignored.
        for (std::size_t c = 0; c < 3; ++c) differs |= std::abs(scene[i + c] - raw[i + c]) > 2;
        if (differs && first == scene.size()) first = i;
        differing += differs;
        // + binds tighter than !=, so a pixel counts as lit when its scene R + G + B is not zero.
        lit += scene[i] + scene[i + 1] + scene[i + 2] != 0;
    }
    const std::size_t pixels = scene.size() / 4;
    state.counters["differing_pixels"] = static_cast<double>(differing);
    // Passes when at most 1 pixel in 200 differs (2400 of 480000) and at least 1 in 20 is lit
    // (24000).
    if (differing * 200 <= pixels && lit * 20 >= pixels) return;
    PicturesDiffer = true;
    char message[200];
    // If no pixel differed, the failure can only come from the lit count, so the message reports
    // that instead.
    if (first == scene.size())
        std::snprintf(message, sizeof message, "the scene drew almost nothing (%zu lit pixels)", lit);
    else
        std::snprintf(message, sizeof message,
                      "the raw-GL picture is not the scene's: %zu pixels differ, first at (%zu, %zu): scene "
                      "%d %d %d, raw %d %d %d",
                      differing, first / 4 % W, first / 4 / W, scene[first], scene[first + 1], scene[first + 2],
                      raw[first], raw[first + 1], raw[first + 2]);
    std::fprintf(stderr, "%s\n", message);
    // Marks this run as errored in the report. PicturesDiffer then makes main return 1.
    state.SkipWithError(message);
}

// One vertex of the reference: world position and normal, then the colours of its object's material.
void AddVertex(std::vector<float>& data, glm::vec3 p, glm::vec3 n, const TGLMaterial& material) {
    // Reads the front diffuse and ambient afresh for every vertex and appends 13 floats. That
    // order must match VertexFloats and the attribute sizes {3, 3, 4, 3}.
    const glm::vec4& diffuse = material.FrontProperties().Diffuse.Color();
    const glm::vec4& ambient = material.FrontProperties().Ambient.Color();
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, diffuse.r, diffuse.g, diffuse.b, diffuse.a,
                             ambient.r, ambient.g, ambient.b});
}
// 3 position + 3 normal + 4 diffuse + 3 ambient floats; used for both the stride and the vertex
// count.
constexpr int VertexFloats = 13;

// The same triangles (texts in world space, the planes) in one buffer, one draw, one shader with the
// renderer's lighting for the scene's one point light and each object's material colours, and the scene's
// blending on: what the hardware path costs without the scene graph. Checked against the scene's frame.
void BM_RawGlSameTriangles(benchmark::State& state) {
    Context().MakeCurrent();
    {
        const auto parts = static_cast<Parts>(state.range(0));
        MarqueeScene scene(parts);
        Target target;
        Context().Renderer().Render(*scene.Camera, W, H, 0);   // lays the texts out
        // Read right after the scene's frame, before anything else draws into the bound
        // framebuffer.
        const std::vector<unsigned char> sceneFrame = ReadFrame();
        // In the scene's drawing order: blended objects farthest first, so that the far plane shows
        // through the near one as it does in the scene (drawn near first, it would fail the depth test).
        std::vector<float> data;
        // Runs i = 1 then i = 0, and not at all for TextsOnly.
        for (int i = 1; i >= 0 && parts != TextsOnly; --i) {
            const TGLPlane& plane = *scene.Planes[static_cast<std::size_t>(i)];
            // A unit quad spanning -0.5 to 0.5, stretched to the plane's Width and Height, then
            // placed in world space by its absolute matrix.
            const glm::mat4 m = plane.AbsoluteMatrix() *
                                glm::scale(glm::mat4(1.0f), glm::vec3(plane.Width(), plane.Height(), 1));
            // The inverse-transpose of the upper 3 x 3 keeps the normal perpendicular under
            // scaling. Normalizing undoes the length the 10x scale adds.
            const glm::vec3 n = glm::normalize(glm::transpose(glm::inverse(glm::mat3(m))) * glm::vec3(0, 0, 1));
            // Both triangles wind counter-clockwise when seen from +z, the side the camera stands
            // on.
            const float quad[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                      {-0.5f, -0.5f}, {0.5f, 0.5f},  {-0.5f, 0.5f}};
            for (const auto& q : quad) AddVertex(data, glm::vec3(m * glm::vec4(q[0], q[1], 0, 1)), n, plane.Material());
        }
        // Each text is laid out again through the shared glyph cache, using its own font,
        // extrusion and adjustment. For PlanesOnly the break ends the loop at once.
        for (TGLSpaceText* text : scene.Texts) {
            if (parts == PlanesOnly) break;
            TTextLayout layout =
                TGlyphCache::Instance().Layout(text->Text(), text->Font(), text->Extrusion(), text->Adjust());
            const glm::mat4& m = text->AbsoluteMatrix();
            const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
            for (const auto& g : layout.Glyphs) {
                const auto& v = g.Mesh->Vertices;
                // Glyph vertices come as six floats, position then normal. i + 5 < size stops at
                // the last complete vertex. Every three appended vertices form one triangle of the
                // single draw.
                for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
                    // The glyph's pen offset (g.X, g.Y) shifts it within the text's own frame
                    // before the text's absolute matrix applies.
                    glm::vec3 p = glm::vec3(m * glm::vec4(v[i] + g.X, v[i + 1] + g.Y, v[i + 2], 1));
                    glm::vec3 n = glm::normalize(normalMatrix * glm::vec3(v[i + 3], v[i + 4], v[i + 5]));
                    AddVertex(data, p, n, text->Material());
                }
            }
        }
        // The renderer's lit shader for one point light of constant attenuation: the scene's ambient
        // (0.2 grey) and the light's ambient by the material's ambient, Lambert by the material's diffuse.
        const char* vs = "#version 330 core\n"
                         "layout(location=0) in vec3 p; layout(location=1) in vec3 n;"
                         "layout(location=2) in vec4 diffuse; layout(location=3) in vec3 ambient;"
                         "uniform mat4 mvp; out vec3 vn; out vec3 vp; out vec4 vd; out vec3 va;"
                         "void main(){ vn=n; vp=p; vd=diffuse; va=ambient; gl_Position=mvp*vec4(p,1);}";
        // The light direction is taken per fragment from the interpolated world position. There is
        // no attenuation or specular term, and the fragment's alpha is the material's diffuse
        // alpha, clamped.
        const char* fs = "#version 330 core\n"
                         "in vec3 vn; in vec3 vp; in vec4 vd; in vec3 va; out vec4 c;"
                         "uniform vec3 light; uniform vec3 lightAmbient; uniform vec3 lightDiffuse;"
                         "void main(){ float d=max(dot(normalize(vn),normalize(light-vp)),0.0);"
                         "vec3 color=vec3(0.2)*va + lightAmbient*va + d*lightDiffuse*vd.rgb;"
                         "c=vec4(clamp(color,0.0,1.0),clamp(vd.a,0.0,1.0));}";
        // Creates, sources and compiles one shader and returns its name for attaching to the
        // program.
        auto compile = [](GLenum type, const char* src) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            return s;
        };
        GLuint program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
        glLinkProgram(program);
        GLuint vao, vbo;
        glGenVertexArrays(1, &vao);
        glGenBuffers(1, &vbo);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        // The whole vertex array is uploaded once before timing, so the timed loop only sets state
        // and issues one draw.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        const GLsizei stride = VertexFloats * sizeof(float);
        const int sizes[] = {3, 3, 4, 3};
        // The offset accumulates the previous attributes' sizes: attributes 0 to 3 start at floats
        // 0, 3, 6 and 10. These match the shader's locations and AddVertex's order.
        for (GLuint attribute = 0, offset = 0; attribute < 4; offset += sizes[attribute++]) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(std::uintptr_t{offset} * sizeof(float)));
        }
        // Vertices are already in world space, so projection times view is the whole transform. It
        // uses the same W x H as the scene's frame.
        glm::mat4 mvp = scene.Camera->ProjectionMatrix(W, H) * scene.Camera->ViewMatrix();
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "mvp"), 1, GL_FALSE, glm::value_ptr(mvp));
        // The light is a child of the target, so its absolute position is what matches the
        // world-space vertices.
        const glm::vec3 light = scene.Light->AbsolutePosition();
        glUniform3fv(glGetUniformLocation(program, "light"), 1, glm::value_ptr(light));
        // vec3 drops the colour's alpha, which the shader does not use.
        glUniform3fv(glGetUniformLocation(program, "lightAmbient"), 1,
                     glm::value_ptr(glm::vec3(scene.Light->Ambient().Color())));
        glUniform3fv(glGetUniformLocation(program, "lightDiffuse"), 1,
                     glm::value_ptr(glm::vec3(scene.Light->Diffuse().Color())));
        // Vertex count: total floats divided by 13.
        const GLsizei count = static_cast<GLsizei>(data.size() / VertexFloats);
        for (auto _ : state) {
            glViewport(0, 0, W, H);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            // Colour uses ordinary alpha-over. Alpha becomes src.a + dst.a * (1 - src.a), so a 0.5
            // plane over the clear alpha of 1 gives 0.5 + 0.5 = 1 and the frame stays opaque.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDrawArrays(GL_TRIANGLES, 0, count);
            glFinish();
        }
        // Compares the last timed frame with the scene's frame, read back after timing has ended.
        ComparePictures(state, sceneFrame, ReadFrame());
        state.counters["triangles"] = count / 3;
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        // The buffer, vertex array and program are deleted inside the block, while the context is
        // still current.
        glDeleteBuffers(1, &vbo);
        glDeleteVertexArrays(1, &vao);
        glDeleteProgram(program);
    }
    Context().DoneCurrent();
}
BENCHMARK(BM_RawGlSameTriangles)
    ->ArgName("parts")
    ->Arg(AllParts)
    ->Arg(TextsOnly)
    ->Arg(PlanesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One long text (40 lines of 100 characters): drawn from the shared glyph meshes rather than from a
// buffer of its own.
void BM_LongTextFrame(benchmark::State& state) {
    // PlanesOnly hides the twenty marquee texts, so the one long text and the two planes make up
    // the frame.
    Context().MakeCurrent();
    {
        MarqueeScene scene(PlanesOnly);
        std::string text;
        for (int line = 0; line < 40; ++line) {
            // Each line is 20 + 80 characters plus the newline, so the whole text is 40 x 101 =
            // 4040 bytes. The first line starts with Strings[0][0], 'B'.
            for (int i = 0; i < 20; ++i) text += Strings[(line + i) % 5][i % 5];
            for (int i = 0; i < 80; ++i) text += Strings[i % 5][(line + i) % 11];
            text += '\n';
        }
        // Added at the root of Objects, so only its own 0.12 scale places it, centred on the
        // origin.
        auto* long_text = scene.Scene.Objects().AddNewChild<TGLSpaceText>();
        long_text->SetText(text);
        long_text->SetExtrusion(0.3f);
        long_text->SetHorzAdjust(haCenter);
        long_text->SetVertAdjust(vaCenter);
        long_text->Material().SetBlendingMode(bmTransparency);
        long_text->Scale().SetPoint(0.12f, 0.12f, 0.12f);
        Target target;
        TGLRenderer& renderer = Context().Renderer();
        renderer.Render(*scene.Camera, W, H, 0);
        for (auto _ : state) {
            renderer.Render(*scene.Camera, W, H, 0);
            glFinish();
        }
        state.counters["triangles"] = static_cast<double>(renderer.LastFrameStats().Triangles);
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    Context().DoneCurrent();
}
BENCHMARK(BM_LongTextFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A font with only its name set; every other field keeps the TFont defaults.
TFont Arial() {
    TFont f;
    f.Name = "Arial";
    return f;
}

// The call before the loop fills the cache, so every timed call takes the hit path. DoNotOptimize
// keeps the result from being discarded.
void BM_GlyphLayoutHit(benchmark::State& state) {
    TGlyphCache& cache = TGlyphCache::Instance();
    cache.Layout("Hello World", Arial(), 0.3f, {});
    for (auto _ : state) benchmark::DoNotOptimize(cache.Layout("Hello World", Arial(), 0.3f, {}));
}
BENCHMARK(BM_GlyphLayoutHit)->Unit(benchmark::kMicrosecond);

// Clear runs inside the timed loop, so each time includes clearing the cache as well as rebuilding
// the meshes.
void BM_GlyphLayoutCold(benchmark::State& state) {
    TGlyphCache& cache = TGlyphCache::Instance();
    cache.Layout("Hello World", Arial(), 0.3f, {});   // faces open; only the meshes are built anew
    for (auto _ : state) {
        cache.Clear();
        benchmark::DoNotOptimize(cache.Layout("Hello World", Arial(), 0.3f, {}));
    }
}
BENCHMARK(BM_GlyphLayoutCold)->Unit(benchmark::kMicrosecond);

}   // namespace

// Unrecognised arguments end the program with 1 before anything runs. After all runs, 1 also
// reports that a raw-GL picture failed its comparison.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return PicturesDiffer ? 1 : 0;
}
