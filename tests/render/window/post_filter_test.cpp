// The edge filter in a real GL context (under Xvfb): a hard, stepped edge drawn into its frame
// comes out with mixed colours along the steps and pure ones away from them; a frame the GL
// refuses leaves no filter and no error behind.
#include "render/game_window.hpp"
#include "render/post_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kerbside::render {
namespace {

constexpr int kW = 96, kH = 64;

// White below a shallow line, black above: steps of three to four pixels, as a far kerb shows.
int edge_height(int x) {
    return 10 + static_cast<int>(std::floor(x * 0.3));
}

void draw_edge() {
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(1, 1, 1, 1);
    for (int x = 0; x < kW; ++x) {
        glScissor(x, 0, 1, edge_height(x));
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

// The green channel of every pixel, rows bottom-up.
std::vector<int> read_green(GLuint framebuffer) {
    std::vector<unsigned char> px(static_cast<std::size_t>(kW) * kH * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<int> g(static_cast<std::size_t>(kW) * kH);
    for (std::size_t i = 0; i < g.size(); ++i)
        g[i] = px[i * 4 + 1];
    return g;
}

struct EdgeCount {
    int columns_mixed = 0; // columns with a mixed pixel within two rows of the edge
    int far_impure = 0;    // pixels four rows or more from the edge that are not pure
};

EdgeCount count(const std::vector<int>& g) {
    EdgeCount c;
    for (int x = 2; x < kW - 2; ++x) {
        bool mixed = false;
        for (int y = 0; y < kH; ++y) {
            int v = g[static_cast<std::size_t>(y) * kW + x];
            bool pure = v <= 3 || v >= 252;
            int from_edge = std::abs(y - edge_height(x));
            if (from_edge <= 2 && v > 20 && v < 235) mixed = true;
            if (from_edge >= 4 && !pure) ++c.far_impure;
        }
        if (mixed) ++c.columns_mixed;
    }
    return c;
}

class PostFilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sdl_ = new SdlSession;
        if (!sdl_->ok()) return;
        WindowSettings s;
        s.vsync = false;
        window_ = new GameWindow(s);
    }
    void SetUp() override { ASSERT_NE(window_, nullptr) << sdl_->error(); }
    static void TearDownTestSuite() {
        delete window_;
        delete sdl_;
    }
    GlFlavour flavour() const {
        GlFlavour f;
        f.gles = window_->gles();
        return f;
    }
    static SdlSession* sdl_;
    static GameWindow* window_;
};

SdlSession* PostFilterTest::sdl_ = nullptr;
GameWindow* PostFilterTest::window_ = nullptr;

TEST_F(PostFilterTest, AStairEdgeComesOutBlendedAlongTheStepsAndPureElsewhere) {
    PostFilter filter(flavour());
    ASSERT_TRUE(filter.ensure(kW, kH));
    glBindFramebuffer(GL_FRAMEBUFFER, filter.frame());
    draw_edge();
    EdgeCount before = count(read_green(filter.frame()));
    filter.apply(0);
    EdgeCount after = count(read_green(0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Unfiltered, the edge is all hard steps; filtered, the columns of most steps' corners
    // have a blend on them, and the flat white and black stay as they were.
    EXPECT_EQ(before.columns_mixed, 0);
    EXPECT_GE(after.columns_mixed, (kW - 4) / 2);
    EXPECT_EQ(after.far_impure, 0);
}

TEST_F(PostFilterTest, AFrameTheGlRefusesLeavesNoFilterAndTheNextSizeWorks) {
    PostFilter filter(flavour());
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    EXPECT_FALSE(filter.ensure(largest * 2, 16));
    EXPECT_EQ(filter.frame(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The pass does nothing without a frame.
    filter.apply(0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(filter.ensure(largest * 2, 16));

    EXPECT_TRUE(filter.ensure(kW, kH));
    EXPECT_NE(filter.frame(), 0u);
}

} // namespace
} // namespace kerbside::render
