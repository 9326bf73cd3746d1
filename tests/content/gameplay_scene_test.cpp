// The "GamePlay" scene as players get it: every lesson with every car loads, shows only its own
// city and puts the chosen car on the lesson's start; a lesson or car number out of range plays on.
#include "lessons/complete.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/line.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kerbside {
namespace {

class GamePlaySceneTest : public testing::EngineFixture {
protected:
    void open(int level, int car) {
        run_wide::MainMenuValues::LevelNo = level;
        run_wide::StoreValues::CarNo = car;
        load_asset_scene("GamePlay");
        step(2);
    }
};

TEST_F(GamePlaySceneTest, EachLessonWithEachCarStartsOnItsOwnStreet) {
    for (int level = 0; level < 5; ++level)
        for (int car = 1; car <= 5; ++car) {
            SCOPED_TRACE("lesson " + std::to_string(level) + ", car " + std::to_string(car));
            ASSERT_NO_THROW(open(level, car));
            for (int other = 0; other < 5; ++other)
                EXPECT_EQ(obj("/Levels/Level" + std::to_string(other + 1)).shown(), other == level);
            std::string car_path = "/Cars/Car" + std::to_string(car);
            for (int c = 1; c <= 5; ++c)
                EXPECT_EQ(obj("/Cars/Car" + std::to_string(c)).shown(), c == car);
            Vec3 start =
                obj("/Levels/Level" + std::to_string(level + 1) + "/Start").world_position();
            EXPECT_LT(length(obj(car_path).world_position() - start), 0.5f);
            // The rule count each lesson's report expects, from the pieces placed.
            auto* info = obj("/Levels/Level" + std::to_string(level + 1)).get<LevelInfo>();
            ASSERT_NE(info, nullptr);
            const int rules[] = {3, 5, 5, 5, 7};
            EXPECT_EQ(info->counts.at("rules"), rules[level]);
        }
}

bool has_tag_below(const Object& o, const std::string& tag) {
    if (o.tag() == tag) return true;
    for (const Object* c : o.children())
        if (has_tag_below(*c, tag)) return true;
    return false;
}

// The report says "3/3": its list shows those three rules, one line each, each naming the place
// of a rule piece of the lesson (a green light, a turn to indicate, a stop sign), and nothing the
// count does not count.
TEST_F(GamePlaySceneTest, EachReportListsTheRulesItsCountCounts) {
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE("lesson " + std::to_string(level + 1));
        open(level, 1);
        auto* info = obj("/Levels/Level" + std::to_string(level + 1)).get<LevelInfo>();
        ASSERT_NE(info, nullptr);
        auto& complete = behaviour<Complete>("/UI/CompletePanel");
        ASSERT_GT(complete.Rules.size(), static_cast<std::size_t>(level));
        std::vector<std::string> lines;
        for (const Object* line : complete.Rules[static_cast<std::size_t>(level)]->children())
            if (const Label* l = line->get<Label>(); l && line->active()) lines.push_back(l->text);
        EXPECT_EQ(static_cast<int>(lines.size()), info->counts.at("rules"));
        for (const std::string& l : lines)
            EXPECT_EQ(l.find("km/h"), std::string::npos) << l;
        for (const auto& [place, piece] : info->places) {
            bool counted = false;
            for (const char* tag : {"notred", "trueturn", "stopsign"})
                counted = counted || has_tag_below(*piece, tag);
            if (!counted) continue;
            // "Quay St lights" is named "Quay St" on the list.
            std::string name = place.substr(0, place.rfind(' '));
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find(name) != std::string::npos;
            })) << place;
        }
    }
}

// What a camera shows, in the frame of the lesson's root.
struct Shot {
    Vec3 at, looking;
};
Shot shot_of(const Object& camera, const Object& level) {
    Transform c = camera.world(), l = level.world();
    Quat inv = l.rotation.conjugate();
    return {inv.rotate(c.position - l.position), inv.rotate(c.rotation.rotate({0, 0, 1}))};
}

