// The UI pass in a real GL context (under Xvfb): what a scene's UI puts on screen, read back
// from the frame, as its tree changes between frames.
#include "render/game_window.hpp"
#include "render/picture_cache.hpp"
#include "render/text_cache.hpp"
#include "render/ui_renderer.hpp"
#include "support/engine_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kerbside {
namespace {

// A 640x360 window shows the 1280x720 reference canvas at half size.
class UiPassTest : public testing::EngineFixture {
protected:
    UiPassTest()
        : window_(settings()), pictures_(engine.pictures(), &log),
          ui_(flavour(), pictures_, text_) {
        engine.set_canvas(canvas_for_window(kWidth, kHeight));
        load(R"({ "objects": [
          { "name": "Car", "position": [0, 0, 5], "children": [
            { "name": "Tag", "ui": { "anchor": "top-left", "rect": [100, 100, 200, 100] },
              "panel": { "color": "#ff0000" } } ] },
          { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
            { "name": "Box", "ui": { "anchor": "top-left", "rect": [600, 100, 200, 100] },
              "panel": { "color": "#00ff00" }, "children": [
              { "name": "Inner", "ui": { "anchor": "center", "rect": [0, 0, 100, 50] },
                "panel": { "color": "#0000ff" } } ] } ] } ] })");
    }

    static constexpr int kWidth = 640, kHeight = 360;
    static render::WindowSettings settings() {
        render::WindowSettings s;
        s.width = kWidth;
        s.height = kHeight;
        s.vsync = false;
        return s;
    }
    render::GlFlavour flavour() const {
        render::GlFlavour f;
        f.gles = window_.gles();
        return f;
    }

    // Draws the UI over black and returns the colour at a point of the reference canvas.
    void draw() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui_.begin(kWidth, kHeight, engine.canvas());
        ui_.draw_scene(scene(), 0);
        ui_.end();
    }
    std::array<int, 3> at(float x, float y) const {
        unsigned char px[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Half size, and GL's rows run bottom-up.
        glReadPixels(static_cast<int>(x / 2), kHeight - 1 - static_cast<int>(y / 2), 1, 1, GL_RGBA,
                     GL_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2]};
    }

    render::SdlSession sdl_;
    render::GameWindow window_;
    render::PictureCache pictures_;
    render::TextCache text_;
    render::UiRenderer ui_;
};

using Rgb = std::array<int, 3>;
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

TEST_F(UiPassTest, ElementsAreDrawnWhereverTheyHangInTheTree) {
    draw();
    EXPECT_EQ(at(150, 150), kRed) << "a UI element under an object of the 3D world";
    EXPECT_EQ(at(620, 110), kGreen);
    EXPECT_EQ(at(700, 150), kBlue) << "a child lies on top of its parent";
    EXPECT_EQ(at(1000, 400), kBlack);
}

TEST_F(UiPassTest, EachFrameShowsTheTreeAsItIsThen) {
    draw();
    // Hidden and shown again; a colour changed in place.
    obj("/Car").hide();
    obj("/UI/Box").get<Panel>()->color = Color{1, 1, 1, 1};
    draw();
    EXPECT_EQ(at(150, 150), kBlack) << "the parent of the element was hidden";
    EXPECT_EQ(at(620, 110), (Rgb{255, 255, 255}));
    obj("/Car").show();
    // Made by code between frames: an element with a rect and a panel on a new object, a panel
    // given to a plain object of the world, and an element moved under the world.
    Object& made = scene().create("Made", &obj("/UI"));
    made.add<UiRect>().rect = {100, 400, 100, 100};
    made.get<UiRect>()->anchor = Anchor::TopLeft;
    made.add<Panel>().color = Color{1, 1, 0, 1};
    Object& plain = scene().create("Plain");
    draw();
    EXPECT_EQ(at(150, 450), (Rgb{255, 255, 0}));
    auto& rect = plain.add<UiRect>();
    rect.anchor = Anchor::TopLeft;
    rect.rect = {400, 400, 100, 100};
    plain.add<Panel>().color = Color{0, 1, 1, 1};
    obj("/UI/Box/Inner").set_parent(&obj("/Car"));
    draw();
    EXPECT_EQ(at(450, 450), (Rgb{0, 255, 255})) << "a rect and a panel given to a plain object";
    EXPECT_EQ(at(150, 150), kRed);
    EXPECT_EQ(at(700, 150), (Rgb{255, 255, 255})) << "the inner panel went with its new parent";
    EXPECT_EQ(at(640, 360), kBlue) << "and sits at the centre of the canvas";
    scene().destroy(made);
    step();
    draw();
    EXPECT_EQ(at(150, 450), kBlack) << "a removed element";
}

