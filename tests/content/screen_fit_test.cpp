// Every screen of the menu scenes fits every common window shape: reached the way a player
// reaches it, no button, text field or label of the screen lies outside the window or under a
// button that is not its own (nor under a banner the menu shows there). The level scenes too:
// their HUD with what it shows in play (prompts, banners with their reasons, the park arrow, a
// bump), their panels, and the car at the start, which no button may hide.
#include "platform/runtime/components.hpp"
#include "platform/runtime/line.hpp"
#include "platform/services/ad_layout.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kerbside {
namespace {

// Loads a scene for a given window shape, brings its panels up and measures the rectangles of what
// is shown on the canvas. SetUp fixes the canvas, open or open_level writes the stored and
// run-wide values and then loads the scene, and press or show brings a panel up before check
// measures it. Menu tests get to their panels by tapping buttons, while level tests let time run
// or switch parts on by hand. Those values are read from outside the scene, so they have to be
// written before the load.
struct WindowShape {
    const char* name;
    int width, height;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WindowShape. It makes a failing parameter print as "16x9" rather than as raw bytes.
void PrintTo(const WindowShape& s, std::ostream* os) {
    *os << s.name;
}

// The names become parts of test names, so they must be unique and hold letters, digits and
// underscores only.
const WindowShape kShapes[] = {{"4x3", 1024, 768}, {"16x9", 1280, 720}, {"19x9", 1560, 720}};

class ScreenFitTest : public testing::EngineFixture,
                      public ::testing::WithParamInterface<std::tuple<const char*, WindowShape>> {
protected:
    // Runs before the test body, so the canvas already has its shape when the scene loads. Later
    // measurements use engine.canvas(), not the window's pixel size.
    void SetUp() override {
        const WindowShape& shape = std::get<1>(GetParam());
        engine.set_canvas(canvas_for_window(shape.width, shape.height));
    }

    // The tests that pass true expect the profile panel right after the load; the others start
    // from a player whose details are already stored.
    void open(bool first_start = false) {
        store.set_int("GetInfo", first_start ? 0 : 1);
        load_asset_scene(std::get<0>(GetParam()));
        step();
    }

    // Taps the shown button that calls `operation`, where a finger would.
    void press(const std::string& operation, int nth = 0) {
        // nth counts matches from zero and drops only when the operation matches, since && stops
        // early. With nth = 1 the first match compares 1 with 0 and leaves 0, and the second is
        // tapped. Hidden buttons don't count.
        for (Object* o : scene().objects_in_order()) {
            Button* b = o->get<Button>();
            if (!b || !o->shown()) continue;
            for (const std::string& op : b->click_operations)
                if (op == operation && nth-- == 0) {
                    Vec2 at = ui_rect_of(*o, engine.canvas()).centre();
                    // Compares with the button the UI would really pick at that point, so a button
                    // covered by another fails here. A failed ASSERT leaves only this helper; the
                    // calling test carries on.
                    ASSERT_EQ(ui_of(scene()).button_at(at, engine.canvas()), b)
                        << o->path() << " does not take the touch at its centre";
                    tap(at.x, at.y);
                    step();
                    return;
                }
        }
        FAIL() << "no shown button calls " << operation;
    }

    // An object counts as within itself, so a panel path may name a button directly, as
    // "/UI/EngineButton" does.
    static bool within(const Object& o, const Object& outer) {
        for (const Object* p = &o; p; p = p->parent())
            if (p == &outer) return true;
        return false;
    }
    // The whole button an element is part of (a label on it, its lock overlay), if any.
    static const Object* button_of(const Object& o) {
        // The walk doesn't stop at the first button it meets, so a button nested in another
        // belongs to the outer one.
        const Object* outermost = nullptr;
        for (const Object* p = &o; p; p = p->parent())
            if (p->get<Button>()) outermost = p;
        return outermost;
    }
    // Two siblings on one button, such as its label and its lock overlay, are not within each
    // other but share button_of. The null test keeps two elements that are on no button from
    // counting as related.
    static bool related(const Object& a, const Object& b) {
        if (within(a, b) || within(b, a)) return true;
        const Object* ba = button_of(a);
        return ba && ba == button_of(b);
    }
    // Edges that touch or cross by up to half a pixel don't count. If a ends at x = 100, a
    // neighbour starting at 99.6 is clear of it (100 is not above 100.1), but one starting at 99.4
    // overlaps.
    static bool overlap(const Rect& a, const Rect& b) {
        const float slack = 0.5f;
        return a.x + a.w > b.x + slack && b.x + b.w > a.x + slack && a.y + a.h > b.y + slack &&
               b.y + b.h > a.y + slack;
    }

    // Checks every element of the screen made of `panels` (paths) as it stands. With
    // `labels_apart`, no two unrelated labels of the screen overlap either (a reason under a
    // badge).
    void check(const std::vector<std::string>& panels, bool labels_apart = false) {
        const Vec2 canvas = engine.canvas();
        // Elements of the screen are checked against each other both ways; buttons of other
        // panels only where they are drawn on top.
        auto on_screen = [&](const Object& o) {
            for (const std::string& p : panels)
                if (within(o, obj(p))) return true;
            return false;
        };
        std::vector<std::pair<const Object*, bool>> touchable; // with: drawn on top of the screen
        // Turns true at the first object of the screen in scene order and stays true. A button met
        // before that gets false and is ignored later; one met after it counts even if it belongs
        // to another panel.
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
        std::vector<const Object*> labels;
        for (const std::string& path : panels) {
            Object& panel = obj(path);
            // Without this, one hidden panel among several would go unnoticed, because its
            // elements are skipped and the others still raise the count.
            ASSERT_TRUE(panel.shown()) << path << " is not the screen shown";
            for (Object* o : scene().objects_in_order()) {
                if (!o->shown() || !related(*o, panel) || !o->get<UiRect>()) continue;
                if (!o->get<Button>() && !o->get<TextField>() && !o->get<Label>()) continue;
                ++checked;
                Rect r = ui_rect_of(*o, canvas);
                // Uses ADD_FAILURE so that one run reports every misplaced element instead of
                // stopping at the first.
                if (r.x < -0.5f || r.y < -0.5f || r.x + r.w > canvas.x + 0.5f ||
                    r.y + r.h > canvas.y + 0.5f)
                    ADD_FAILURE() << o->path() << " reaches outside the window: [" << r.x << ", "
                                  << r.y << ", " << r.w << ", " << r.h << "] on a canvas of "
                                  << canvas.x << "x" << canvas.y;
                // An element is related to itself, so a button never reports itself. Two buttons
                // of the screen that overlap are reported twice, once from each side.
                for (auto [b, counts] : touchable)
                    if (counts && !related(*o, *b) && overlap(r, ui_rect_of(*b, canvas)))
                        ADD_FAILURE() << o->path() << " lies under " << b->path();
                for (auto& [what, br] : banners)
                    if (overlap(r, br)) ADD_FAILURE() << o->path() << " lies under " << what;
                // Empty labels are left out, so a test must fill in a text for it to be compared.
                // Each label is held against those collected before it, across all the panels,
                // which tests a pair once.
                if (labels_apart && o->get<Label>() && !o->get<Label>()->text.empty()) {
                    for (const Object* other : labels)
                        if (!related(*o, *other) && overlap(r, ui_rect_of(*other, canvas)))
                            ADD_FAILURE() << o->path() << " lies on " << other->path();
                    labels.push_back(o);
                }
            }
        }
        // Guards against a pass that measured nothing, for instance when a panel holds no button,
        // field or label.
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
    // The second argument counts from zero: the second gender button, the eighth picture and the
    // sixteenth country.
    press("UserInfo.Gender", 1);
    press("UserInfo.SelectProfile", 7);
    press("UserInfo.SelectCountry", 15);
    check({"/UI/InfoPanel"});
}

TEST_P(ScreenFitTest, CongratulationPanel) {
    open(true);
    tap("/UI/InfoPanel/Card/Left/NameField");
    // Stops the test before the next line would type through a null pointer, should the tap not
    // have given the field focus.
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
    // Settings has to be closed first, since press demands that the exit button itself takes the
    // touch.
    press("MAINMENU.settingback");
    press("MAINMENU.exit");
    check({"/UI/ExitPanel"});
}

TEST_P(ScreenFitTest, LoadingPanel) {
    open();
    press("MAINMENU.play");
    // Checked straight after the press, with no run_for that could carry the game past the loading
    // panel.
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
    // Lets 4.5 seconds pass in quarter-second steps, 18 in all, for the mode panel to come up.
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

// The level scenes: the HUD with each thing it shows in play, and the panels.
class LevelScreenFitTest : public ScreenFitTest {
protected:
    void open_level(int level) {
        // The lesson and course loops call this repeatedly, so the engine is started only while
        // its scene list is still empty.
        if (engine.scene_list().empty()) engine.start();
        run_wide::StoreValues::CarNo = 1;
        if (lesson())
            run_wide::MainMenuValues::LevelNo = level;
        else
            run_wide::MainMenuValues::LevelNoM2 = level;
        load_asset_scene(std::get<0>(GetParam()));
        step();
    }
    // Wrapped in std::string to compare the characters; two const char* would compare addresses.
    bool lesson() const { return std::string(std::get<0>(GetParam())) == "GamePlay"; }
    void show(const std::string& path) {
        // Switches on the ancestors too, as a part under a hidden parent would not be seen. Hiding
        // the part later leaves those ancestors on.
        for (Object* o = &obj(path); o; o = o->parent())
            o->show();
    }

    // Where a point of the world is drawn, in reference pixels; false behind the camera.
    bool on_screen(Vec3 p, Vec2& at) {
        Camera* cam = active_camera(scene());
        if (!cam) return false;
        Transform t = cam->object().world();
        // The conjugate undoes the camera's rotation, giving the point in camera axes with z
        // forward.
        Vec3 d = t.rotation.conjugate().rotate(p - t.position);
        if (d.z <= 0.1f) return false;
        const Vec2 canvas = engine.canvas();
        // Dividing by 360 rather than 180 gives half the field of view in radians. At 90 degrees
        // tan_half is 1, so on a 1280x720 canvas a point 5 right, 5 up and 10 ahead has y = 0.5
        // and x = 0.28, and lands at (820, 180). The y term is flipped because canvas y grows
        // downwards.
        float tan_half = std::tan(cam->fov_degrees * 3.14159265f / 360.0f);
        float x = d.x / (d.z * tan_half * canvas.x / canvas.y), y = d.y / (d.z * tan_half);
        at = {(1 + x) / 2 * canvas.x, (1 - y) / 2 * canvas.y};
        return true;
    }
    // The driven car is in the picture and no shown button lies on it.
    void car_in_the_clear(const std::string& car) {
        Vec2 at;
        ASSERT_TRUE(on_screen(obj(car).world_position() + Vec3{0, 0.7f, 0}, at));
        const Vec2 canvas = engine.canvas();
        EXPECT_TRUE(at.x > 0 && at.y > 0 && at.x < canvas.x && at.y < canvas.y)
            << "the car is off the screen at " << at.x << ", " << at.y;
        for (Object* o : scene().objects_in_order()) {
            if (!o->shown() || !o->get<Button>() || !o->get<UiRect>()) continue;
            Rect r = ui_rect_of(*o, canvas);
            // A car is a couple of metres wide on the screen: a button a little off it still
            // hides part of it.
            const float margin = 30;
            // The margin widens the button on each side: one spanning x 100 to 180 is reported for
            // a car drawn at 205, but not at 215.
            if (at.x > r.x - margin && at.x < r.x + r.w + margin && at.y > r.y - margin &&
                at.y < r.y + r.h + margin)
                ADD_FAILURE() << o->path() << " lies on the car (drawn at " << at.x << ", " << at.y
                              << ")";
        }
    }
};

// GoogleTest does not pass TEST_P cases on to derived fixtures, so the menu tests don't run here.
// Separate classes let lessons and courses each be instantiated with their own scene.
class LessonScreenFitTest : public LevelScreenFitTest {};
class CourseScreenFitTest : public LevelScreenFitTest {};

TEST_P(LessonScreenFitTest, TheHudThroughALessonAndItsPanels) {
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE("lesson " + std::to_string(level + 1));
        open_level(level);
        check({"/UI/HUD"});
        run_for(5.5, 0.25);
        // Levels count from 0 in the run-wide value but from 1 in the object paths.
        check({"/UI/Instructions/Level" + std::to_string(level + 1)});
        run_for(5.5, 0.25);
        ASSERT_TRUE(obj("/UI/EngineButton").shown());
        check({"/UI/HUD", "/UI/EngineButton"});
        car_in_the_clear("/Cars/Car1");
    }
    // Reloads the first lesson for a fresh scene, then waits the same 11 seconds the loop spends
    // before the engine button is up.
    open_level(0);
    run_for(11, 0.25);
    press("GameController.enginestart");
    car_in_the_clear("/Cars/Car1");
    for (const char* prompt : {"StopPrompt", "LeftPrompt", "RightPrompt", "Warning"}) {
        SCOPED_TRACE(prompt);
        show(std::string("/UI/Prompts/") + prompt);
        check({"/UI/HUD", std::string("/UI/Prompts/") + prompt}, true);
        obj(std::string("/UI/Prompts/") + prompt).hide();
    }
    for (const char* banner : {"Earning", "Deduction", "Earningheart"}) {
        SCOPED_TRACE(banner);
        const std::string b = std::string("/UI/Banners/") + banner;
        show(b + "/Why");
        // Set by hand because the overlap check skips empty labels. No step follows before check,
        // so this text is what gets measured.
        obj(b + "/Why/Text").get<Label>()->text = "Red light \u2014 Quay St lights";
        check({"/UI/HUD", b}, true);
        obj(b).hide();
    }
    show("/UI/ParkArrow/Done");
    show("/UI/ParkArrow/Parked");
    show("/UI/ParkArrow/ParkButton");
    check({"/UI/HUD", "/UI/ParkArrow"}, true);
    obj("/UI/ParkArrow").hide();
    for (const char* panel :
         {"/UI/CompletePanel", "/UI/FailPanel", "/UI/PausePanel", "/UI/LicencePanel"}) {
        SCOPED_TRACE(panel);
        show(panel);
        // Gives the panel a frame after being shown, before its layout is measured.
        step();
        check({panel}, true);
        obj(panel).hide();
    }
}

TEST_P(CourseScreenFitTest, EveryCourseStartsWithTheCarInTheClear) {
    for (int course = 0; course < 20; ++course) {
        SCOPED_TRACE("course " + std::to_string(course + 1));
        open_level(course);
        run_for(1, 0.25);
        check({"/UI/HUD"});
        car_in_the_clear("/Cars/Car1");
        // And once the engine button is up.
        for (int i = 0; i < 80 && !obj("/UI/EngineButton").shown(); ++i)
            run_for(0.25, 0.25);
        // The loop above stops as soon as the button shows and gives up after 80 quarter-second
        // steps, 20 seconds, so a button that never comes fails here instead of hanging.
        ASSERT_TRUE(obj("/UI/EngineButton").shown());
        check({"/UI/HUD", "/UI/EngineButton"});
        car_in_the_clear("/Cars/Car1");
    }
}

TEST_P(CourseScreenFitTest, TheHudWithABumpAndThePanels) {
    open_level(0);
    run_for(1, 0.25);
    for (const char* warning : {"Warning1", "Warning2", "Warning3"}) {
        SCOPED_TRACE(warning);
        const std::string w = std::string("/UI/ParkingHUD/Notifications/") + warning;
        show(w + "/Why");
        obj(w + "/Why/Text").get<Label>()->text = "Hit a cone \u2014 Bay 3";
        show("/UI/ParkingHUD/Silon");
        check({"/UI/HUD", "/UI/ParkingHUD"}, true);
        // The check covers the whole of ParkingHUD, so a warning left on would be compared with
        // the next one.
        obj(w).hide();
        obj("/UI/ParkingHUD/Silon").hide();
    }
    show("/UI/ParkArrow/Done");
    show("/UI/ParkArrow/Parked");
    check({"/UI/HUD", "/UI/ParkArrow"}, true);
    obj("/UI/ParkArrow").hide();
    for (const char* panel : {"/UI/CompletePanel", "/UI/FailPanel", "/UI/PausePanel"}) {
        SCOPED_TRACE(panel);
        show(panel);
        step();
        check({panel}, true);
        obj(panel).hide();
    }
}

// One scene only, so the shape alone makes the test names unique.
INSTANTIATE_TEST_SUITE_P(Lessons, LessonScreenFitTest,
                         ::testing::Combine(::testing::Values("GamePlay"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) { return std::string(std::get<1>(p.param).name); });
INSTANTIATE_TEST_SUITE_P(Courses, CourseScreenFitTest,
                         ::testing::Combine(::testing::Values("2ndMode"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) { return std::string(std::get<1>(p.param).name); });

INSTANTIATE_TEST_SUITE_P(MenuScenes, ScreenFitTest,
                         ::testing::Combine(::testing::Values("Garage", "MAINMENU"),
                                            ::testing::ValuesIn(kShapes)),
                         [](const auto& p) {
                             // With two scenes the shape alone would give duplicate names, which
                             // GoogleTest rejects. The six runs are named like "Garage_4x3".
                             return std::string(std::get<0>(p.param)) + "_" +
                                    std::get<1>(p.param).name;
                         });

} // namespace
} // namespace kerbside