// Two lessons never open on the same shot, and every opening shot has the car in it.
TEST_F(GamePlaySceneTest, EachLessonOpensOnItsOwnShotOfTheCar) {
    std::vector<Shot> shots;
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE("lesson " + std::to_string(level + 1));
        open(level, 1);
        run_for(2);
        Camera* camera = active_camera(scene());
        ASSERT_NE(camera, nullptr);
        const Object& level_root = obj("/Levels/Level" + std::to_string(level + 1));
        Shot s = shot_of(camera->object(), level_root);
        Vec3 to_car = obj("/Cars/Car1").world_position() - camera->object().world_position();
        Vec3 forward = camera->object().world().rotation.rotate({0, 0, 1});
        EXPECT_GT(dot(forward, to_car) / length(to_car), std::cos(25.0f * 3.14159f / 180));
        for (std::size_t other = 0; other < shots.size(); ++other) {
            bool moved = length(s.at - shots[other].at) > 2.0f;
            bool turned = dot(s.looking, shots[other].looking) < std::cos(15.0f * 3.14159f / 180);
            EXPECT_TRUE(moved || turned) << "the same shot as lesson " << other + 1;
        }
        shots.push_back(s);
        // After the intro the chase camera takes over.
        run_for(4);
        EXPECT_FALSE(obj("/Levels/Level" + std::to_string(level + 1) + "/Intro").shown());
    }
}

// "model material x" of every shown parked car of the car park the lesson ends in, in order.
std::vector<std::string> parked_cars(const Object& car_park) {
    std::vector<std::string> out;
    for (const Object* c : car_park.children()) {
        const Mesh* mesh = c->get<Mesh>();
        if (!c->active() || !mesh || mesh->model.rfind("car_", 0) != 0) continue;
        char x[16];
        std::snprintf(x, sizeof x, "%.1f", c->local().position.x);
        out.push_back(mesh->model + " " + (mesh->material ? mesh->material->name : "") + " " + x);
    }
    return out;
}

TEST_F(GamePlaySceneTest, EachLessonEndsInItsOwnCarPark) {
    std::vector<std::vector<std::string>> seen;
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE("lesson " + std::to_string(level + 1));
        open(level, 1);
        auto* info = obj("/Levels/Level" + std::to_string(level + 1)).get<LevelInfo>();
        ASSERT_NE(info, nullptr);
        const Object* car_park = nullptr;
        for (const auto& [place, piece] : info->places)
            if (piece && has_tag_below(*piece, "parking")) car_park = piece;
        ASSERT_NE(car_park, nullptr);
        std::vector<std::string> cars = parked_cars(*car_park);
        EXPECT_FALSE(cars.empty());
        for (std::size_t other = 0; other < seen.size(); ++other)
            EXPECT_NE(cars, seen[other]) << "the same parked cars as lesson " << other + 1;
        seen.push_back(cars);
    }
}

// Out of range, no lesson's city (or no car) is shown rather than some other one, and the scene
// plays on.
TEST_F(GamePlaySceneTest, ALessonOrCarOutOfRangeLoadsAndRuns) {
    struct Case {
        int level, car;
        int city, shown_car; // 1 to 5, 0 for none
    };
    const Case cases[] = {{7, 1, 0, 1}, {-1, 2, 0, 2}, {5, 3, 0, 3},
                          {0, 9, 1, 0}, {2, 0, 3, 0},  {4, 6, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.car));
        ASSERT_NO_THROW(open(c.level, c.car));
        ASSERT_NO_THROW(run_for(12, 0.25));
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(obj("/Levels/Level" + std::to_string(n)).shown(), n == c.city)
                << "lesson " << n;
            EXPECT_EQ(obj("/Cars/Car" + std::to_string(n)).shown(), n == c.shown_car)
                << "car " << n;
        }
    }
}

} // namespace
} // namespace kerbside
