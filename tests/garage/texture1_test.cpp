// Car paint: the body material's picture follows the paint buttons; stray numbers change nothing.
#include "garage_fixture.hpp"

#include <climits>

namespace kerbside {
namespace {

// Repaints the car through ChangeTexture or the paint button and reads the result from the Body
// material, whose picture is what a paint replaces.
class Texture1Test : public testing::GarageFixture {
protected:
    Texture1Test() { open_garage(); }
    Texture1& paint() { return behaviour<Texture1>("/Car"); }
    std::string body_picture() { return scene().material("Body")->picture.name; }
};

TEST_F(Texture1Test, EachPaintReplacesTheOneBefore) {
    paint().ChangeTexture(0);
    EXPECT_EQ(body_picture(), "PaintRed");
    paint().ChangeTexture(2);
    EXPECT_EQ(body_picture(), "PaintFlame");
    // The car's mesh shares the material, so it is repainted with it.
    EXPECT_EQ(obj("/Car").get<Mesh>()->material->picture.name, "PaintFlame");
    // The button applies paint 1. The car wears paint 2 at this point, so a button that did
    // nothing would fail the check.
    tap("/UI/Paint");
    EXPECT_EQ(body_picture(), "PaintBlueStripe");
}

TEST_F(Texture1Test, ANumberOutsideThePaintsLeavesTheCarAsItIs) {
    paint().ChangeTexture(1);
    // Valid paints run from 0 to 2. Starting from paint 1 also catches clamping, which would turn
    // 3 into the flame and -1 into red.
    for (int n : {3, -1, INT_MAX, INT_MIN}) {
        paint().ChangeTexture(n);
        EXPECT_EQ(body_picture(), "PaintBlueStripe") << n;
    }
}

// The lessons and courses are other scenes with their own copy of the car's material: the paint
// chosen in the garage is the one they load with, for the rest of the run.
TEST_F(Texture1Test, ThePaintCarriesIntoEverySceneLoadedAfter) {
    const char* level = R"({"materials": {"Body": {"picture": "PaintRed"}, "Road": {}},
        "objects": [{"name": "Car", "mesh": {"shape": "box", "material": "Body"}}]})";
    const char* menu = R"({"objects": [{"name": "Nothing painted here"}]})";
    engine.provide_scene("Level", level);
    engine.provide_scene("Menu", menu);
    paint().ChangeTexture(2);
    paint().ChangeTexture(7); // no such paint: the flame stays the one worn
    for (const char* next : {"Level", "Menu", "Level"}) {
        SCOPED_TRACE(next);
        engine.request_scene(next);
        step();
        ASSERT_EQ(scene().name(), next);
        Material* body = scene().material("Body");
        if (std::string(next) == "Menu") {
            EXPECT_EQ(body, nullptr);
            continue;
        }
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->picture.name, "PaintFlame");
        EXPECT_EQ(obj("/Car").get<Mesh>()->material->picture.name, "PaintFlame");
        EXPECT_EQ(scene().material("Road")->picture.name, "");
    }
    // Back in the garage the car is as it was left.
    engine.provide_scene("Garage", testing::kGarageScene);
    engine.request_scene("Garage");
    step();
    EXPECT_EQ(body_picture(), "PaintFlame");
}

TEST_F(Texture1Test, APaintThatIsNoPictureIsRefusedWhenTheSceneLoads) {
    std::string scene = testing::kGarageScene;
    std::string paints = R"("PaintFlame"])";
    scene.replace(scene.find(paints), paints.size(), R"("NoSuchPaint"])");
    try {
        load(scene, "Garage");
        FAIL() << "a paint that names no picture loaded";
    } catch (const LoadError& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("Cartextures"), std::string::npos) << what;
        EXPECT_NE(what.find("NoSuchPaint"), std::string::npos) << what;
    }
}

} // namespace
} // namespace kerbside
