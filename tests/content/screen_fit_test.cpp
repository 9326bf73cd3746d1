// Every screen of the menu scenes fits every common window shape: reached the way a player
// reaches it, no button, text field or label of the screen lies outside the window or under a
// button that is not its own (nor under a banner the menu shows there).
#include "platform/services/ad_layout.hpp"
#include "support/engine_fixture.hpp"

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kerbside {
namespace {

struct WindowShape {
    const char* name;
    int width, height;
};

void PrintTo(const WindowShape& s, std::ostream* os) {
    *os << s.name;
}

const WindowShape kShapes[] = {{"4x3", 1024, 768}, {"16x9", 1280, 720}, {"19x9", 1560, 720}};

class ScreenFitTest : public testing::EngineFixture,
                      public ::testing::WithParamInterface<std::tuple<const char*, WindowShape>> {
protected:
    void SetUp() override {
        const WindowShape& shape = std::get<1>(GetParam());
        engine.set_canvas(canvas_for_window(shape.width, shape.height));
    }

    void open(bool first_start = false) {
        store.set_int("GetInfo", first_start ? 0 : 1);
        load_asset_scene(std::get<0>(GetParam()));
        step();
    }

    // Taps the shown button that calls `operation`, where a finger would.
    void press(const std::string& operation, int nth = 0) {
        for (Object* o : scene().objects_in_order()) {
            Button* b = o->get<Button>();
            if (!b || !o->shown()) continue;
            for (const std::string& op : b->click_operations)
                if (op == operation && nth-- == 0) {
                    Vec2 at = ui_rect_of(*o, engine.canvas()).centre();
                    ASSERT_EQ(ui_of(scene()).button_at(at, engine.canvas()), b)
                        << o->path() << " does not take the touch at its centre";
                    tap(at.x, at.y);
                    step();
                    return;
                }
        }
        FAIL() << "no shown button calls " << operation;
    }

    static bool within(const Object& o, const Object& outer) {
        for (const Object* p = &o; p; p = p->parent())
            if (p == &outer) return true;
        return false;
    }
    // The whole button an element is part of (a label on it, its lock overlay), if any.
    static const Object* button_of(const Object& o) {
        const Object* outermost = nullptr;
        for (const Object* p = &o; p; p = p->parent())
            if (p->get<Button>()) outermost = p;
        return outermost;
    }
    static bool related(const Object& a, const Object& b) {
        if (within(a, b) || within(b, a)) return true;
        const Object* ba = button_of(a);
        return ba && ba == button_of(b);
    }
    static bool overlap(const Rect& a, const Rect& b) {
        const float slack = 0.5f;
        return a.x + a.w > b.x + slack && b.x + b.w > a.x + slack && a.y + a.h > b.y + slack &&
               b.y + b.h > a.y + slack;
    }

    // Checks every element of the screen made of `panels` (paths) as it stands.
    void check(const std::vector<std::string>& panels) {
        const Vec2 canvas = engine.canvas();
        // Elements of the screen are checked against each other both ways; buttons of other
        // panels only where they are drawn on top.
        auto on_screen = [&](const Object& o) {
            for (const std::string& p : panels)
                if (within(o, obj(p))) return true;
            return false;
        };
        std::vector<std::pair<const Object*, bool>> touchable; // with: drawn on top of the screen
        bool past_screen = false;
        for (Object* o : scene().objects_in_order()) {
            bool mine = on_screen(*o);
            if (mine) past_screen = true;
            if (o->shown() && (o->get<Button>() || o->get<TextField>()))
                touchable.push_back({o, mine || past_screen});
        }
        std::vector<std::pair<std::string, Rect>> banners;
        for (BannerPlace place : all_banner_places)
            if (ads.banner_shown(place))
                banners.push_back({"a banner", banner_rect(place, canvas)});
        int checked = 0;
        for (const std::string& path : panels) {
            Object& panel = obj(path);
            ASSERT_TRUE(panel.shown()) << path << " is not the screen shown";
            for (Object* o : scene().objects_in_order()) {
                if (!o->shown() || !related(*o, panel) || !o->get<UiRect>()) continue;
                if (!o->get<Button>() && !o->get<TextField>() && !o->get<Label>()) continue;
                ++checked;
                Rect r = ui_rect_of(*o, canvas);
                if (r.x < -0.5f || r.y < -0.5f || r.x + r.w > canvas.x + 0.5f ||
                    r.y + r.h > canvas.y + 0.5f)
                    ADD_FAILURE() << o->path() << " reaches outside the window: [" << r.x << ", "
                                  << r.y << ", " << r.w << ", " << r.h << "] on a canvas of "
                                  << canvas.x << "x" << canvas.y;
                for (auto [b, counts] : touchable)
                    if (counts && !related(*o, *b) && overlap(r, ui_rect_of(*b, canvas)))
                        ADD_FAILURE() << o->path() << " lies under " << b->path();
                for (auto& [what, br] : banners)
                    if (overlap(r, br)) ADD_FAILURE() << o->path() << " lies under " << what;
            }
        }
        EXPECT_GT(checked, 0);
    }
};

TEST_P(ScreenFitTest, MainPanel) {
    open();
    check({"/UI/MainPanel"});
}

TEST_P(ScreenFitTest, ProfilePanelFirstStartAndWithChoicesMade) {
    open(true);
    check({"/UI/InfoPanel"});
    // A refused save, then every choice: the marks and the notice must fit too.
    press("UserInfo.Save");
    press("UserInfo.Gender", 1);
    press("UserInfo.SelectProfile", 7);
    press("UserInfo.SelectCountry", 15);
    check({"/UI/InfoPanel"});
}

TEST_P(ScreenFitTest, CongratulationPanel) {
    open(true);
    tap("/UI/InfoPanel/Card/Left/NameField");
    ASSERT_NE(ui_of(scene()).focused_field(), nullptr);
    ui_of(scene()).focused_field()->type("Ana");
    press("UserInfo.Gender");
    press("UserInfo.SelectProfile");
    press("UserInfo.SelectCountry");
    press("UserInfo.Save");
    check({"/UI/CongoPanel"});
}

TEST_P(ScreenFitTest, SettingsAndExit) {
    open();
    press("MAINMENU.setting");
    check({"/UI/SettingsPanel"});
    press("MAINMENU.settingback");
    press("MAINMENU.exit");
    check({"/UI/ExitPanel"});
}

TEST_P(ScreenFitTest, LoadingPanel) {
    open();
    press("MAINMENU.play");
    check({"/UI/LoadingPanel"});
}

TEST_P(ScreenFitTest, Garage) {
    open();
    press("MAINMENU.shop");
    check({"/UI/GaragePanel", "/UI/Joysticks"});
}

TEST_P(ScreenFitTest, ModePanelAndBothLevelListsWithALevelPicked) {
    open();
    press("MAINMENU.shop");
    press("MAINMENU.Equip");
    run_for(4.5, 0.25);
    check({"/UI/ModePanel"});
    press("MAINMENU.modeone");
    press("MAINMENU.LevelFunction");
    check({"/UI/LevelPanel"});
    press("MAINMENU.levelback");
    press("MAINMENU.modetwo");
    run_for(11.5, 0.25);
    press("MAINMENU.LevelFunctionM2");
    check({"/UI/LevelPanelM2"});
}

INSTANTIATE_TEST_SUITE_P(MenuScenes, ScreenFitTest,
                         ::testing::Combine(::testing::Values("Garage", "MAINMENU"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param)) + "_" +
                                    std::get<1>(p.param).name;
                         });

} // namespace
} // namespace kerbside
