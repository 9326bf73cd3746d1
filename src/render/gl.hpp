// OpenGL through libepoxy, for an OpenGL ES 3.0 context or a desktop GL 3.3 core one. One shader
// body serves both; only the first lines differ.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <string>

namespace kerbside::render {

// Column-major 4x4 matrix, as GL takes it.
using Mat4 = std::array<float, 16>;

struct GlFlavour {
    bool gles = true;
    // "#version 300 es" and precisions, or "#version 330 core".
    std::string prelude() const;
};

// Compiles and links a program; throws std::runtime_error with the driver's message on failure.
GLuint build_program(const GlFlavour& flavour, const char* vertex_body, const char* fragment_body,
                     const char* what);

// Owns a GL object name and deletes it once.
class GlProgram {
public:
    GlProgram() = default;
    explicit GlProgram(GLuint id) : id_(id) {}
    ~GlProgram() {
        if (id_) glDeleteProgram(id_);
    }
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    GlProgram(GlProgram&& o) noexcept : id_(o.id_) { o.id_ = 0; }
    GlProgram& operator=(GlProgram&& o) noexcept {
        std::swap(id_, o.id_);
        return *this;
    }
    GLuint id() const { return id_; }
    GLint uniform(const char* name) const { return glGetUniformLocation(id_, name); }

private:
    GLuint id_ = 0;
};

} // namespace kerbside::render
