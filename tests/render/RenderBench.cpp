#include <cstdio>
// Frame time of a marquee-like scene against a raw-GL draw of the same triangles, and the glyph
// cache's hit and cold costs. Run: render_bench [--benchmark_filter=...]
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>
#include <glm/gtc/type_ptr.hpp>

#include "render/OffscreenContext.h"
#include "render/Renderer.h"
#include "render/TextOutlines.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

constexpr int W = 800, H = 600;

const char* Strings[] = {"Breaking news of the day", "Weather: sunny, 24 degrees", "Markets close higher",
                         "Hello World", "Ovalon marquee 2.4"};

// Which objects of the scene a run draws: both kinds, or the texts or the blended planes alone.
enum Parts { AllParts, TextsOnly, PlanesOnly };

struct MarqueeScene {
    TGLScene Scene;
    TGLCamera* Camera;
    std::vector<TGLSpaceText*> Texts;
    std::vector<TGLPlane*> Planes;

    explicit MarqueeScene(Parts parts = AllParts) {
        Camera = Scene.Cameras().AddNewChild<TGLCamera>();
        auto* target = Scene.Objects().AddNewChild<TGLDummyCube>();
        Camera->SetTargetObject(target);
        Camera->Position().SetPoint(0, 0, 5);
        target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
        auto* items = Scene.Objects().AddNewChild<TGLDummyCube>();
        for (int i = 0; i < 2; ++i) {
            auto* plane = items->AddNewChild<TGLPlane>();
            plane->Material().SetBlendingMode(bmTransparency);
            plane->Material().FrontProperties().Diffuse.SetColor(0.2f + 0.5f * i, 0.4f, 0.8f, 0.5f);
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
            text->Position().SetPoint(-9.0f + static_cast<float>(i % 4) * 6,
                                      -2.0f + static_cast<float>(i / 4), 0);
            text->Scale().SetPoint(0.6f, 0.6f, 0.6f);
            text->SetVisible(parts != PlanesOnly);
            Texts.push_back(text);
        }
    }
};

struct Target {
    GLuint Fbo = 0, Color = 0, Depth = 0;
    Target() {
        glGenFramebuffers(1, &Fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, Fbo);
        glGenRenderbuffers(1, &Color);
        glBindRenderbuffer(GL_RENDERBUFFER, Color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, Color);
        glGenRenderbuffers(1, &Depth);
        glBindRenderbuffer(GL_RENDERBUFFER, Depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, Depth);
    }
    ~Target() {
        glDeleteFramebuffers(1, &Fbo);
        glDeleteRenderbuffers(1, &Color);
        glDeleteRenderbuffers(1, &Depth);
    }
};

TOffscreenContext& Context() {
    static TOffscreenContext* context = new TOffscreenContext();
    return *context;
}

