// Pictures drawn by the renderer against a plain GL drawing of the same planes with nothing left out:
// every picture sampled through its mip-maps and blended with its alpha over what is behind it. The
// renderer draws some pictures a shorter way (no lighting under an opaque picture, linear filtering
// where a picture is magnified, the first plane blended in its shader); the frames must not differ
// by more than rounding anywhere. In an EGL surfaceless context.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <epoxy/gl.h>

#include <gtest/gtest.h>
#include <glm/gtc/type_ptr.hpp>

#include "render/OffscreenContext.h"
#include "render/Renderer.h"
#include "scene/Scene.h"

using namespace ovalon;

namespace {

// Both the renderer's frame and the reference's renderbuffers use this size, so the two images
// have the same layout and the pixel loops cover both.
constexpr int W = 320, H = 256;
// Read back as red 0x40, green 0x20, blue 0x10, which are the bytes the covered count at 648
// treats as untouched background.
constexpr TColor Background = 0x102040;   // clearly not black: blending over it shows

// A picture of noise, so that filtering another way shows in almost every pixel.
TGLBitmap NoisePicture(int size) {
    // A linear congruential generator with a fixed seed, so every run gets the same picture; each
    // colour byte is the top byte of the state. Alpha is always 255, so only the plane's alpha
    // decides the blending. For size 256 that is 65536 pixels, 262144 bytes.
    TGLBitmap picture{size, size, {}};
    std::uint32_t seed = 12345;
    for (int i = 0; i < size * size; ++i) {
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            picture.Rgba.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
        picture.Rgba.push_back(255);
    }
    return picture;
}

// One plane of a case: where it is, which way it faces, its scale on all three axes, its diffuse
// alpha and whether SetBackdrop is set on it.
struct PlaneSpec {
    glm::vec3 Position;
    glm::vec3 Direction;
    float Scale;
    float Alpha;
    bool Backdrop;
};

struct Case {
    const char* Name;
    glm::vec3 Camera;
    std::vector<PlaneSpec> Planes;   // farthest first, the order both drawings use
};

// The reference: each plane's quad, its picture sampled trilinearly, blended by its alpha.
class Reference {
public:
    // Builds the program, a unit quad and a W by H framebuffer with colour and 24-bit depth; the
    // framebuffer stays bound when the constructor returns.
    Reference() {
        const char* vs = "#version 330 core\n"
                         "layout(location=0) in vec2 p; uniform mat4 mvp; out vec2 uv;"
                         "void main(){ uv = p + 0.5; gl_Position = mvp * vec4(p, 0.0, 1.0); }";
        const char* fs = "#version 330 core\n"
                         "in vec2 uv; uniform sampler2D picture; uniform float alpha; out vec4 c;"
                         "void main(){ c = vec4(texture(picture, uv).rgb, alpha); }";
        FProgram = glCreateProgram();
        for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(FProgram, shader);
            // A shader deleted while attached is only flagged; it is freed with the program.
            glDeleteShader(shader);
        }
        glLinkProgram(FProgram);
        // Two triangles over the square from -0.5 to 0.5; the vertex shader turns each corner into
        // uv from 0 to 1 by adding 0.5.
        const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
        glGenVertexArrays(1, &FVao);
        glGenBuffers(1, &FVbo);
        glBindVertexArray(FVao);
        glBindBuffer(GL_ARRAY_BUFFER, FVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        glGenFramebuffers(1, &FFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
        glGenRenderbuffers(2, FBuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, FBuffers[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FBuffers[0]);
        glBindRenderbuffer(GL_RENDERBUFFER, FBuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, FBuffers[1]);
    }
    ~Reference() {
        // FTexture is 0 if SetPicture was never called, and GL ignores a delete of name 0.
        glDeleteTextures(1, &FTexture);
        glDeleteFramebuffers(1, &FFbo);
        glDeleteRenderbuffers(2, FBuffers);
        glDeleteBuffers(1, &FVbo);
        glDeleteVertexArrays(1, &FVao);
        glDeleteProgram(FProgram);
    }

    // Rows upside down, as the renderer uploads them: texture row 0 is the picture's bottom row.
    void SetPicture(const TGLBitmap& picture) {
        // Each call generates a new texture name, and only the last one is kept and deleted, so a
        // Reference is given one picture.
        glGenTextures(1, &FTexture);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        std::vector<std::uint8_t> flipped(picture.Rgba.size());
        const std::size_t row = static_cast<std::size_t>(picture.Width) * 4;
        for (int y = 0; y < picture.Height; ++y)
            std::copy_n(&picture.Rgba[static_cast<std::size_t>(y) * row], row,
                        &flipped[static_cast<std::size_t>(picture.Height - 1 - y) * row]);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.Width, picture.Height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     flipped.data());
        // The full mip chain with trilinear minification and repeat wrapping is the way with
        // nothing left out that the renderer's shorter ways are held to.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }

    TRgbaImage Draw(const TGLCamera& camera, const std::vector<const TGLPlane*>& planes) {
        glBindFramebuffer(GL_FRAMEBUFFER, FFbo);
        glViewport(0, 0, W, H);
        const glm::vec4 bg = ConvertWinColor(Background, 1.0f);
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // LEQUAL lets a later plane at the same depth as an earlier one still draw.
        glDepthFunc(GL_LEQUAL);
        // No culling, so a plane is drawn whichever side faces the camera, as at the grazing
        // angle.
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        // Colour is blended by the source alpha; alpha itself accumulates as source alpha plus (1
        // - source alpha) times what is there.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(FProgram);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, FTexture);
        glUniform1i(glGetUniformLocation(FProgram, "picture"), 0);
        glBindVertexArray(FVao);
        // The same projection and view the renderer derives from this camera at W by H, so both
        // drawings place each plane alike.
        const glm::mat4 viewProjection = camera.ProjectionMatrix(W, H) * camera.ViewMatrix();
        for (const TGLPlane* plane : planes) {
            const glm::mat4 mvp = viewProjection * plane->AbsoluteMatrix();
            glUniformMatrix4fv(glGetUniformLocation(FProgram, "mvp"), 1, GL_FALSE, glm::value_ptr(mvp));
            // The plane's diffuse alpha is the only alpha: the shader ignores the picture's own,
            // which is 255 for the noise picture.
            glUniform1f(glGetUniformLocation(FProgram, "alpha"),
                        plane->Material().FrontProperties().Diffuse.Alpha());
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glDisable(GL_BLEND);
        return ReadFramebufferImage(W, H);
    }

private:
    GLuint FProgram = 0, FVao = 0, FVbo = 0, FFbo = 0, FBuffers[2] = {}, FTexture = 0;
};

}   // namespace

TEST(PictureLook, TheRendererDrawsPicturesAsThePlainWayDoes) {
    const Case cases[] = {
        {"a backdrop filling the view, nearly faded in",
         {0.5f, 0.4f, 5},
         {{{0, 0, -2}, {0, 0, 1}, 60, 0.99f, true}}},
        {"a backdrop halfway through its fade-in", {0, 0, 5}, {{{0, 0, -2}, {0, 0, 1}, 60, 0.5f, true}}},
        {"a picture smaller than its own size", {0, 0, 5}, {{{0, 0, -1}, {0, 0, 1}, 1.5f, 1, false}}},
        {"a picture seen at a grazing angle", {0, 0, 5}, {{{0, -0.5f, -1}, {0, 0.96f, 0.28f}, 12, 1, false}}},
        {"a picture over a backdrop",
         {0.5f, 0.4f, 5},
         {{{0, 0, -2}, {0, 0, 1}, 60, 0.99f, true}, {{0.3f, 0.2f, -1}, {0, 0, 1}, 2, 0.5f, false}}},
    };
    // One picture shared by every plane in every case, uploaded separately by the renderer and by
    // the reference.
    const TGLBitmap picture = NoisePicture(256);
    TOffscreenContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TGLScene scene;
        auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
        auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
        camera->SetTargetObject(target);
        camera->Position().SetPoint(c.Camera.x, c.Camera.y, c.Camera.z);
        target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 2, 4);
        std::vector<const TGLPlane*> planes;
        for (const PlaneSpec& spec : c.Planes) {
            auto* plane = scene.Objects().AddNewChild<TGLPlane>();
            plane->Position().SetPoint(spec.Position.x, spec.Position.y, spec.Position.z);
            plane->Direction().SetPoint(spec.Direction.x, spec.Direction.y, spec.Direction.z);
            plane->Scale().SetPoint(spec.Scale, spec.Scale, spec.Scale);
            plane->Material().SetBlendingMode(bmTransparency);
            plane->Material().FrontProperties().Diffuse.SetAlpha(spec.Alpha);
            plane->Material().Texture().SetEnabled(true);
            plane->Material().Texture().Image().SetImage(picture);
            plane->SetBackdrop(spec.Backdrop);
            planes.push_back(plane);
        }
        // The renderer's frame comes first; the context is then made current so the reference's
        // objects are made and, at the end of the inner block, deleted in it before DoneCurrent.
        const TRgbaImage drawn = context.Render(*camera, W, H, Background);
        context.MakeCurrent();
        TRgbaImage expected;
        {
            Reference reference;
            reference.SetPicture(picture);
            expected = reference.Draw(*camera, planes);
        }
        context.DoneCurrent();
        ASSERT_EQ(drawn.Rgba.size(), expected.Rgba.size());
        int differing = 0, covered = 0, worst = 0;
        std::string first;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t *a = drawn.Pixel(x, y), *b = expected.Pixel(x, y);
                int d = 0;
                // d is the largest of the three colour channel differences; alpha is not compared.
                for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(a[k] - b[k]));
                // Counts reference pixels that are not the background, that is, where some plane
                // shows.
                covered += b[0] != 0x40 || b[1] != 0x20 || b[2] != 0x10;
                worst = std::max(worst, d);
                // Differences up to 2 pass as rounding. The post-increment reads 0 only for the
                // first failing pixel, so only that one is described in the message.
                if (d > 2 && differing++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(a[0]) + " " +
                            std::to_string(a[1]) + " " + std::to_string(a[2]) + " against " +
                            std::to_string(b[0]) + " " + std::to_string(b[1]) + " " + std::to_string(b[2]);
            }
        // W * H / 20 is 320 * 256 / 20 = 4096 pixels, a twentieth of the frame.
        EXPECT_GT(covered, W * H / 20) << "the pictures show";
        EXPECT_EQ(differing, 0) << "worst difference " << worst << ", first at " << first;
    }
}

