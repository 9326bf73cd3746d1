// The real garage scene: walking the character up to the cars, what the camera shows there, the
// walls that keep it in the hall, the five distinct cars and what the garage panel's buttons do.
#include "garage/paint_panel.hpp"
#include "garage/store.hpp"
#include "garage/texture1.hpp"
#include "platform/physics/character.hpp"
#include "platform/runtime/components.hpp"
#include "support/engine_fixture.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace kerbside {
namespace {

// Drives the real "Garage" scene by taps and by moving the character, then reads back what is
// shown, the text of labels and the saved values. The constructor gets each test past the menu, so
// its body starts with the character free in the hall. From there a test usually teleports the
// character to a stop zone, runs frames so that the zone can take effect, and checks Store::CarNo,
// the shared number of the current car, before it looks at panels, camera or paint. Objects are
// found by their path in the scene, so renaming one there breaks the tests that name it.
class HallTest : public testing::EngineFixture {
protected:
    HallTest() {
        // Saved before the scene loads, so that the value is already there when the scene's own
        // code first runs.
        store.set_int("GetInfo", 1); // past the first start, which opens the profile panel
        load_asset_scene("Garage");
        step();
        // Into the garage the quick way, as the shop button does.
        tap_operation("MAINMENU.shop");
        step();
    }

    // Taps the first shown button whose click calls `operation` ("Class.operation").
    void tap_operation(const std::string& operation) {
        // Finds the button by what it calls, not by where it sits, so the menu layout may change.
        // Hidden buttons are passed over, and the search ends at the first tap because that tap
        // may change what is shown.
        for (Object* o : scene().objects_in_order()) {
            auto* b = o->get<Button>();
            if (!b || !o->shown()) continue;
            for (auto& op : b->click_operations)
                if (op == operation) {
                    tap(o->path());
                    return;
                }
        }
        // FAIL() returns only from this helper, so the caller carries on after the failure is
        // recorded.
        FAIL() << "no shown button calls " << operation;
    }

