// The "2ndMode" scene as players get it: every course with every car shows only its own course,
// puts the car on the course's start with the back zone on exactly in the courses to be reversed
// into; a course or car number out of range plays on; a broken course file stops the game with a
// message that names the file and the piece.
#include "platform/runtime/level.hpp"
#include "shell/run_wide.hpp"
#include "support/engine_fixture.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ParkingSceneTest : public testing::EngineFixture {
protected:
    // Courses count from 0 and cars from 1: open(2, 1) selects /Levels/Course3 and /Cars/Car1.
    // Both numbers are stored before the load, because the scene takes its choice from them.
    void open(int course, int car) {
        run_wide::MainMenuValues::LevelNoM2 = course;
        run_wide::StoreValues::CarNo = car;
        load_asset_scene("2ndMode");
        step(2);
    }
    static std::string course_path(int course) {
        return "/Levels/Course" + std::to_string(course + 1);
    }
};

TEST_F(ParkingSceneTest, EachCourseWithEachCarStartsOnItsOwnCourse) {
    // These are course numbers counted from 0, so the entry 5 means /Levels/Course6.
    const std::set<int> reversed_in = {5, 6, 8, 9, 10, 13, 15, 18};
    for (int course = 0; course < 20; ++course)
        for (int car = 1; car <= 5; ++car) {
            SCOPED_TRACE("course " + std::to_string(course) + ", car " + std::to_string(car));
            // An assertion rather than an expectation: a load that throws ends the whole test,
            // since the lookups that follow need the loaded scene.
            ASSERT_NO_THROW(open(course, car));
            // Comparing shown() with the condition checks both sides at once: the chosen course
            // must be visible and the other nineteen hidden.
            for (int other = 0; other < 20; ++other)
                EXPECT_EQ(obj(course_path(other)).shown(), other == course);
            std::string car_path = "/Cars/Car" + std::to_string(car);
            for (int c = 1; c <= 5; ++c)
                EXPECT_EQ(obj("/Cars/Car" + std::to_string(c)).shown(), c == car);
            // Two steps have already run by now, so the car is compared with the start by distance
            // and not for exact equality.
            EXPECT_LT(length(obj(car_path).world_position() -
                             obj(course_path(course) + "/Start").world_position()),
                      0.5f);
            EXPECT_TRUE(obj(course_path(course) + "/Start camera").shown());
            // The count in a set is 0 or 1, which makes this a yes or no for each course: the zone
            // must be on in the listed courses and off in the rest.
            EXPECT_EQ(obj(car_path + "/backwrong").shown(), reversed_in.count(course) == 1);
            // One finish bay, and the glide ends in it, parked nose in or reversed in.
            auto* info = obj(course_path(course)).get<LevelInfo>();
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->counts.at("bays"), 1);
            Vec3 end = obj(course_path(course) + "/End").world_position();
            // The end point has to coincide with one of the bay's two parking spots, and the
            // smaller distance accepts either of them.
            float to_bay =
                std::min(length(end - obj(course_path(course) + "/Bay/Park").world_position()),
                         length(end - obj(course_path(course) + "/Bay/ParkR").world_position()));
            EXPECT_LT(to_bay, 0.01f);
        }
}

TEST_F(ParkingSceneTest, ACourseOrCarOutOfRangeLoadsAndRuns) {
    // The first three pairs have a bad course (one past the last, below zero, far beyond) with a
    // valid car; the last three have a valid course with car 6, 0 or -3, around the valid 1 to 5.
    for (auto [course, car] : {std::pair{20, 1}, {-1, 2}, {1000, 3}, {0, 6}, {4, 0}, {7, -3}}) {
        SCOPED_TRACE(std::to_string(course) + " " + std::to_string(car));
        ASSERT_NO_THROW(open(course, car));
        ASSERT_NO_THROW(run_for(8, 0.25));
        // For courses 20, -1 and 1000 no index matches, so all twenty courses must be hidden; with
        // only the car out of range, the chosen course must still be the one shown after the run.
        for (int other = 0; other < 20; ++other)
            EXPECT_EQ(obj(course_path(other)).shown(), other == course);
    }
}

