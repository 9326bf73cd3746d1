// Where something is on a level, in a player's words, from the names its level file gives: the
// place of a named piece, the kind of an unnamed one, the nearest named place.
#include "shell/places.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

class PlacesTest : public testing::EngineFixture {
protected:
    PlacesTest() { load_asset_scene("2ndMode"); }
    // The first piece of course 2 whose object name starts with `prefix`.
    Object& piece(const std::string& prefix) {
        for (Object* c : obj("/Levels/Course2").children())
            if (c->name().rfind(prefix, 0) == 0) return *c;
        throw std::runtime_error("no piece " + prefix);
    }
};

TEST_F(PlacesTest, NamedPiecesSayTheirPlaceUnnamedOnesTheirKind) {
    struct Case {
        Object* obj;
        const char* what;
        const char* place;
    };
    Object& bay = obj("/Levels/Course2/Bay");
    Object& car = piece("course_parked_car");
    const Case cases[] = {
        {&bay, "Bay", "Bay"},
        {bay.children().front(), "Bay", "Bay"}, // a part of a named piece
        {&car, "parked car", ""},
        {car.children().front(), "parked car", ""},
        {&piece("course_wall"), "wall", ""},
        {&piece("course_cone"), "cone", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.obj->path());
        EXPECT_EQ(what_is(*c.obj), c.what);
        EXPECT_EQ(place_of(*c.obj), c.place);
        EXPECT_EQ(piece_of(*c.obj)->parent(), &obj("/Levels/Course2"));
    }
    // Outside a level: its own name, and no place.
    Object& ui = obj("/UI");
    EXPECT_EQ(what_is(ui), "UI");
    EXPECT_EQ(place_of(ui), "");
    EXPECT_EQ(place_near(ui), "");
    EXPECT_EQ(piece_of(ui), nullptr);
}

TEST_F(PlacesTest, AnUnnamedPieceIsNearTheNearestNamedOne) {
    // The first parked car stands 3 m from the flag over the bay (4.4 m from the bay's mouth);
    // the first cone 10 m from the route line's origin and 18 m from the start camera.
    EXPECT_EQ(place_near(piece("course_parked_car")), "Marker");
    EXPECT_EQ(place_near(piece("course_cone")), "Route line");
    EXPECT_EQ(place_near(obj("/Levels/Course2/Marker")), "Marker");
}

TEST_F(PlacesTest, ARuleReadsWithItsPlaceOrAlone) {
    EXPECT_EQ(rule_at("Red light", "Quay St lights"), "Red light \u2014 Quay St lights");
    EXPECT_EQ(rule_at("Seat belt on", ""), "Seat belt on");
}

} // namespace
} // namespace kerbside