    CharacterController& walker() {
        auto* c = obj("/Hall/Character").get<CharacterController>();
        // An ASSERT cannot be used in a function that returns a reference, so a missing controller
        // ends the test by an exception.
        if (!c) throw std::runtime_error("the character has no character controller");
        return *c;
    }
    // Walks with the stick held in `direction` (x right, y forward) for `seconds`.
    void walk(Vec2 direction, double seconds) {
        // The stick stays held until it is set again, so the empty direction at the end is what
        // stops the character before the next check.
        walker().set_walk(direction);
        run_for(seconds);
        walker().set_walk({});
    }
    Vec3 feet() { return obj("/Hall/Character").world_position(); }
    Vec3 zone_position(const std::string& name) {
        return obj("/Hall/Zones/" + name).world_position();
    }
    bool shown(const std::string& path) { return obj(path).shown(); }
    std::string price_text() { return obj("/UI/GaragePanel/Price/Label").get<Label>()->text; }
};

TEST_F(HallTest, WalkingUpToLockedCarFourShowsItsPriceAndWalkingAwayPutsCarOneBack) {
    ASSERT_TRUE(shown("/Hall/Character"));
    EXPECT_EQ(Store::CarNo, 1);
    Vec3 zone = zone_position("4");
    // Starts four units short of the zone's middle, where car 1 must still be current. The walk
    // itself then has to trigger the change to car 4, not the teleport.
    walker().teleport({zone.x, 0, zone.z - 4}, 0);
    step();
    EXPECT_EQ(Store::CarNo, 1);

    walk({0, 1}, 2.0);
    EXPECT_EQ(Store::CarNo, 4);
    EXPECT_EQ(price_text(), "20K$");
    EXPECT_TRUE(shown("/UI/GaragePanel/BuyBtn"));
    EXPECT_TRUE(shown("/UI/GaragePanel/Price"));
    EXPECT_FALSE(shown("/UI/GaragePanel/SelectBtn"));
    EXPECT_TRUE(shown("/Hall/Car4/Highlight"));
    EXPECT_TRUE(shown("/Hall/Car4/Locked"));

    // Walks back for longer than the 2 s it walked in, so the character gets clear of the zone
    // wherever it came to a stop.
    walk({0, -1}, 2.5);
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_FALSE(shown("/UI/GaragePanel/BuyBtn"));
    EXPECT_FALSE(shown("/UI/GaragePanel/Price"));
    EXPECT_EQ(price_text(), "");
    EXPECT_TRUE(shown("/Hall/Car1/Owned"));
    EXPECT_FALSE(shown("/Hall/Car4/Highlight"));
}

// Where a point of the hall lands on the canvas as the shown camera draws it (reference pixels),
// or nothing when it is behind the camera.
std::optional<Vec2> on_screen(const Object& camera, Vec3 point, Vec2 canvas) {
    Transform cam = camera.world();
    Vec3 d = point - cam.position;
    // The dot products with the camera's turned axes give the point in camera space: x to the
    // right, y up and z forward.
    float x = dot(cam.rotation.rotate({1, 0, 0}), d);
    float y = dot(cam.rotation.rotate({0, 1, 0}), d);
    float z = dot(cam.rotation.rotate({0, 0, 1}), d);
    // Points nearer than 0.1 in front are dropped too, which keeps the divisions by z below away
    // from zero.
    if (z < 0.1f) return std::nullopt;
    // The field of view is the full vertical angle, so dividing by 360 instead of 180 both halves
    // it and turns it into radians. At 90 degrees t is 1.
    float t = 1.0f / std::tan(camera.get<Camera>()->fov_degrees * 3.14159265f / 360.0f);
    float aspect = canvas.x / canvas.y;
    // Maps -1..1 onto the canvas and flips y, which grows downwards there. With t = 1 on 1280x720,
    // a point at x 0, y 1, z 2 lands at 640,180.
    return Vec2{(x * t / aspect / z + 1) * 0.5f * canvas.x, (1 - y * t / z) * 0.5f * canvas.y};
}

TEST_F(HallTest, AtEachCarTheCameraShowsTheCarAndItsSignPastTheCharacterClearOfTheButtons) {
    // The keys are numbered one below the cars, so "car2" owns car 3.
    store.set_int("car2", 1); // car 3 owned, the others for sale
    const char* controls[] = {"BackBtn",   "HomeBtn", "PaintBtn", "Coins",
                              "SelectBtn", "BuyBtn",  "Price"};
    // 16:9, 4:3 (as tall as the reference layout, or as wide) and 19.5:9.
    for (Vec2 canvas : {Vec2{1280, 720}, Vec2{960, 720}, Vec2{1280, 960}, Vec2{1560, 720}}) {
        SCOPED_TRACE(::testing::Message() << "canvas " << canvas.x << "x" << canvas.y);
        engine.set_canvas(canvas);
        // Where the character may stand at a car: the middle of its stop zone, and up against the
        // car's nose a little to either side.
        const Vec3 spots[] = {{0, 0, 0}, {-0.5f, 0, 0.8f}, {0.5f, 0, 0.8f}};
        for (int n = 1; n <= 5; ++n) {
            for (Vec3 spot : spots) {
                SCOPED_TRACE(::testing::Message()
                             << "car " << n << " spot " << spot.x << "," << spot.z);
                std::string car = "/Hall/Car" + std::to_string(n);
                Vec3 zone = zone_position(std::to_string(n));
                walker().teleport({zone.x + spot.x, 0, zone.z + spot.z}, 0);
                // Two seconds of frames pass before anything is measured, so the camera is judged
                // where it settles and not on its way there.
                run_for(2.0);
                // Stops the whole test here, since everything below would otherwise be measured
                // against the wrong car.
                ASSERT_EQ(Store::CarNo, n);
                const Object& camera = obj("/Hall/FollowCamera");
                ASSERT_TRUE(camera.get<FollowCamera>()->in_view());

                // A grid over the body above its bumpers, then the corners of the sign board.
                std::vector<Vec3> points;
                Transform body = obj(car).world();
                // Gives 5 x 2 x 7 = 70 points. The loop limits lie between the last wanted value
                // and the next one, so rounding in the float steps neither adds nor drops a point.
                for (float x = -0.9f; x < 1; x += 0.45f)
                    for (float y : {0.9f, 1.5f})
                        for (float z = -2.1f; z < 2.2f; z += 0.7f)
                            points.push_back(body.apply({x, y, z}));
                // Taken before the sign's corners are added: an index below this count is a body
                // point, the rest belong to the sign.
                const std::size_t body_points = points.size();
                // Car 1 is always owned and car 3 was made so above; the other three wear the sign
                // of a locked car.
                std::string sign = car + (n == 1 || n == 3 ? "/Owned/Sign" : "/Locked/Sign");
                ASSERT_TRUE(shown(sign));
                Transform board = obj(sign).world();
                for (float x : {-0.45f, 0.45f})
                    for (float y : {1.85f, 2.75f})
                        points.push_back(board.apply({x, y, 0}));

                std::vector<Rect> covers;
                for (const char* c : controls) {
                    Object& o = obj(std::string("/UI/GaragePanel/") + c);
                    // A hidden control covers nothing. Buy and Select can therefore both be in the
                    // list although they depend on whether the car is owned.
                    if (o.shown()) covers.push_back(ui_rect_of(o, canvas));
                }
                covers.push_back(ui_rect_of(obj("/UI/Joysticks/Move"), canvas));
                Vec3 feet = walker().object().world_position();
                Vec3 eye = camera.world_position();
                std::size_t body_hidden = 0;
                for (std::size_t i = 0; i < points.size(); ++i) {
                    Vec3 p = points[i];
                    auto at = on_screen(camera, p, canvas);
                    ASSERT_TRUE(at.has_value());
                    EXPECT_TRUE(at->x > 0 && at->x < canvas.x && at->y > 0 && at->y < canvas.y)
                        << at->x << "," << at->y;
                    for (const Rect& r : covers)
                        EXPECT_FALSE(at->x >= r.x && at->x <= r.x + r.w && at->y >= r.y &&
                                     at->y <= r.y + r.h)
                            << at->x << "," << at->y << " under " << r.x << "," << r.y;
                    // Whether the character stands on the line from the camera to the point.
                    bool hidden = false;
                    for (float k = 0; k <= 1; k += 0.01f) {
                        Vec3 q = lerp(eye, p, k);
                        hidden = hidden || (std::hypot(q.x - feet.x, q.z - feet.z) < 0.45f &&
                                            q.y < feet.y + 1.85f);
                    }
                    // The sign must be completely free of the character, while hidden body points
                    // are only counted and judged together after the loop.
                    if (i >= body_points)
                        EXPECT_FALSE(hidden) << "sign " << p.x << "," << p.y << "," << p.z;
                    else if (hidden)
                        ++body_hidden;
                }
                // Standing right at the nose the character hides a little of it, never the car.
                EXPECT_LE(body_hidden * 10, body_points) << body_hidden << " of " << body_points;
            }
        }
    }

    // Walking away gives the camera back to the character.
    walk({0, -1}, 2.5);
    EXPECT_EQ(Store::CarNo, 1);
    EXPECT_FALSE(obj("/Hall/FollowCamera").get<FollowCamera>()->in_view());
}

TEST_F(HallTest, BuyingTheCarInFrontAndSelectingItLeadsToTheModePanel) {
    // Exactly the price of car 2, so the purchase must go through and leave nothing.
    store.set_int("Dollars", 2000);
    Vec3 zone = zone_position("2");
    walker().teleport({zone.x, 0, zone.z}, 0);
    step(2);
    ASSERT_EQ(Store::CarNo, 2);
    tap("/UI/GaragePanel/BuyBtn");
    EXPECT_EQ(store.get_int("car1"), 1);
    EXPECT_EQ(store.get_int("Dollars"), 0);
    EXPECT_FALSE(shown("/Hall/Car2/Locked"));
    EXPECT_TRUE(shown("/Hall/Car2/Owned"));
    EXPECT_TRUE(shown("/UI/GaragePanel/Unlocked"));
    run_for(0.85); // the balance's count down is over
    EXPECT_EQ(obj("/UI/GaragePanel/Coins/Label").get<Label>()->text, "0");
    ASSERT_TRUE(shown("/UI/GaragePanel/SelectBtn"));
    tap("/UI/GaragePanel/SelectBtn");
    EXPECT_TRUE(shown("/UI/ModePanel"));
    EXPECT_FALSE(shown("/Hall/Character"));
    // The character vanished while standing in the zone, and that must not put car 1 back: the
    // chosen car has to last into the mode panel.
    EXPECT_EQ(Store::CarNo, 2);
}

TEST_F(HallTest, TooFewCoinsShowTheMessageUntilOk) {
    // One coin below the 15000 that car 3 costs.
    store.set_int("Dollars", 14999);
    Vec3 zone = zone_position("3");
    walker().teleport({zone.x, 0, zone.z}, 0);
    step(2);
    ASSERT_EQ(price_text(), "15K$");
    tap("/UI/GaragePanel/BuyBtn");
    EXPECT_TRUE(shown("/UI/GaragePanel/NotEnoughCoins"));
    EXPECT_EQ(store.get_int("car2"), 0);
    tap("/UI/GaragePanel/NotEnoughCoins/Box/OK");
    EXPECT_FALSE(shown("/UI/GaragePanel/NotEnoughCoins"));
}

TEST_F(HallTest, TheWallsKeepTheCharacterInTheHall) {
    for (Vec2 direction :
         {Vec2{1, 0}, Vec2{-1, 0}, Vec2{0, -1}, Vec2{0.7f, 0.7f}, Vec2{-0.7f, 0.7f}}) {
        walker().teleport({0, 0, -5}, 0);
        step();
        // Twelve seconds give a character that slips through a wall time to get past the limits
        // below. The diagonals of 0.7 have a length of about 0.99, so they push nearly as hard as
        // the straight directions.
        walk(direction, 12);
        Vec3 p = feet();
        EXPECT_LT(std::abs(p.x), 16.0f) << direction.x << "," << direction.y;
        EXPECT_GT(p.z, -11.0f) << direction.x << "," << direction.y;
        EXPECT_LT(p.z, 11.0f) << direction.x << "," << direction.y;
    }
}

TEST_F(HallTest, TheLockButtonShowsAtTheKioskAndExplainsLockedCars) {
    EXPECT_FALSE(shown("/UI/GaragePanel/LockBtn"));
    Vec3 zone = zone_position("lockcar");
    walker().teleport({zone.x, 0, zone.z}, 0);
    step(2);
    ASSERT_TRUE(shown("/UI/GaragePanel/LockBtn"));
    tap("/UI/GaragePanel/LockBtn");
    EXPECT_TRUE(shown("/UI/GaragePanel/LockInfo"));
    tap("/UI/GaragePanel/LockInfo/Box/OK");
    EXPECT_FALSE(shown("/UI/GaragePanel/LockInfo"));
    // Moves to open floor, away from the kiosk, to show that the button goes again and does not
    // just appear once.
    walker().teleport({0, 0, -5}, 0);
    step(2);
    EXPECT_FALSE(shown("/UI/GaragePanel/LockBtn"));
}

TEST_F(HallTest, TheFiveCarsLookDifferentAndEachPaintButtonRepaintsItsOwnCar) {
    std::set<std::string> looks;
    for (int n = 1; n <= 5; ++n) {
        Object& car = obj("/Hall/Car" + std::to_string(n));
        auto* mesh = car.get<Mesh>();
        ASSERT_TRUE(mesh && mesh->material) << n;
        // Names go into a set, so two cars with the same picture would leave fewer than five
        // entries.
        looks.insert(mesh->material->picture.name);
        auto* paint = car.get<Texture1>();
        ASSERT_TRUE(paint) << n;
        // The paint behaviour must hold the very material that the mesh draws with, or a repaint
        // would change something nobody sees.
        EXPECT_EQ(paint->CarMaterial, mesh->material) << n;
    }
    EXPECT_EQ(looks.size(), 5u);

    tap("/UI/GaragePanel/PaintBtn");
    ASSERT_TRUE(shown("/UI/GaragePanel/PaintPanel"));
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        std::string car = "/Hall/Car" + std::to_string(n);
        tap("/UI/GaragePanel/PaintPanel/Tabs/Tab" + std::to_string(n));
        // Checks all five rows after each tab, so a row left open from the tab before is noticed.
        for (int other = 1; other <= 5; ++other)
            EXPECT_EQ(shown("/UI/GaragePanel/PaintPanel/Car" + std::to_string(other)), other == n);
        const auto& paints = obj(car).get<Texture1>()->Cartextures;
        std::string row = "/UI/GaragePanel/PaintPanel/Car" + std::to_string(n) + "/Paint";
        for (std::size_t i = 0; i < paints.size(); ++i) {
            tap(row + std::to_string(i));
            // Button i must put on entry i of the car's own texture list, so the order of the
            // buttons and that of the list have to stay in step.
            EXPECT_EQ(obj(car).get<Mesh>()->material->picture, paints[i]) << i;
        }
    }
    tap("/UI/GaragePanel/PaintPanel/Close");
    EXPECT_FALSE(shown("/UI/GaragePanel/PaintPanel"));
}

