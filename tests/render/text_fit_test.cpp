// Every label of the game's scenes reads at a glance at every common window shape: its text,
// set in the game's own font and wrapped at its box's width as the UI draws it, takes no more
// lines than its box holds. A phrase that does not fit breaks in the middle ("TURN RIGHT AHEAD:
// / INDICATE") and spills over what lies under it.
#include "platform/runtime/level.hpp"
#include "render/font_files.hpp"
#include "render/text_cache.hpp"
#include "support/engine_fixture.hpp"

#include <SDL_ttf.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kerbside {
namespace {

class Fonts {
public:
    Fonts() { ok_ = TTF_Init() == 0; }
    ~Fonts() {
        for (auto& [k, f] : fonts_)
            TTF_CloseFont(f);
        if (ok_) TTF_Quit();
    }
    TTF_Font* get(int pixels, bool bold) {
        auto key = std::pair{pixels, bold};
        if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
        TTF_Font* f = TTF_OpenFont(render::font_file(bold).c_str(), pixels);
        fonts_[key] = f;
        return f;
    }

private:
    bool ok_ = false;
    std::map<std::pair<int, bool>, TTF_Font*> fonts_;
};

int width_of(TTF_Font* f, const std::string& s) {
    int w = 0, h = 0;
    return TTF_SizeUTF8(f, s.c_str(), &w, &h) == 0 ? w : 0;
}

// Lines `text` takes wrapped at `width` pixels: words go on a line while they fit; a word wider
// than the line takes as many lines as it needs.
int lines_of(TTF_Font* f, const std::string& text, int width) {
    int lines = 0;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph, '\n');) {
        std::istringstream words(paragraph);
        std::string line;
        int count = 1;
        for (std::string word; words >> word;) {
            std::string longer = line.empty() ? word : line + " " + word;
            if (width_of(f, longer) <= width) {
                line = longer;
                continue;
            }
            if (!line.empty()) ++count;
            int w = width_of(f, word);
            if (w > width) count += (w - 1) / std::max(1, width);
            line = word;
        }
        lines += count;
    }
    return lines;
}

struct Shape {
    const char* name;
    int width, height;
};
void PrintTo(const Shape& s, std::ostream* os) {
    *os << s.name;
}
const Shape kShapes[] = {{"4x3", 1024, 768}, {"16x9", 1280, 720}, {"19x9", 1560, 720}};

class TextFitTest : public testing::EngineFixture,
                    public ::testing::WithParamInterface<std::tuple<const char*, Shape>> {
protected:
    void check_every_label() {
        const Vec2 canvas = engine.canvas();
        int checked = 0;
        for (Object* o : scene().objects_in_order()) {
            const Label* l = o->get<Label>();
            if (!l || !o->get<UiRect>() || l->text.empty()) continue;
            const int pixels = static_cast<int>(std::lround(l->size));
            TTF_Font* f = fonts.get(pixels, l->bold);
            ASSERT_NE(f, nullptr) << "the game's font does not open";
            Rect r = ui_rect_of(*o, canvas);
            int lines = lines_of(f, l->text, static_cast<int>(std::floor(r.w)));
            int room = std::max(1, static_cast<int>(std::floor((r.h + 2) / TTF_FontLineSkip(f))));
            ++checked;
            if (lines > room)
                ADD_FAILURE() << o->path() << ": \"" << l->text << "\" takes " << lines
                              << " lines at size " << l->size << " in a box of " << r.w << "x"
                              << r.h << " that holds " << room;
        }
        EXPECT_GT(checked, 0);
    }

    // The label at `path` fits each of `texts`.
    void check_texts(const std::string& path, const std::vector<std::string>& texts) {
        Object& o = obj(path);
        const Label* l = o.get<Label>();
        ASSERT_NE(l, nullptr) << path;
        TTF_Font* f = fonts.get(static_cast<int>(std::lround(l->size)), l->bold);
        ASSERT_NE(f, nullptr);
        Rect r = ui_rect_of(o, engine.canvas());
        int room = std::max(1, static_cast<int>(std::floor((r.h + 2) / TTF_FontLineSkip(f))));
        for (const std::string& t : texts)
            EXPECT_LE(lines_of(f, t, static_cast<int>(std::floor(r.w))), room)
                << path << ": \"" << t << "\" in a box of " << r.w << "x" << r.h;
    }

    Fonts fonts;
};

TEST_P(TextFitTest, EveryLabelFitsItsBox) {
    const auto& [scene_name, shape] = GetParam();
    engine.set_canvas(canvas_for_window(shape.width, shape.height));
    store.set_int("GetInfo", 1);
    // A name as long as the profile takes (20 characters), saved.
    store.set_text("UserName", "Wolfgang Maximiliano");
    store.set_int("UserInfo", 1);
    if (std::string(scene_name) != "MAINMENU") engine.start();
    load_asset_scene(scene_name);
    step(2);
    check_every_label();
}

// The reason under a lesson's banner names a place of the lesson: the longest of them fits on the
// banner, at every shape.
class ReasonFitTest : public TextFitTest {};

TEST_P(ReasonFitTest, EveryReasonABannerGivesFitsUnderIt) {
    const auto& [scene_name, shape] = GetParam();
    engine.set_canvas(canvas_for_window(shape.width, shape.height));
    engine.start();
    load_asset_scene(scene_name);
    step(2);
    std::vector<std::string> reasons;
    for (int level = 1; level <= 5; ++level) {
        const auto* info = obj("/Levels/Level" + std::to_string(level)).get<LevelInfo>();
        ASSERT_NE(info, nullptr);
        for (const auto& place : info->places) {
            const std::string& p = place.first;
            for (const char* rule : {"No indicator \u2014 right turn, ", "Stop left early \u2014 ",
                                     "Red light \u2014 ", "Green light \u2014 ",
                                     "Kept to 100 \u2014 ", "Candy \u2014 near "})
                reasons.push_back(rule + p);
        }
    }
    ASSERT_FALSE(reasons.empty());
    for (const char* banner : {"Earning", "Deduction", "Earningheart", "Earningbox", "Earningcandy",
                               "Earningdiamond", "Earningkey"})
        check_texts(std::string("/UI/Banners/") + banner + "/Why/Text", reasons);
}

INSTANTIATE_TEST_SUITE_P(Lessons, ReasonFitTest,
                         ::testing::Combine(::testing::Values("GamePlay"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) { return std::string(std::get<1>(p.param).name); });
INSTANTIATE_TEST_SUITE_P(Scenes, TextFitTest,
                         ::testing::Combine(::testing::Values("MAINMENU", "GamePlay", "2ndMode"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param)) + "_" +
                                    std::get<1>(p.param).name;
                         });

} // namespace
} // namespace kerbside
