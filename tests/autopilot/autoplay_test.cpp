// The autopilot plays the real levels through the player's inputs: every lesson passes by the
// rules, and each rule it is told to break costs the fine and the heart the rule gives.
#include "support/run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kerbside::testing::Outcome;
using ::testing::HasSubstr;

class AutoplayTest : public ::testing::Test {
protected:
    AutoplayTest() {
        data_ = fs::temp_directory_path() /
                ("kerbside-autoplay-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_);
        fs::create_directories(data_);
    }
    ~AutoplayTest() override { fs::remove_all(data_); }
    Outcome run(const std::string& args) {
        return kerbside::testing::run_kerbside("--headless --data-dir " + data_.string() + " " +
                                               args);
    }
    fs::path data_;
};

// The line of `level` ("lesson 2", "course 14") in the run's output, or "" when it has none.
std::string line_of(const std::string& output, const std::string& level) {
    char head[32];
    std::snprintf(head, sizeof head, "%-9s ", level.c_str());
    auto at = output.find(head);
    if (at == std::string::npos) return "";
    return output.substr(at, output.find('\n', at) - at);
}

TEST_F(AutoplayTest, EveryLevelPassesByTheRulesOnAFreshInstallation) {
    Outcome r = run("--autoplay all");
    EXPECT_EQ(r.status, 0) << r.output;
    const char* rules[] = {"3/3", "5/5", "5/5", "5/5", "7/7"};
    for (int i = 0; i < 5; ++i) {
        std::string line = line_of(r.output, "lesson " + std::to_string(i + 1));
        EXPECT_THAT(line,
                    HasSubstr(std::string("passed        rules ") + rules[i] + "  fine NO Fine"))
            << r.output;
        EXPECT_THAT(line, HasSubstr("hearts 3"));
        EXPECT_THAT(line, ::testing::Not(HasSubstr("UNEXPECTED")));
    }
    // Every course, the reversing bays and the tight ones too, parked without a touch: the
    // seat belt's bonus with the course's pay, and all three hearts.
    for (int i = 1; i <= 20; ++i) {
        std::string line = line_of(r.output, "course " + std::to_string(i));
        EXPECT_THAT(line, HasSubstr("passed        reward 2020")) << r.output;
        EXPECT_THAT(line, HasSubstr("hearts 3")) << line;
        EXPECT_THAT(line, ::testing::Not(HasSubstr("heart lost"))) << line;
    }
    EXPECT_THAT(r.output, HasSubstr("25 of 25 levels as expected"));
}

TEST_F(AutoplayTest, EveryLevelPassesAmongNormalTraffic) {
    // The courses have no traffic; the lessons have their cars and people on foot.
    Outcome r = run("--autoplay all --traffic normal");
    EXPECT_THAT(r.output, HasSubstr("25 of 25 levels as expected"));
    EXPECT_EQ(r.status, 0) << r.output;
    const char* rules[] = {"3/3", "5/5", "5/5", "5/5", "7/7"};
    for (int i = 0; i < 5; ++i) {
        std::string line = line_of(r.output, "lesson " + std::to_string(i + 1));
        EXPECT_THAT(line,
                    HasSubstr(std::string("passed        rules ") + rules[i] + "  fine NO Fine"))
            << r.output;
        EXPECT_THAT(line, HasSubstr("hearts 3"));
    }
}

TEST_F(AutoplayTest, AcrossSeedsTheTrafficNeverTouchesTheAutopilot) {
    // Each seed fills the streets differently; every lesson still ends clean: no bump, no fine.
    for (int seed = 1; seed <= 30; ++seed) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        Outcome r = run("--autoplay lesson all --traffic normal --seed " + std::to_string(seed));
        EXPECT_EQ(r.status, 0) << "seed " << seed << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("5 of 5 levels as expected")) << "seed " << seed;
        EXPECT_THAT(r.output, ::testing::Not(HasSubstr("Hit a car"))) << "seed " << seed;
    }
}

