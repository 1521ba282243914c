// The GL object handles and the renderer's hold on its objects, in an EGL surfaceless context.
#include <map>
#include <string>
#include <utility>

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include "render/GLObjects.h"
#include "render/OffscreenContext.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

// A context of its own, current for the test: its object names start at 1.
class ContextFixture : public testing::Test {
protected:
    // The fixture makes its context current before the test body runs and releases it afterwards,
    // so every GL call in the tests and in the Kind helpers below goes to this one context.
    ContextFixture() { context.MakeCurrent(); }
    ~ContextFixture() override { context.DoneCurrent(); }

    TOffscreenContext context;
};

// Generated names become objects when first bound; created ones (programs, shaders) at once.
struct BufferKind {
    using Handle = TGpuBuffer;
    // Binding the fresh name and then binding 0 makes it a real buffer object, which glIsBuffer
    // reports, and leaves no buffer bound for the next step of the test.
    static Handle Make() {
        Handle h = Handle::Create();
        glBindBuffer(GL_ARRAY_BUFFER, h.Name());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return h;
    }
    static bool Exists(GLuint name) { return glIsBuffer(name); }
};
struct VertexArrayKind {
    using Handle = TGpuVertexArray;
    static Handle Make() {
        Handle h = Handle::Create();
        glBindVertexArray(h.Name());
        glBindVertexArray(0);
        return h;
    }
    static bool Exists(GLuint name) { return glIsVertexArray(name); }
};
struct TextureKind {
    using Handle = TGpuTexture;
    static Handle Make() {
        Handle h = Handle::Create();
        glBindTexture(GL_TEXTURE_2D, h.Name());
        glBindTexture(GL_TEXTURE_2D, 0);
        return h;
    }
    static bool Exists(GLuint name) { return glIsTexture(name); }
};
struct FramebufferKind {
    using Handle = TGpuFramebuffer;
    static Handle Make() {
        Handle h = Handle::Create();
        glBindFramebuffer(GL_FRAMEBUFFER, h.Name());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return h;
    }
    static bool Exists(GLuint name) { return glIsFramebuffer(name); }
};
struct RenderbufferKind {
    using Handle = TGpuRenderbuffer;
    static Handle Make() {
        Handle h = Handle::Create();
        glBindRenderbuffer(GL_RENDERBUFFER, h.Name());
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return h;
    }
    static bool Exists(GLuint name) { return glIsRenderbuffer(name); }
};
struct ProgramKind {
    using Handle = TGpuProgram;
    // glCreateProgram makes the object at once, so no bind is needed before Exists can see it.
    static Handle Make() { return Handle::Create(); }
    static bool Exists(GLuint name) { return glIsProgram(name); }
};
struct ShaderKind {
    using Handle = TGpuShader;
    // A shader must be created with a type; the test only checks that the object exists and is
    // deleted.
    static Handle Make() { return Handle::Create(GL_FRAGMENT_SHADER); }
    static bool Exists(GLuint name) { return glIsShader(name); }
};

// The typed suite runs each TYPED_TEST body once for every Kind in Kinds, each run with a fresh
// ContextFixture.
template <typename Kind>
class HandleTest : public ContextFixture {};
using Kinds = testing::Types<BufferKind, VertexArrayKind, TextureKind, FramebufferKind, RenderbufferKind,
                             ProgramKind, ShaderKind>;
TYPED_TEST_SUITE(HandleTest, Kinds);

// Objects of each kind alive in the current context, found by name.
std::map<std::string, int> LiveObjects() {
    std::map<std::string, int> counts;
    // Every name from 1 to 2048 is checked with all seven glIs queries. The += creates all seven
    // keys even when a count is zero, so at() below never throws and whole maps can be compared
    // with ==.
    for (GLuint name = 1; name <= 2048; ++name) {
        counts["buffers"] += glIsBuffer(name);
        counts["vertex arrays"] += glIsVertexArray(name);
        counts["textures"] += glIsTexture(name);
        counts["programs"] += glIsProgram(name);
        counts["shaders"] += glIsShader(name);
        counts["framebuffers"] += glIsFramebuffer(name);
        counts["renderbuffers"] += glIsRenderbuffer(name);
    }
    return counts;
}

}   // namespace

TYPED_TEST(HandleTest, OwnsOneObjectMovesItAndDeletesIt) {
    using Handle = typename TypeParam::Handle;
    // A default handle holds name 0, which also makes it test false.
    EXPECT_FALSE(Handle().Name());
    Handle a = TypeParam::Make();
    const GLuint name = a.Name();
    ASSERT_NE(name, 0u);
    EXPECT_TRUE(TypeParam::Exists(name));

    Handle b = std::move(a);   // the source is left empty, the object untouched
    EXPECT_EQ(a.Name(), 0u);   // NOLINT(bugprone-use-after-move)
    EXPECT_FALSE(a);
    EXPECT_EQ(b.Name(), name);
    EXPECT_TRUE(TypeParam::Exists(name));

    Handle c = TypeParam::Make();
    const GLuint replaced = c.Name();
    c = std::move(b);   // assigning over a handle deletes what it held
    EXPECT_FALSE(TypeParam::Exists(replaced));
    EXPECT_EQ(c.Name(), name);
    EXPECT_EQ(b.Name(), 0u);   // NOLINT(bugprone-use-after-move)

    { Handle d = std::move(c); }
    // The object travelled a to b to c to d, and d's destructor at the end of its block is the one
    // that deleted it.
    EXPECT_FALSE(TypeParam::Exists(name));

    GLuint abandoned = 0;
    {
        Handle e = TypeParam::Make();
        abandoned = e.Name();
        e.Abandon();   // forgotten, not deleted
        EXPECT_FALSE(e);
    }
    // Abandon leaves the object to the context: e's destructor did not delete it.
    EXPECT_TRUE(TypeParam::Exists(abandoned));
}