void BM_SceneFrame(benchmark::State& state) {
    Context().MakeCurrent();
    {
        MarqueeScene scene(static_cast<Parts>(state.range(0)));
        Target target;
        TGLRenderer& renderer = Context().Renderer();
        renderer.Render(*scene.Camera, W, H, 0);
        for (auto _ : state) {
            renderer.Render(*scene.Camera, W, H, 0);
            glFinish();
        }
        {
            unsigned char px[4];
            glReadPixels(400, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            fprintf(stderr, "PROBE %d %d %d %d\n", px[0], px[1], px[2], px[3]);
        }
        state.counters["triangles"] = static_cast<double>(renderer.LastFrameStats().Triangles);
        state.counters["draw_calls"] = renderer.LastFrameStats().DrawCalls;
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    }
    Context().DoneCurrent();
}
BENCHMARK(BM_SceneFrame)
    ->ArgName("parts")
    ->Arg(AllParts)
    ->Arg(TextsOnly)
    ->Arg(PlanesOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same triangles (texts in world space, the planes) in one buffer, one draw, one simple lit
// shader with the scene's blending on: what the hardware path costs without the scene graph.
void BM_RawGlSameTriangles(benchmark::State& state) {
    Context().MakeCurrent();
    {
        const auto parts = static_cast<Parts>(state.range(0));
        MarqueeScene scene(parts);
        Target target;
        Context().Renderer().Render(*scene.Camera, W, H, 0);   // lays the texts out
        // In the scene's drawing order: blended objects farthest first, so that the far plane shows
        // through the near one as it does in the scene (drawn near first, it would fail the depth test).
        std::vector<float> data;
        for (int i = 1; i >= 0 && parts != TextsOnly; --i) {
            float z = -1.0f - static_cast<float>(i);
            float quad[6][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, -5}, {5, 5}, {-5, 5}};
            for (auto& q : quad) data.insert(data.end(), {q[0], q[1], z, 0, 0, 1});
        }
        for (TGLSpaceText* text : scene.Texts) {
            if (parts == PlanesOnly) break;
            TTextLayout layout =
                TGlyphCache::Instance().Layout(text->Text(), text->Font(), text->Extrusion(), text->Adjust());
            const glm::mat4& m = text->AbsoluteMatrix();
            for (const auto& g : layout.Glyphs) {
                const auto& v = g.Mesh->Vertices;
                for (std::size_t i = 0; i + 5 < v.size(); i += 6) {
                    glm::vec3 p = glm::vec3(m * glm::vec4(v[i] + g.X, v[i + 1] + g.Y, v[i + 2], 1));
                    glm::vec3 n = glm::normalize(glm::mat3(m) * glm::vec3(v[i + 3], v[i + 4], v[i + 5]));
                    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
                }
            }
        }
        const char* vs = "#version 330 core\nlayout(location=0) in vec3 p; layout(location=1) in vec3 n;"
                         "uniform mat4 mvp; out vec3 vn; out vec3 vp; void main(){ vn=n; vp=p; "
                         "gl_Position=mvp*vec4(p,1);}";
        const char* fs = "#version 330 core\nin vec3 vn; in vec3 vp; out vec4 c; uniform vec3 light;"
                         "void main(){ float d=max(dot(normalize(vn),normalize(light-vp)),0.0); "
                         "c=vec4(vec3(0.04+0.8*d),0.5);}";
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
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                     GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
        glm::mat4 mvp = scene.Camera->ProjectionMatrix(W, H) * scene.Camera->ViewMatrix();
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "mvp"), 1, GL_FALSE, glm::value_ptr(mvp));
        glUniform3f(glGetUniformLocation(program, "light"), 0, 0, 4);
        const GLsizei count = static_cast<GLsizei>(data.size() / 6);
        for (auto _ : state) {
            glViewport(0, 0, W, H);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDrawArrays(GL_TRIANGLES, 0, count);
            glFinish();
        }
        {
            unsigned char px[4];
            glReadPixels(400, 50, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            fprintf(stderr, "PROBE %d %d %d %d\n", px[0], px[1], px[2], px[3]);
        }
        state.counters["triangles"] = count / 3;
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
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
    Context().MakeCurrent();
    {
        MarqueeScene scene(PlanesOnly);
        std::string text;
        for (int line = 0; line < 40; ++line) {
            for (int i = 0; i < 20; ++i) text += Strings[(line + i) % 5][i % 5];
            for (int i = 0; i < 80; ++i) text += Strings[i % 5][(line + i) % 11];
            text += '\n';
        }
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

TFont Arial() {
    TFont f;
    f.Name = "Arial";
    return f;
}

void BM_GlyphLayoutHit(benchmark::State& state) {
    TGlyphCache& cache = TGlyphCache::Instance();
    cache.Layout("Hello World", Arial(), 0.3f, {});
    for (auto _ : state) benchmark::DoNotOptimize(cache.Layout("Hello World", Arial(), 0.3f, {}));
}
BENCHMARK(BM_GlyphLayoutHit)->Unit(benchmark::kMicrosecond);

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

BENCHMARK_MAIN();
