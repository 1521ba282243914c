#pragma once
// Move-only owners of OpenGL object names. A handle is empty (name 0) or owns one object of the
// context that was current when it was created, and deletes it when destroyed or assigned over;
// that context must be current then. When the context itself is gone (the driver freed its
// objects with it), Abandon() makes the handle forget its name without a GL call.
#include <utility>

#include <epoxy/gl.h>

namespace ovalon {

template <typename Kind>
class TGpuObject {
public:
    TGpuObject() noexcept = default;   // empty
    ~TGpuObject() { Delete(); }
    TGpuObject(TGpuObject&& other) noexcept : FName(std::exchange(other.FName, 0)) {}
    TGpuObject& operator=(TGpuObject&& other) noexcept {
        if (this != &other) {
            Delete();
            FName = std::exchange(other.FName, 0);
        }
        return *this;
    }
    TGpuObject(const TGpuObject&) = delete;
    TGpuObject& operator=(const TGpuObject&) = delete;

    // A new object (a name from glGen*, or a glCreate* object); arguments go to glCreate*.
    template <typename... Args>
    [[nodiscard]] static TGpuObject Create(Args... args) {
        TGpuObject object;
        object.FName = Kind::Create(args...);
        return object;
    }

    GLuint Name() const noexcept { return FName; }
    explicit operator bool() const noexcept { return FName != 0; }

    // Forgets the name without deleting the object (its context is already gone).
    void Abandon() noexcept { FName = 0; }

private:
    void Delete() noexcept {
        if (FName) Kind::Delete(FName);
        FName = 0;
    }

    GLuint FName = 0;
};

namespace gpu_kind {

struct Buffer {
    static GLuint Create() {
        GLuint name = 0;
        glGenBuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteBuffers(1, &name); }
};

struct VertexArray {
    static GLuint Create() {
        GLuint name = 0;
        glGenVertexArrays(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteVertexArrays(1, &name); }
};

struct Texture {
    static GLuint Create() {
        GLuint name = 0;
        glGenTextures(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteTextures(1, &name); }
};

struct Framebuffer {
    static GLuint Create() {
        GLuint name = 0;
        glGenFramebuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteFramebuffers(1, &name); }
};

struct Renderbuffer {
    static GLuint Create() {
        GLuint name = 0;
        glGenRenderbuffers(1, &name);
        return name;
    }
    static void Delete(GLuint name) { glDeleteRenderbuffers(1, &name); }
};

struct Program {
    static GLuint Create() { return glCreateProgram(); }
    static void Delete(GLuint name) { glDeleteProgram(name); }
};

struct Shader {
    static GLuint Create(GLenum type) { return glCreateShader(type); }
    static void Delete(GLuint name) { glDeleteShader(name); }
};

}   // namespace gpu_kind

using TGpuBuffer = TGpuObject<gpu_kind::Buffer>;
using TGpuVertexArray = TGpuObject<gpu_kind::VertexArray>;
using TGpuTexture = TGpuObject<gpu_kind::Texture>;
using TGpuFramebuffer = TGpuObject<gpu_kind::Framebuffer>;
using TGpuRenderbuffer = TGpuObject<gpu_kind::Renderbuffer>;
using TGpuProgram = TGpuObject<gpu_kind::Program>;
using TGpuShader = TGpuObject<gpu_kind::Shader>;   // Create(GL_VERTEX_SHADER) and so on

}   // namespace ovalon