TEST_F(UiPassTest, ANewSceneShowsItsOwnUi) {
    draw();
    load(R"({ "objects": [ { "name": "UI", "ui": { "anchor": "stretch" }, "children": [
      { "name": "Other", "ui": { "anchor": "top-left", "rect": [100, 100, 200, 100] },
        "panel": { "color": "#ffffff" } } ] } ] })",
         "other");
    draw();
    EXPECT_EQ(at(150, 150), (Rgb{255, 255, 255}));
    EXPECT_EQ(at(620, 110), kBlack);
}

TEST_F(UiPassTest, PicturesKeepTheirWayUpAtEverySizeAndTurn) {
    // 256 x 256: red over blue.
    engine.pictures().add_recipe("test_bands",
                                 {{"stripes", {"#ff0000", "#0000ff"}}, {"size", {256, 256}}});
    struct Case {
        const char* what;
        Rect rect; // reference pixels, drawn at half size
        float turn;
        Vec2 red, blue;
    };
    const Case cases[] = {
        {"a quarter of its size", {0, 0, 128, 128}, 0, {64, 16}, {64, 112}},
        {"its own size", {0, 0, 512, 512}, 0, {256, 64}, {256, 448}},
        {"enlarged", {0, 0, 1000, 600}, 0, {500, 100}, {500, 500}},
        {"off whole pixels", {11, 13, 97, 201}, 0, {60, 40}, {60, 190}},
        {"turned a quarter", {0, 0, 128, 128}, 90, {112, 64}, {16, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json scene = {{"objects",
                                 {{{"name", "Pic"},
                                   {"ui",
                                    {{"anchor", "top-left"},
                                     {"rect", {c.rect.x, c.rect.y, c.rect.w, c.rect.h}},
                                     {"rotation", c.turn}}},
                                   {"image", {{"picture", "test_bands"}}}}}}};
        load(scene.dump());
        // Twice: the first frame of a size makes what later frames draw from.
        for (int frame = 0; frame < 2; ++frame) {
            draw();
            Rgb red = at(c.red.x, c.red.y), blue = at(c.blue.x, c.blue.y);
            EXPECT_GT(red[0], 240);
            EXPECT_LT(red[2], 15);
            EXPECT_GT(blue[2], 240);
            EXPECT_LT(blue[0], 15);
        }
    }
}

TEST_F(UiPassTest, ManyNewSizesInOneFrameAreAllDrawn) {
    // More pictures at sizes of their own than a frame makes copies for: the rest are drawn
    // from the picture itself, and look the same.
    engine.pictures().add_recipe("test_bands",
                                 {{"stripes", {"#ff0000", "#0000ff"}}, {"size", {256, 256}}});
    nlohmann::json objects = nlohmann::json::array();
    const int count = 24;
    for (int i = 0; i < count; ++i)
        objects.push_back({{"name", std::string(1, static_cast<char>('A' + i))},
                           {"ui", {{"anchor", "top-left"}, {"rect", {i * 52, 0, 48, 100 + 2 * i}}}},
                           {"image", {{"picture", "test_bands"}}}});
    load(nlohmann::json{{"objects", objects}}.dump());
    for (int frame = 0; frame < 2; ++frame) {
        draw();
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(::testing::Message() << "picture " << i << ", frame " << frame);
            const float x = static_cast<float>(i * 52 + 24), h = static_cast<float>(100 + 2 * i);
            EXPECT_GT(at(x, h * 0.2f)[0], 240);
            EXPECT_GT(at(x, h * 0.8f)[2], 240);
        }
    }
}

} // namespace
} // namespace kerbside