TEST_F(AutoplayTest, DrivingIntoTheTrafficIsABumpNotARule) {
    fs::path events = data_ / "events.jsonl";
    Outcome r =
        run("--autoplay lesson 4 --traffic normal --break traffic --events " + events.string());
    EXPECT_EQ(r.status, 0) << r.output;
    std::string line = line_of(r.output, "lesson 4");
    // One heart and a fine; every rule of the count still obeyed.
    EXPECT_THAT(line, HasSubstr("passed        rules 5/5")) << r.output;
    EXPECT_THAT(line, HasSubstr("hearts 2"));
    EXPECT_THAT(line, ::testing::ContainsRegex("\\[heart lost at [0-9.]+ s, coins -100\\]"));
    std::ifstream in(events);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_THAT(all.str(), HasSubstr("fine -100: Hit a car \u2014 "));
    EXPECT_THAT(all.str(), HasSubstr("\"heart_lost\":true"));
    // Without traffic there is nothing to drive into.
    EXPECT_EQ(run("--autoplay lesson 4 --break traffic").status, 2);
}

TEST_F(AutoplayTest, DrivingOverAZebraInUseIsOneBumpNotARule) {
    // It waits for someone to step out, then drives on while they are still on its half of the
    // crossing.
    fs::path events = data_ / "events.jsonl";
    Outcome r =
        run("--autoplay lesson 3 --traffic normal --break crossing --events " + events.string());
    EXPECT_EQ(r.status, 0) << r.output;
    std::string line = line_of(r.output, "lesson 3");
    EXPECT_THAT(line, HasSubstr("passed        rules 5/5")) << r.output;
    EXPECT_THAT(line, HasSubstr("fine NO Fine"));
    EXPECT_THAT(line, HasSubstr("hearts 2"));
    std::ifstream in(events);
    std::stringstream all;
    all << in.rdbuf();
    const std::string fine = "fine -100: Did not give way \u2014 ";
    std::string text = all.str();
    std::size_t first = text.find(fine);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(fine, first + 1), std::string::npos) << "fined twice: " << text;
    EXPECT_EQ(text.find("Hit a pedestrian"), std::string::npos) << text;
    // Without traffic nobody is on foot either.
    EXPECT_EQ(run("--autoplay lesson 3 --break crossing").status, 2);
}

TEST_F(AutoplayTest, OntoThePavementAndIntoAHouseAreTwoBumps) {
    // Lesson 1, hard right off Harbour Road: over the pavement and into the houses beside it.
    fs::path script = data_ / "wall.txt";
    std::ofstream(script) << "set store GetInfo 1\nwait 1.5\ntap button:MAINMENU.play\nwait 3.5\n"
                             "place GaragePlayer at tagged:StopGarage:1\nwait 0.5\n"
                             "tap button:MAINMENU.Equip\nwait 0.5\ntap button:MAINMENU.modeone\n"
                             "tap MAINMENU.L1button\ntap button:MAINMENU.SelectLevel\nwait 12\n"
                             "tap /UI/EngineButton\ndrive 1 0.6\nwait 5\nprint store Dollars\n"
                             "print value PlayerScript.notstop\nprint log\n";
    Outcome r = run("--script " + script.string());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("fine -50: On the pavement \u2014 Harbour Rd"));
    EXPECT_THAT(r.output, HasSubstr("fine -100: Hit a building \u2014 Harbour Rd"));
    // Pressed against the wall for seconds: still one bump for the house.
    EXPECT_THAT(r.output, HasSubstr("store Dollars 14850"));
    EXPECT_THAT(r.output, HasSubstr("value PlayerScript.notstop 2"));
}

TEST_F(AutoplayTest, EveryDrivingCameraPlaysTheSameGame) {
    // The camera only looks: each level's line is the same whichever one drives.
    auto lines = [](const std::string& output) {
        std::string out;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("lesson ", 0) == 0 || line.rfind("course ", 0) == 0) out += line + "\n";
        return out;
    };
    Outcome chase = run("--autoplay all --camera chase");
    ASSERT_EQ(chase.status, 0) << chase.output;
    std::string expected = lines(chase.output);
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 25) << chase.output;
    for (const char* camera : {"cockpit", "top"}) {
        SCOPED_TRACE(camera);
        fs::remove_all(data_);
        fs::create_directories(data_);
        Outcome r = run(std::string("--autoplay all --camera ") + camera);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(lines(r.output), expected);
    }
    Outcome bad = run("--autoplay all --camera side");
    EXPECT_NE(bad.status, 0);
    EXPECT_THAT(bad.output, HasSubstr("--camera needs chase, cockpit or top"));
}