// Everything a renderer makes (programs and shaders, meshes, textures) goes when it is destroyed
// or pruned, and nothing of it when it abandoned its context.
TEST_F(ContextFixture, ARendererFreesWhatItMadeAndAnAbandonedOneLeavesItToTheContext) {
    // A camera five units out on z, aimed at a dummy cube that shows its axes and carries a light,
    // plus a textured plane, a text and an arrow to give the renderer meshes, programs and a
    // texture to make.
    TGLScene scene;
    TGLCamera* camera = scene.Cameras().AddNewChild<TGLCamera>();
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    target->SetVisibleAtRunTime(true);
    target->SetShowAxes(true);
    camera->SetTargetObject(target);
    camera->Position().SetPoint(0, 0, 5);
    target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
    auto* plane = scene.Objects().AddNewChild<TGLPlane>();
    // A 2 by 1 picture: two RGBA pixels, eight bytes.
    plane->Material().Texture().Image().SetImage(TGLBitmap{2, 1, {0, 255, 0, 255, 255, 0, 255, 255}});
    plane->Material().Texture().SetDisabled(false);
    auto* text = scene.Objects().AddNewChild<TGLSpaceText>();
    text->SetText("Ovalon");
    auto* arrow = scene.Objects().AddNewChild<TGLArrowLine>();

    // The 64 by 64 target is made before the baseline at 369, so its framebuffer and two
    // renderbuffers count in before, and it stays bound for the renders until it is unbound at
    // 407.
    TGpuFramebuffer framebuffer = TGpuFramebuffer::Create();
    TGpuRenderbuffer color = TGpuRenderbuffer::Create(), depth = TGpuRenderbuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Name());
    glBindRenderbuffer(GL_RENDERBUFFER, color.Name());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 64, 64);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color.Name());
    glBindRenderbuffer(GL_RENDERBUFFER, depth.Name());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 64, 64);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.Name());
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    const std::map<std::string, int> before = LiveObjects();
    const int renderers = TGLRenderer::LiveRenderers();
    {
        TGLRenderer renderer;
        EXPECT_EQ(TGLRenderer::LiveRenderers(), renderers + 1);
        // Taken after the renderer is built but before it draws, so the differences below count
        // only what the first frame made. Textures are measured from before instead, so the single
        // extra texture must be the plane's picture.
        const std::map<std::string, int> built = LiveObjects();
        renderer.Render(*camera, 64, 64, 0);
        ASSERT_EQ(renderer.LastFrameStats().Objects, 3);
        std::map<std::string, int> drawn = LiveObjects();
        EXPECT_EQ(drawn["buffers"], built.at("buffers") + 2);   // the text's and the arrow's meshes
        EXPECT_EQ(drawn["vertex arrays"], built.at("vertex arrays") + 2);
        EXPECT_EQ(drawn["textures"], before.at("textures") + 1);
        EXPECT_GT(drawn["programs"], built.at("programs"));   // lit programs, made on first use

        // What the scene no longer shows is dropped once stale; the shapes' meshes stay.
        text->FreeFromParent();
        arrow->FreeFromParent();
        plane->Material().Texture().SetDisabled(true);
        // After 160 more frames without the text, the arrow or the enabled texture, their
        // resources have to be stale enough to be pruned; programs are not checked, since lit
        // programs may stay.
        for (int frame = 0; frame < 160; ++frame) renderer.Render(*camera, 64, 64, 0);
        std::map<std::string, int> pruned = LiveObjects();
        EXPECT_EQ(pruned["buffers"], built.at("buffers"));
        EXPECT_EQ(pruned["vertex arrays"], built.at("vertex arrays"));
        EXPECT_EQ(pruned["textures"], before.at("textures"));
    }
    // Destroying the renderer must return every count, programs and shaders included, to the
    // baseline.
    EXPECT_EQ(LiveObjects(), before);
    EXPECT_EQ(TGLRenderer::LiveRenderers(), renderers);

    std::map<std::string, int> made;
    {
        TGLRenderer renderer;
        plane->Material().Texture().SetDisabled(false);
        renderer.Render(*camera, 64, 64, 0);
        made = LiveObjects();
        EXPECT_NE(made, before);
        // After AbandonContext the destructor deletes nothing, so the objects made in this block
        // are still there at 405.
        renderer.AbandonContext();
    }
    EXPECT_EQ(LiveObjects(), made);
    EXPECT_EQ(TGLRenderer::LiveRenderers(), renderers);
    // Unbinds the test's framebuffer before its handles are destroyed at the end of the test.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
