// The garage scene and the "MAINMENU" scene, as players get them: they load with every binding
// resolved, and every button of every panel can be pressed without breaking anything.
#include "garage/texture1.hpp"
#include "menu/mainmenu.hpp"
#include "platform/runtime/components.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <string>
#include <vector>

namespace kerbside {
namespace {

class GarageSceneTest : public testing::EngineFixture,
                        public ::testing::WithParamInterface<const char*> {
protected:
    void open() {
        store.set_int("GetInfo", 1);
        load_asset_scene(GetParam());
        step();
    }
    std::vector<std::string> button_paths() {
        std::vector<std::string> out;
        for (Object* o : scene().objects_in_order())
            if (o->get<Button>()) out.push_back(o->path());
        return out;
    }
};

TEST_P(GarageSceneTest, LoadsAndRunsWithTheMainPanelUp) {
    ASSERT_NO_THROW(open());
    EXPECT_EQ(scene().name(), GetParam());
    EXPECT_TRUE(obj("/UI/MainPanel").shown());
    for (const char* p :
         {"/Menu", "/Store", "/Hall/Character", "/Hall/GarageCamera", "/Hall/FollowCamera",
          "/EventSystem", "/UI/Joysticks", "/UI/GaragePanel", "/UI/InfoPanel"})
        EXPECT_NE(scene().find(p), nullptr) << p;
    ASSERT_NO_THROW(run_for(1, 0.25));
}

// A button that takes touches but calls nothing is a binding someone forgot; the lock overlays
// of the level lists are buttons that take no touch at all.
TEST_P(GarageSceneTest, EveryButtonThatTakesTouchesIsBound) {
    open();
    for (Object* o : scene().objects_in_order()) {
        Button* b = o->get<Button>();
        if (!b || !b->interactable) continue;
        EXPECT_FALSE(b->on_click.empty() && b->on_press.empty() && b->on_release.empty())
            << o->path() << " is not bound";
    }
}

TEST_P(GarageSceneTest, EveryButtonCanBePressedWhereItIsShown) {
    open();
    const std::vector<std::string> buttons = button_paths();
    ASSERT_GT(buttons.size(), 60u);
    for (const std::string& path : buttons) {
        SCOPED_TRACE(path);
        // A button that left the scene (a level, home) gets a fresh one for the next.
        if (scene().name() != GetParam()) open();
        Object& o = obj(path);
        // Open the panels it sits on, as the menu would have.
        for (Object* p = &o; p; p = p->parent())
            p->show();
        step();
        Vec2 centre = ui_rect_of(o, engine.canvas()).centre();
        ASSERT_NO_THROW({
            if (ui_of(scene()).button_at(centre, engine.canvas()) == o.get<Button>())
                tap(path);
            else
                o.get<Button>()->click();
            run_for(4, 0.25);
        });
    }
}

// The level lists mark the level START will play, and move the mark with the choice.
TEST_P(GarageSceneTest, TheLevelListsMarkTheChosenLevel) {
    open();
    struct Case {
        const char* list;
        const char* choose; // the operation a level button calls
        int levels;
    };
    for (Case c : {Case{"/UI/LevelPanel", "LevelFunction", 5},
                   Case{"/UI/LevelPanelM2", "LevelFunctionM2", 20}}) {
        obj(c.list).show();
        for (int pick : {0, 3, c.levels - 1}) {
            behaviour<MAINMENU>("/Menu").type()->operation(c.choose)->call(
                behaviour<MAINMENU>("/Menu"), pick);
            step();
            for (int i = 0; i < c.levels; ++i) {
                const std::string mark =
                    std::string(c.list) + "/Buttons/Level" + std::to_string(i + 1) + "/Chosen";
                EXPECT_EQ(obj(mark).active(), i == pick) << mark << " with " << pick << " chosen";
            }
        }
        obj(c.list).hide();
    }
}

// Painted in the garage, car 3 drives the lessons and the courses in that paint.
TEST_P(GarageSceneTest, ThePaintChosenIsWornInTheLessonsAndCourses) {
    ASSERT_NO_THROW(open());
    auto& paints = behaviour<Texture1>("/Hall/Car3");
    ASSERT_GE(paints.Cartextures.size(), 2u);
    paints.ChangeTexture(1);
    const std::string chosen = paints.Cartextures[1].name;
    ASSERT_NE(chosen, paints.Cartextures[0].name);
    run_wide::StoreValues::CarNo = 3;
    for (const char* level : {"GamePlay", "2ndMode", GetParam()}) {
        SCOPED_TRACE(level);
        engine.request_scene(level);
        step(2);
        ASSERT_EQ(scene().name(), level);
        const std::string car = std::string(level) == GetParam() ? "/Hall/Car3" : "/Cars/Car3";
        const Mesh* body = obj(car).get<Mesh>();
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->material, nullptr);
        EXPECT_EQ(body->material->picture.name, chosen);
    }
}

INSTANTIATE_TEST_SUITE_P(MenuScenes, GarageSceneTest, ::testing::Values("Garage", "MAINMENU"));

} // namespace
} // namespace kerbside