// A backdrop loses its tie with a picture at its depth whatever the precision of the depth buffer: on a
// 32-bit buffer a step of its resolution is far finer than the depth computed for a pixel.
TEST(PictureLook, AnOrdinaryPictureShowsOverABackdropAtItsDepthInEveryDepthBuffer) {
    constexpr int SW = 1280, SH = 1024;   // a screen's size: the depth of a pixel is computed no finer there
    TOffscreenContext context;
    context.MakeCurrent();
    // From the coarsest, 16-bit, to a 32-bit float depth buffer.
    for (GLenum format :
         {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT32F}) {
        // Both draw orders, so the picture must win whether the backdrop is drawn before it or
        // after it.
        for (bool backdropFirst : {true, false}) {
            SCOPED_TRACE(std::to_string(format) + (backdropFirst ? ", backdrop first" : ", backdrop last"));
            GLuint fbo = 0, buffers[2] = {};
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glGenRenderbuffers(2, buffers);
            glBindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, SW, SH);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
            glBindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
            glRenderbufferStorage(GL_RENDERBUFFER, format, SW, SH);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
            ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

            TGLScene scene;
            auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
            auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
            camera->SetTargetObject(target);
            camera->Position().SetPoint(0, 0, 5);
            target->AddNewChild<TGLLightSource>()->Position().SetPoint(0, 0, 4);
            // Each plane sits at z = -1, untextured, coloured only by its diffuse colour; the two
            // planes therefore share one depth.
            auto add = [&](glm::vec4 colour, float scale, bool backdrop) {
                auto* plane = scene.Objects().AddNewChild<TGLPlane>();
                plane->Position().SetZ(-1);
                plane->Scale().SetPoint(scale, scale, scale);
                plane->Material().SetBlendingMode(bmTransparency);
                plane->Material().FrontProperties().Diffuse.SetColor(colour);
                plane->SetBackdrop(backdrop);
            };
            // A blue backdrop 10 units wide behind, at the same depth, a white picture 3 units
            // wide that covers the view's centre.
            if (backdropFirst) add({0, 0, 1, 1}, 10, true);
            add({1, 1, 1, 1}, 3, false);
            if (!backdropFirst) add({0, 0, 1, 1}, 10, true);
            // The renderer draws into the framebuffer bound at 672, which ReadFramebufferImage
            // then reads back.
            context.Renderer().Render(*camera, SW, SH, 0);
            const TRgbaImage image = ReadFramebufferImage(SW, SH);
            glm::vec3 s;
            ASSERT_TRUE(camera->WorldToScreen({0, 0, -1}, SW, SH, s));
            // The screen y from WorldToScreen becomes an image row as SH - 1 - y; a point at y =
            // 512 reads row 511.
            const std::uint8_t* p = image.Pixel(static_cast<int>(s.x), SH - 1 - static_cast<int>(s.y));
            // All three channels above 200 means white from the picture; blue from the backdrop
            // would fail on red and green.
            EXPECT_TRUE(p[0] > 200 && p[1] > 200 && p[2] > 200)
                << "the picture: " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
            // Each format and order gets its own framebuffer, deleted here before the next one is
            // made.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &fbo);
            glDeleteRenderbuffers(2, buffers);
        }
    }
    context.DoneCurrent();
}