TEST_F(HallTest, ThePaintPanelOpensOnTheCarAtHandAndMarksThePaintItWears) {
    const std::string panel = "/UI/GaragePanel/PaintPanel";
    // Gives 0 when no row is open. With rows 2 and 4 shown, open becomes 2 and then -1, and a
    // further row keeps it at -1.
    auto row_shown = [&] {
        int open = 0;
        for (int n = 1; n <= 5; ++n)
            if (shown(panel + "/Car" + std::to_string(n))) open = open ? -1 : n;
        return open; // -1: more than one
    };
    // Returns every marked paint and not just the first, so a missing mark and a second one both
    // fail the comparison with a single number.
    auto marked = [&](int car) {
        std::vector<int> marks;
        for (int i = 0; i < 4; ++i)
            if (shown(panel + "/Car" + std::to_string(car) + "/Paint" + std::to_string(i) +
                      "/Mark"))
                marks.push_back(i);
        return marks;
    };
    const Color open_tab = obj(panel).get<PaintPanel>()->OpenTabColor;
    auto tab_colour = [&](int car) {
        return obj(panel + "/Tabs/Tab" + std::to_string(car)).get<Panel>()->color;
    };

    for (int car : {3, 5, 1}) {
        SCOPED_TRACE(car);
        Vec3 zone = zone_position(std::to_string(car));
        walker().teleport({zone.x, 0, zone.z}, 0);
        step(2);
        tap("/UI/GaragePanel/PaintBtn");
        step();
        EXPECT_EQ(row_shown(), car);
        EXPECT_EQ(tab_colour(car), open_tab);
        // Compares with a tab that is not the open one: tab 1, or tab 2 when car 1 itself is open.
        EXPECT_NE(tab_colour(car == 1 ? 2 : 1), open_tab);
        EXPECT_EQ(marked(car), std::vector<int>{0}); // each car starts in its first paint
        tap(panel + "/Car" + std::to_string(car) + "/Paint2");
        step();
        EXPECT_EQ(marked(car), std::vector<int>{2});
        // Closed again so that the next round tests a fresh opening, which has to pick the car now
        // at hand.
        tap(panel + "/Close");
    }

    // Away from every car it opens on car 1; a tab shows another car with that car's mark.
    walker().teleport({0, 0, -5}, 0);
    step(2);
    ASSERT_EQ(Store::CarNo, 1);
    tap("/UI/GaragePanel/PaintBtn");
    step();
    EXPECT_EQ(row_shown(), 1);
    tap(panel + "/Tabs/Tab4");
    step();
    EXPECT_EQ(row_shown(), 4);
    EXPECT_EQ(tab_colour(4), open_tab);
    EXPECT_NE(tab_colour(1), open_tab);
    // Car 4 was not repainted in the loop above, so it still wears its first paint.
    EXPECT_EQ(marked(4), std::vector<int>{0});
    tap(panel + "/Tabs/Tab3");
    step();
    EXPECT_EQ(marked(3), std::vector<int>{2}); // what was chosen at car 3 stays marked
}

TEST_F(HallTest, BackLeavesTheGarageAndHomeAsksForTheMenuScene) {
    tap("/UI/GaragePanel/BackBtn");
    EXPECT_FALSE(shown("/Hall/Character"));
    EXPECT_FALSE(shown("/UI/GaragePanel"));
    EXPECT_TRUE(shown("/UI/MainPanel"));
    // Back hid the garage panel and its home button with it, so the garage is entered again first.
    tap_operation("MAINMENU.shop");
    tap("/UI/GaragePanel/HomeBtn");
    // The tap only files a request; the name is read while the change of scene is still pending.
    ASSERT_TRUE(engine.pending_scene().has_value());
    EXPECT_EQ(*engine.pending_scene(), "MAINMENU");
}

} // namespace
} // namespace kerbside