TEST_F(AutoplayTest, EachBrokenRuleCostsItsFineAndOneHeart) {
    struct Case {
        const char* rule;
        const char* expect; // the line's report and the heart lost
        const char* said;   // the fine as the banner and the log explain it
    };
    const Case cases[] = {
        {"red", "rules 2/3  fine $50  reward $90  coins 15080  hearts 2",
         "fine -100: Red light \u2014 Quay St lights"},
        {"indicator", "rules 2/3  fine $50  reward $90  coins 15080  hearts 2",
         "fine -100: No indicator \u2014 right turn, Mill Ln turn"},
        {"stop", "rules 2/3  fine $50  reward $90  coins 15150  hearts 2",
         "fine -50: Stop left early \u2014 Chapel St stop"},
        {"speed", "rules 3/3  fine NO Fine  reward $120  coins 15080  hearts 2",
         "fine -100: Speed 25 \u2014 School zone"},
        // Up on the pavement: a bump beside the rules, 50 coins and a heart.
        {"kerb", "rules 3/3  fine NO Fine  reward $120  coins 15180  hearts 2",
         "fine -50: On the pavement \u2014 Harbour Rd"},
    };
    for (const Case& c : cases) {
        fs::remove_all(data_);
        fs::create_directories(data_);
        fs::path events = data_ / "events.jsonl";
        Outcome r = run(std::string("--autoplay lesson 1 --break ") + c.rule + " --events " +
                        events.string());
        EXPECT_EQ(r.status, 0) << c.rule << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.expect)) << c.rule;
        EXPECT_THAT(r.output, HasSubstr(std::string("(broke: ") + c.rule + ")"));
        std::ifstream in(events);
        std::stringstream all;
        all << in.rdbuf();
        EXPECT_THAT(all.str(), HasSubstr("\"heart_lost\":true")) << c.rule;
        EXPECT_THAT(all.str(), HasSubstr(c.said)) << c.rule;
    }
}

TEST_F(AutoplayTest, HittingAnObstacleCostsOneHeartAndTheCourseIsStillParked) {
    fs::path events = data_ / "events.jsonl";
    Outcome r = run("--autoplay course 1 --break obstacle --events " + events.string());
    EXPECT_EQ(r.status, 0) << r.output;
    std::string line = line_of(r.output, "course 1");
    // A touch costs a heart and no coins on a course; the course still pays in full.
    EXPECT_THAT(line, HasSubstr("passed        reward 2020  coins 17020  hearts 2")) << r.output;
    EXPECT_THAT(line, ::testing::ContainsRegex(
                          "\\[heart lost at [0-9.]+ s, coins 0\\]  \\(broke: obstacle\\)$"));
    std::ifstream in(events);
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_THAT(all.str(), HasSubstr("\"coins\":0,\"balance\":15020,\"heart_lost\":true"));
}

TEST_F(AutoplayTest, ABadLevelOrRuleIsABadCommandLine) {
    EXPECT_EQ(run("--autoplay lesson 6").status, 2);
    EXPECT_EQ(run("--autoplay lesson 1 --break everything").status, 2);
    EXPECT_EQ(run("--break red").status, 2);
    // Each rule belongs to one kind of level.
    Outcome touch = run("--autoplay lesson 2 --break obstacle");
    EXPECT_EQ(touch.status, 2);
    EXPECT_THAT(touch.output, HasSubstr("--break obstacle is a rule of the parking courses"));
    EXPECT_EQ(run("--autoplay all --break obstacle").status, 2);
    EXPECT_EQ(run("--autoplay course 3 --break red").status, 2);
}

} // namespace
