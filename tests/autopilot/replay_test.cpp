// A run recorded with --record and played back with --replay ends in exactly the same state;
// a changed, cut or foreign recording is refused.
#include "app/core/recording.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kerbside::testing::Outcome;
using ::testing::HasSubstr;

class ReplayTest : public ::testing::Test {
protected:
    ReplayTest() {
        dir_ = fs::temp_directory_path() /
               ("kerbside-replay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~ReplayTest() override { fs::remove_all(dir_); }

    // A new data folder each time: a recording from a fresh installation replays on a fresh one.
    Outcome run(const std::string& args) {
        fs::path data = dir_ / ("data" + std::to_string(++runs_));
        return kerbside::testing::run_kerbside("--headless --data-dir " + data.string() + " " +
                                               args);
    }
    std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    // Writes the lines with a fresh end check, as an edit that knows the format would.
    void write_checked(const fs::path& file, std::vector<std::string> body) {
        nlohmann::json end = nlohmann::json::parse(body.back());
        body.pop_back();
        std::uint32_t check = 2166136261u;
        std::ofstream out(file);
        for (auto& l : body) {
            check = kerbside::fnv1a(l + "\n", check);
            out << l << '\n';
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", check);
        end["check"] = hex;
        out << end.dump() << '\n';
    }

    fs::path dir_;
    int runs_ = 0;
};

TEST_F(ReplayTest, AnAutopilotLessonReplaysBitForBit) {
    fs::path rec = dir_ / "lesson.rec";
    Outcome first = run("--autoplay lesson 2 --break indicator --record " + rec.string());
    ASSERT_EQ(first.status, 0) << first.output;
    Outcome again = run("--replay " + rec.string());
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("replay matches the recording"));

    // The end line holds what was compared: the car's transform bits, coins, report, keys.
    nlohmann::json end = nlohmann::json::parse(lines(rec).back())["end"];
    EXPECT_EQ(end["report"]["Rule"], "4/5");
    EXPECT_FALSE(end["cars"].empty());
    EXPECT_EQ(end["store"]["Dollars"], end["coins"]);
    EXPECT_TRUE(end["store"].contains("levels"));

    // One steering input changed: the drive goes elsewhere and the replay says so.
    auto body = lines(rec);
    for (auto& l : body) {
        auto j = nlohmann::json::parse(l);
        if (j.contains("drive") && j["f"].get<long>() > 1200) {
            j["drive"][2] = 1.0;
            l = j.dump();
            break;
        }
    }
    fs::path changed = dir_ / "changed.rec";
    write_checked(changed, body);
    Outcome differs = run("--replay " + changed.string());
    EXPECT_EQ(differs.status, 1) << differs.output;
    EXPECT_THAT(differs.output, HasSubstr("replay differs from the recording"));
    EXPECT_THAT(differs.output, HasSubstr("cars: recorded"));
}

TEST_F(ReplayTest, ALessonAmongTrafficReplaysBitForBitWithTheTrafficItWasRecordedWith) {
    fs::path rec = dir_ / "traffic.rec";
    Outcome first = run("--autoplay lesson 5 --traffic normal --seed 11 --record " + rec.string());
    ASSERT_EQ(first.status, 0) << first.output;
    nlohmann::json head = nlohmann::json::parse(lines(rec).front());
    EXPECT_EQ(head["traffic"], "normal");
    // The recording says which traffic it met; the command line's is not the one replayed.
    Outcome again = run("--traffic off --replay " + rec.string());
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("replay matches the recording"));

    // Played back among other streets, the same inputs end somewhere else.
    auto body = lines(rec);
    nlohmann::json other = nlohmann::json::parse(body.front());
    other["traffic"] = "off";
    body.front() = other.dump();
    fs::path changed = dir_ / "no-traffic.rec";
    write_checked(changed, body);
    Outcome differs = run("--replay " + changed.string());
    EXPECT_EQ(differs.status, 1) << differs.output;
    EXPECT_THAT(differs.output, HasSubstr("replay differs from the recording"));
}

TEST_F(ReplayTest, AMixedScriptedSessionReplaysBitForBit) {
    fs::path rec = dir_ / "mixed.rec";
    std::string script =
        std::string(KERBSIDE_SOURCE_DIR) + "/tests/autopilot/fixtures/mixed_play.txt";
    Outcome first = run("--script " + script + " --record " + rec.string());
    ASSERT_EQ(first.status, 0) << first.output;
    // The course was played and parked without a bump.
    EXPECT_THAT(first.output, HasSubstr("scene 2ndMode\nvalue PlayerScriptModetwo.notfollow 4"));
    Outcome again = run("--replay " + rec.string());
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_THAT(again.output, HasSubstr("replay matches the recording"));
    EXPECT_THAT(again.output, HasSubstr("scene Garage"));
    nlohmann::json end = nlohmann::json::parse(lines(rec).back())["end"];
    EXPECT_EQ(end["store"]["UserName"], "Sam");
    EXPECT_EQ(end["store"]["car1"], 1);
    // The first course parked opened the second.
    EXPECT_EQ(end["store"]["Levels"], 1);
    // Five minutes of play and more.
    EXPECT_GT(end["steps"].get<long>(), 60 * 60 * 5);
}

TEST_F(ReplayTest, ADamagedOrForeignRecordingIsRefused) {
    fs::path rec = dir_ / "short.rec";
    ASSERT_EQ(run("--seconds 2 --record " + rec.string()).status, 0);
    auto body = lines(rec);
    struct Case {
        const char* what;
        std::vector<std::string> file;
        const char* message;
    };
    auto cut = body;
    cut.pop_back();
    auto edited = body;
    edited[1] += " ";
    auto garbage = body;
    garbage[1] = "{\"f\":3,\"drive\":";
    auto other = body;
    {
        auto head = nlohmann::json::parse(other[0]);
        head["version"] = "0.0.1";
        other[0] = head.dump();
    }
    const Case cases[] = {
        {"cut short", cut, "damaged: cut short"},
        {"edited", edited, "do not match the check"},
        {"not json", garbage, "is not a JSON object"},
        {"other version", other, "recorded by kerbside 0.0.1"},
        {"not a recording", {"{\"hello\":1}"}, "not a kerbside recording"},
    };
    for (const Case& c : cases) {
        fs::path f = dir_ / "case.rec";
        std::ofstream out(f);
        for (auto& l : c.file)
            out << l << '\n';
        out.close();
        Outcome r = run("--replay " + f.string());
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.what;
    }
    EXPECT_EQ(run("--replay " + (dir_ / "none.rec").string()).status, 2);
}

} // namespace
