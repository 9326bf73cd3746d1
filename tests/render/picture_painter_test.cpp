#include "render/picture_cache.hpp"
#include "render/picture_painter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace kerbside::render {
namespace {

using nlohmann::json;

std::uint32_t rgb(std::uint32_t px) {
    return px >> 8;
}
std::uint32_t alpha(std::uint32_t px) {
    return px & 0xff;
}
int channel(std::uint32_t px, int shift) {
    return static_cast<int>((px >> shift) & 0xff);
}
// Equal within a step or two of rounding.
bool near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
    for (int s : {24, 16, 8, 0})
        if (std::abs(channel(a, s) - channel(b, s)) > tolerance) return false;
    return true;
}

PaintedPicture paint(const char* recipe) {
    PaintedPicture p = paint_picture(json::parse(recipe));
    EXPECT_EQ(p.problem, "") << recipe;
    EXPECT_EQ(p.rgba.size(), static_cast<std::size_t>(p.width) * p.height * 4) << recipe;
    return p;
}

struct Probe {
    const char* recipe;
    double x, y;            // share of width and height
    std::uint32_t expected; // 0xRRGGBBAA
};

TEST(PicturePainter, RecipesPaintTheirColoursWhereExpected) {
    const Probe probes[] = {
        {R"({"solid": "#336699"})", 0.5, 0.5, 0x336699ff},
        {R"({"stripes": ["#ff0000", "#ffffff", "#0000ff"]})", 0.5, 0.1, 0xff0000ff},
        {R"({"stripes": ["#ff0000", "#ffffff", "#0000ff"]})", 0.9, 0.5, 0xffffffff},
        {R"({"stripes": ["#ff0000", "#ffffff", "#0000ff"]})", 0.5, 0.95, 0x0000ffff},
        {R"({"stripes": ["#ff0000", "#0000ff"], "direction": "vertical"})", 0.1, 0.5, 0xff0000ff},
        {R"({"stripes": ["#ff0000", "#0000ff"], "direction": "vertical"})", 0.9, 0.5, 0x0000ffff},
        // A disc and a star fill the flag's centre; a circle is a ring with the stripe inside.
        {R"({"stripes": ["#ffffff"], "emblem": {"shape": "disc", "color": "#bc002d", "size": 0.6}})",
         0.5, 0.5, 0xbc002dff},
        {R"({"stripes": ["#ffffff"], "emblem": {"shape": "disc", "color": "#bc002d", "size": 0.6}})",
         0.05, 0.05, 0xffffffff},
        {R"({"stripes": ["#da291c"], "emblem": {"shape": "star", "color": "#ffff00", "size": 0.5}})",
         0.5, 0.5, 0xffff00ff},
        {R"({"stripes": ["#00aa00"], "emblem": {"shape": "circle", "color": "#ffffff", "size": 0.8}})",
         0.5, 0.5, 0x00aa00ff},
        {R"({"stripes": ["#00aa00"], "emblem": {"shape": "circle", "color": "#ffffff", "size": 0.8}})",
         0.5, 0.5 - 0.34, 0xffffffff},
        {R"({"checker": ["#000000", "#ffffff"], "cells": 8})", 1.0 / 16, 1.0 / 16, 0x000000ff},
        {R"({"checker": ["#000000", "#ffffff"], "cells": 8})", 3.0 / 16, 1.0 / 16, 0xffffffff},
        {R"({"checker": ["#000000", "#ffffff"], "cells": 8})", 3.0 / 16, 3.0 / 16, 0x000000ff},
        {R"({"gradient": ["#ff0000", "#0000ff"]})", 0.5, 0.0, 0xff0000ff},
        {R"({"gradient": ["#ff0000", "#0000ff"]})", 0.5, 0.999, 0x0000ffff},
        {R"({"gradient": ["#000000", "#ffffff"], "size": [4, 101]})", 0.5, 0.5, 0x808080ff},
        {R"({"avatar": {"skin": "#f0c8a0", "hair": "#302010", "shirt": "#2060c0", "background": "#dde8f0"}})",
         0.02, 0.02, 0xdde8f0ff},
        {R"({"avatar": {"skin": "#f0c8a0", "hair": "#302010", "shirt": "#2060c0", "background": "#dde8f0"}})",
         0.5, 0.45, 0xf0c8a0ff},
        {R"({"avatar": {"skin": "#f0c8a0", "hair": "#302010", "shirt": "#2060c0", "background": "#dde8f0"}})",
         0.5, 0.3, 0x302010ff},
        {R"({"avatar": {"skin": "#f0c8a0", "hair": "#302010", "shirt": "#2060c0", "background": "#dde8f0"}})",
         0.5, 0.97, 0x2060c0ff},
        {R"({"paint": "#c02020", "pattern": "plain"})", 0.5, 0.5, 0xc02020ff},
        {R"({"paint": "#c02020", "pattern": "stripe"})", 0.42, 0.5, 0xf5f5f5ff},
        {R"({"paint": "#c02020", "pattern": "stripe"})", 0.2, 0.5, 0xc02020ff},
        {R"({"paint": "#c02020", "pattern": "flame"})", 0.5, 0.1, 0xc02020ff},
        {R"({"paint": "#202020", "pattern": "dots"})", 0.0, 0.0, 0x202020ff},
        {R"({"icon": "play", "color": "#ffffff", "background": "#102030"})", 0.02, 0.02,
         0x102030ff},
        {R"({"icon": "play", "color": "#ffffff", "background": "#102030"})", 0.45, 0.5, 0xffffffff},
        {R"({"icon": "pause", "color": "#00ff00"})", 0.5, 0.5, 0x00000000},
        {R"({"icon": "pause", "color": "#00ff00"})", 0.36, 0.5, 0x00ff00ff},
        // Sign faces: the octagon cuts the corners a square keeps; a ring sits inside a rim.
        {R"({"sign": "octagon", "color": "#c81e1e", "border": "#ffffff", "size": [100, 100]})", 0.5,
         0.5, 0xc81e1eff},
        {R"({"sign": "octagon", "color": "#c81e1e", "border": "#ffffff", "size": [100, 100]})", 0.5,
         0.03, 0xffffffff},
        {R"({"sign": "octagon", "color": "#c81e1e", "border": "#ffffff", "size": [100, 100]})",
         0.12, 0.12, 0x00000000},
        {R"({"sign": "square", "color": "#1f5fbf", "size": [100, 100]})", 0.12, 0.12, 0x1f5fbfff},
        {R"({"sign": "disc", "color": "#ffffff", "size": [100, 100]})", 0.1, 0.1, 0x00000000},
        {R"({"sign": "disc", "color": "#ffffff", "ring": "#d32020", "size": [100, 100]})", 0.5,
         0.12, 0xd32020ff},
        {R"({"sign": "disc", "color": "#ffffff", "ring": "#d32020", "size": [100, 100]})", 0.5,
         0.03, 0xffffffff},
        // Lettering: the hole of an O and its side, the stem of an I.
        {R"({"sign": "disc", "color": "#ffffff", "text": "O", "size": [128, 128]})", 0.5, 0.5,
         0xffffffff},
        {R"({"sign": "disc", "color": "#ffffff", "text": "O", "size": [128, 128]})", 0.407, 0.5,
         0x000000ff},
        {R"({"sign": "disc", "color": "#ffffff", "text": "i", "size": [128, 128]})", 0.5, 0.5,
         0x000000ff},
        // A turn arrow rises on the side away from where it points.
        {R"({"sign": "disc", "color": "#1f5fbf", "arrow": "left", "size": [100, 100]})", 0.588,
         0.65, 0xffffffff},
        {R"({"sign": "disc", "color": "#1f5fbf", "arrow": "right", "size": [100, 100]})", 0.588,
         0.65, 0x1f5fbfff},
    };
    for (const Probe& p : probes) {
        PaintedPicture pic = paint(p.recipe);
        int x = static_cast<int>(p.x * (pic.width - 1) + 0.5),
            y = static_cast<int>(p.y * (pic.height - 1) + 0.5);
        std::uint32_t got = pic.pixel(x, y);
        if (alpha(p.expected) == 0)
            EXPECT_EQ(alpha(got), 0u) << p.recipe << " at " << x << "," << y;
        else
            EXPECT_TRUE(near(got, p.expected))
                << p.recipe << " at " << x << "," << y << ": got " << std::hex << got;
    }
}

TEST(PicturePainter, AFacadeHasWindowsAboveAndItsKindOfGroundFloor) {
    // Two floors of two windows on a square picture: upper windows centred at x 0.25 and 0.75,
    // y 0.25; the ground floor below y 0.5.
    const char* door = R"({"facade": {"floors": 2, "columns": 2, "wall": "#c08060",
        "window": "#204060", "frame": "#ffffff", "door": "#603020", "ground": "door"},
        "size": [200, 200]})";
    const char* shop = R"({"facade": {"floors": 2, "columns": 2, "wall": "#c08060",
        "window": "#204060", "frame": "#ffffff", "accent": "#20a040", "ground": "shop",
        "name": "CAFE"}, "size": [200, 200]})";
    const struct {
        const char* recipe;
        double x, y;
        std::uint32_t expected;
        int tolerance;
    } probes[] = {
        {door, 0.02, 0.05, 0xc08060ff, 6},  // wall, with a little grain
        {door, 0.25, 0.125, 0xffffffff, 2}, // the top of a window frame
        {door, 0.25, 0.5 + 0.02, 0xc08060ff, 6},
        {door, 0.75, 0.92, 0x603020ff, 2},       // the front door, under the middle column
        {shop, 0.02, 0.5 + 0.08, 0x20a040ff, 2}, // the name board across the front
        {shop, 0.75, 0.25, 0xffffffff, 2},       // an upper window's mullion
    };
    for (const auto& p : probes) {
        PaintedPicture pic = paint(p.recipe);
        int x = static_cast<int>(p.x * (pic.width - 1) + 0.5),
            y = static_cast<int>(p.y * (pic.height - 1) + 0.5);
        EXPECT_TRUE(near(pic.pixel(x, y), p.expected, p.tolerance))
            << p.recipe << " at " << x << "," << y << ": got " << std::hex << pic.pixel(x, y);
    }
    // The glass: bluish, paler at the top where it takes the sky than at the bottom.
    PaintedPicture pic = paint(door);
    std::uint32_t top = pic.pixel(36, 30), bottom = pic.pixel(36, 70);
    EXPECT_GT(channel(top, 8), channel(top, 24));
    EXPECT_GT(channel(top, 8), channel(bottom, 8));
    // The shop's name is lettered on its board: some pixels there are the lettering's white.
    PaintedPicture named = paint(shop);
    int white = 0;
    for (int x = 0; x < named.width; ++x)
        if (near(named.pixel(x, 116), 0xffffffff, 30)) ++white;
    EXPECT_GT(white, 8);
}

TEST(PicturePainter, FlameAndDotsPatternsLeaveTheBasePaint) {
    PaintedPicture flame = paint(R"({"paint": "#2040c0", "pattern": "flame"})");
    std::uint32_t bottom = flame.pixel(flame.width / 2, flame.height - 1);
    EXPECT_NE(rgb(bottom), 0x2040c0u);
    EXPECT_GT(channel(bottom, 24), 200); // warm: lots of red

    PaintedPicture dots = paint(R"({"paint": "#202020", "pattern": "dots"})");
    EXPECT_NE(rgb(dots.pixel(16, 16)), 0x202020u); // a dot's centre
}

TEST(PicturePainter, EveryIconTheMenusUseIsDrawnAndLeavesItsCornersClear) {
    const char* names[] = {"lock",
                           "tick",
                           "coin",
                           "heart",
                           "star",
                           "gear",
                           "sound",
                           "sound_off",
                           "music",
                           "music_off",
                           "wheel",
                           "arrow_left",
                           "arrow_right",
                           "arrow_up",
                           "pedal_gas",
                           "pedal_brake",
                           "back",
                           "home",
                           "play",
                           "cart",
                           "exit",
                           "user",
                           "flag",
                           "seatbelt",
                           "engine",
                           "indicator_left",
                           "indicator_right",
                           "light",
                           "camera",
                           "pause",
                           "restart",
                           "next"};
    for (const char* name : names) {
        PaintedPicture p =
            paint(("{\"icon\": \"" + std::string(name) + "\", \"color\": \"#ff8800\"}").c_str());
        EXPECT_EQ(alpha(p.pixel(0, 0)), 0u) << name;
        std::size_t inked = 0;
        for (std::size_t i = 3; i < p.rgba.size(); i += 4)
            inked += p.rgba[i] > 128;
        double share = static_cast<double>(inked) / (p.width * p.height);
        EXPECT_GT(share, 0.05) << name;
        EXPECT_LT(share, 0.6) << name;
    }
    // Mirrored pairs really are mirrored, not copies.
    PaintedPicture l = paint(R"({"icon": "arrow_left"})"), r = paint(R"({"icon": "arrow_right"})");
    EXPECT_GT(alpha(l.pixel(58, 32)), 128u); // the wide back of the left arrow's head
    EXPECT_EQ(alpha(r.pixel(58, 32)), 0u);
}

TEST(PicturePainter, AGroundIsItsColourRoughenedAndJointedAsAsked) {
    // Without grain or patches the surface is the plain colour.
    PaintedPicture plain = paint(R"({"ground": "#606468", "grain": 0, "patches": 0})");
    for (auto [x, y] : {std::pair{0, 0}, {100, 37}, {255, 255}})
        EXPECT_TRUE(near(plain.pixel(x, y), 0x606468ff)) << x << "," << y;

    // Grain varies the pixels round the colour; the same seed paints the same surface.
    const char* rough = R"({"ground": "#808080", "grain": 0.2, "patches": 0.1, "seed": 5})";
    PaintedPicture a = paint(rough), b = paint(rough);
    EXPECT_EQ(a.rgba, b.rgba);
    EXPECT_NE(a.rgba,
              paint(R"({"ground": "#808080", "grain": 0.2, "patches": 0.1, "seed": 6})").rgba);
    int lo = 255, hi = 0;
    long sum = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int v = channel(a.pixel(x, y), 24);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
        }
    EXPECT_GT(hi - lo, 30);
    EXPECT_NEAR(static_cast<double>(sum) / (a.width * a.height), 128.0, 8.0);

    // Joints: dark lines on the slab edges, the slab's middle untouched.
    PaintedPicture slabs = paint(
        R"({"ground": "#a0a0a0", "grain": 0, "patches": 0, "joints": 4, "joint": "#202020", "size": [128, 128]})");
    EXPECT_TRUE(near(slabs.pixel(32, 16), 0x202020ff, 8)); // on the line between two slabs
    EXPECT_TRUE(near(slabs.pixel(16, 64), 0x202020ff, 8));
    EXPECT_TRUE(near(slabs.pixel(16, 16), 0xa0a0a0ff)); // a slab's middle
    EXPECT_TRUE(near(slabs.pixel(48, 80), 0xa0a0a0ff));
}

TEST(PicturePainter, ABadRecipeIsMagentaAndSaysWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"sparkle": "#ffffff"})", "unknown picture recipe kind"},
        {R"({"solid": "red"})", "colour"},
        {R"({"stripes": []})", "at least 1"},
        {R"({"stripes": ["#ffffff"], "direction": "diagonal"})", "direction"},
        {R"({"stripes": ["#ffffff"], "emblem": {"shape": "moon"}})", "moon"},
        {R"({"stripes": ["#ffffff"], "slant": 0.5})", "slant"},
        {R"({"stripes": ["#ffffff"], "direction": "vertical", "slant": 9})", "slant"},
        {R"({"checker": ["#000000", "#ffffff"], "cells": 0})", "cells"},
        {R"({"icon": "rocket"})", "rocket"},
        {R"({"paint": "#ffffff", "pattern": "tartan"})", "tartan"},
        {R"({"solid": "#ffffff", "size": [0, 10]})", "size"},
        {R"("just text")", "object"},
        {R"({"sign": "star"})", "sign"},
        {R"({"sign": "disc", "text": "NO!"})", "'!'"},
        {R"({"sign": "disc", "arrow": "back"})", "arrow"},
        {R"({"sign": "disc", "border_width": 3})", "border_width"},
        {R"({"facade": {"ground": "garage"}})", "ground"},
        {R"({"facade": {"floors": 0}})", "floors"},
        {R"({"facade": 5})", "object"},
        {R"({"ground": "#404040", "grain": 2})", "grain"},
        {R"({"ground": "#404040", "joints": 1.5})", "joints"},
        {R"({"ground": "#404040", "joints": 65})", "joints"},
    };
    for (auto [recipe, says] : cases) {
        PaintedPicture p = paint_picture(json::parse(recipe));
        EXPECT_NE(p.problem.find(says), std::string::npos) << recipe << ": " << p.problem;
        EXPECT_EQ(p.pixel(0, 0), 0xff00ffffu) << recipe;
    }
}

TEST(PicturePainter, SizeOverridesTheDefault) {
    PaintedPicture p = paint(R"({"solid": "#000000", "size": [3, 5]})");
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 5);
    EXPECT_EQ(p.pixel(99, -4), p.pixel(2, 0)); // reads clamp to the picture
}

// Where the colour changes along a row, counted over the whole width.
int changes_along(const Pixels& p, int y) {
    int n = 0;
    for (int x = 1; x < p.width; ++x) {
        const unsigned char* a = &p.rgba[(static_cast<std::size_t>(y) * p.width + x - 1) * 4];
        const unsigned char* b = a + 4;
        if (std::abs(a[0] - b[0]) > 60) ++n;
    }
    return n;
}

TEST(PicturePainter, ATiledPictureRepeatsItsPatternAndSlantedStripesJoinUp) {
    // Two leaning bands, one yellow and one black: 1 m of a hazard stripe.
    PaintedPicture one = paint(R"({"stripes": ["#f2b705", "#24262b"], "direction": "vertical",
                                   "slant": 0.25, "size": [64, 16]})");
    // The band leans: the top row starts a quarter of the width further on than the bottom.
    EXPECT_TRUE(near(one.pixel(10 + 16, 0), one.pixel(10, 15), 40));
    EXPECT_FALSE(near(one.pixel(10, 0), one.pixel(10, 15), 40));
    struct Case {
        float across, up;
        int width, height, bands_per_row;
    };
    const Case cases[] = {
        {1, 1, 64, 16, 2},     {5, 1, 320, 16, 10}, {3, 2, 192, 32, 6},
        {2.5f, 1, 160, 16, 5}, // ends half way through a copy: its first band only
        {40, 1, 2048, 16, 80}, // wider than a texture may be: fewer pixels a copy, every band
    };
    for (const Case& c : cases) {
        Pixels p{one.width, one.height, one.rgba};
        tile_pixels(p, c.across, c.up);
        ASSERT_EQ(p.width, c.width) << c.across;
        ASSERT_EQ(p.height, c.height) << c.across;
        ASSERT_EQ(p.rgba.size(), static_cast<std::size_t>(p.width) * p.height * 4);
        for (int y : {0, p.height / 2, p.height - 1}) {
            // Copies join without a seam: each band change is one of the pattern's own.
            int n = changes_along(p, y);
            EXPECT_GE(n, c.bands_per_row - 1) << c.across << " row " << y;
            EXPECT_LE(n, c.bands_per_row) << c.across << " row " << y;
        }
    }
    Pixels bad{one.width, one.height, one.rgba};
    tile_pixels(bad, 0, -3); // nothing to repeat: left as it was
    EXPECT_EQ(bad.width, 64);
    EXPECT_EQ(bad.rgba, one.rgba);
}

} // namespace
} // namespace kerbside::render
