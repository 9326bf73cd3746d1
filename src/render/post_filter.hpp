// Smooth 3D edges where multisampling costs too much (a software GL shades every sample). The
// scene is drawn into a plain colour frame of the window's size; one full-screen pass then finds
// the pixels on the corners of the steps of an edge by the brightness of their four neighbours
// and blends them towards the other side into the target frame; pixels on straight edges and
// of low contrast (most of the picture) come through as they are.
#pragma once

#include "render/gl.hpp"

namespace kerbside::render {

class PostFilter {
public:
    // Builds the pass's program; throws std::runtime_error when the GL will not compile it.
    explicit PostFilter(const GlFlavour& flavour);
    ~PostFilter();
    PostFilter(const PostFilter&) = delete;
    PostFilter& operator=(const PostFilter&) = delete;

    // The frame the scene is drawn into, of w x h pixels, made or remade for that size. False
    // where the GL refuses such a frame; it tries again only for another size.
    bool ensure(int w, int h);
    // The frame's framebuffer, or 0 while there is none.
    GLuint frame() const { return fbo_; }
    // Filters the frame into the framebuffer `target` (0: the window's), over its w x h pixels
    // from the corner. Leaves depth test, blending and culling off.
    void apply(GLuint target);

private:
    void drop();

    GlProgram program_;
    GLint texel_at_ = -1;
    GLuint vao_ = 0, fbo_ = 0, colour_ = 0, depth_ = 0;
    int w_ = 0, h_ = 0;
    int refused_w_ = 0, refused_h_ = 0;
};

} // namespace kerbside::render
