/*
 * Turns a pair of shader bodies into a linked GL program: each body goes behind the flavour's
 * first lines and is compiled, then both are linked. A failed compile or link frees the GL objects
 * made so far and throws with the driver's log, so the caller gets either a linked program or an
 * exception. A GL context must be current.
 */
#include "render/gl.hpp"

#include <stdexcept>
#include <vector>

namespace kerbside::render {

std::string GlFlavour::prelude() const {
    return gles ? "#version 300 es\nprecision highp float;\nprecision mediump sampler2D;\n"
                : "#version 330 core\n";
}

namespace {

GLuint compile(GLenum type, const std::string& source, const char* what) {
    GLuint s = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        // At least one zeroed char, so that log.data() is still an empty C string when the driver
        // reports a log length of 0.
        std::vector<char> log(static_cast<std::size_t>(n > 1 ? n : 1));
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteShader(s);
        throw std::runtime_error(std::string(what) +
                                 (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                                 " shader: " + log.data());
    }
    return s;
}

} // namespace

GLuint build_program(const GlFlavour& flavour, const char* vertex_body, const char* fragment_body,
                     const char* what) {
    GLuint vs = compile(GL_VERTEX_SHADER, flavour.prelude() + vertex_body, what);
    GLuint fs = 0;
    try {
        fs = compile(GL_FRAGMENT_SHADER, flavour.prelude() + fragment_body, what);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them along with the program, so
    // deleting p is enough when the link fails.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
        std::vector<char> log(static_cast<std::size_t>(n > 1 ? n : 1));
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        glDeleteProgram(p);
        throw std::runtime_error(std::string(what) + " program: " + log.data());
    }
    return p;
}

} // namespace kerbside::render