// A copy of the assets whose course 3 file is replaced by `text`.
fs::path assets_with_course_3(const std::string& text) {
    fs::path src = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    // The process id keeps test processes running at the same time out of each other's copy.
    fs::path dir =
        fs::temp_directory_path() / ("kerbside-broken-course-" + std::to_string(::getpid()));
    // Leftovers must go first, because creating a link fails where one already exists. Removing
    // the tree deletes the links, not the files they point to.
    fs::remove_all(dir);
    // "levels" is a real directory while its siblings are links: a file written through a linked
    // directory would land in the source tree.
    fs::create_directories(dir / "levels");
    for (const char* sub : {"scenes", "templates", "pictures"})
        fs::create_directory_symlink(src / sub, dir / sub);
    fs::create_symlink(src / "lists.json", dir / "lists.json");
    // Course 3 is left out of the links, since opening a link for writing follows it and would
    // overwrite the real course file.
    for (auto& e : fs::directory_iterator(src / "levels"))
        if (e.path().filename() != "course_3.json")
            fs::create_symlink(e.path(), dir / "levels" / e.path().filename());
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // the function returns.
    std::ofstream(dir / "levels" / "course_3.json") << text;
    return dir;
}

TEST(ParkingCourseFiles, ABrokenCourseFileStopsTheGameNamingTheFileAndThePiece) {
    std::ifstream in(fs::path(KERBSIDE_SOURCE_DIR) / "assets" / "levels" / "course_3.json");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string good = ss.str();
    // Changes the first occurrence only. If the text is not found, the failure is recorded with
    // that text and the good file comes back unchanged, which shows that the course file has moved
    // on from this test.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        std::string what, text, message;
    };
    // Each case breaks the good file in one place. Half of the text is cut-off JSON; the extra bay
    // brings the pieces to two while the file's own count still says one.
    const Case cases[] = {
        {"not JSON", good.substr(0, good.size() / 2), "levels/course_3.json: not valid JSON"},
        {"an unknown piece", replaced("\"course_cone\"", "\"course_kone\""),
         "unknown piece \"course_kone\""},
        {"a bad collider on a cone",
         replaced("\"piece\": \"course_cone\", \"at\": [1.5, -10]",
                  "\"piece\": \"course_cone\", \"at\": [1.5, -10], "
                  "\"collider\": {\"shape\": \"blob\"}"),
         "(level levels/course_3.json, piece course_cone"},
        {"two finish bays",
         replaced("\"pieces\": [", "\"pieces\": [{\"piece\": \"course_bay\", \"at\": [30, 30]},"),
         "the level counts 1 \"bays\" but its pieces count 2"},
        {"a zone without its tag",
         replaced("\"piece\": \"course_line_switch\"",
                  "\"tag\": \"Untagged\", \"piece\": \"course_line_switch\""),
         "course_line_switch"},
    };
    fs::path script =
        fs::temp_directory_path() / ("kerbside-course-3-" + std::to_string(::getpid()));
    // Course number 2 is the third course, the one whose file is replaced, and it must be set
    // before the call that opens it. The first wait outlasts the one-second splash. The last
    // command would print the scene's name if the broken course had loaded.
    std::ofstream(script) << "set store GetInfo 1\nwait 1.5\nset value MAINMENU.LevelNoM2 2\n"
                             "call MAINMENU.SelectLevelM2\nwait 2\nprint scene\n";
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path assets = assets_with_course_3(c.text);
        // The data directory lies inside the copy, so every case starts without saved data and one
        // removal clears both.
        fs::path data = assets / "data";
        auto run = kerbside::testing::run_kerbside("--headless --assets " + assets.string() +
                                                   " --data-dir " + data.string() + " --script " +
                                                   script.string());
        EXPECT_EQ(run.status, 2) << run.output;
        // Together these demand that the message names the fault and the file, and that the script
        // never reached the driving scene.
        EXPECT_THAT(run.output, HasSubstr(c.message));
        EXPECT_THAT(run.output, HasSubstr("course_3.json"));
        EXPECT_THAT(run.output, ::testing::Not(HasSubstr("scene 2ndMode")));
        fs::remove_all(assets);
    }
    fs::remove(script);
}

} // namespace
} // namespace kerbside
