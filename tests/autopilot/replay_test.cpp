// A run recorded with --record and played back with --replay ends in exactly the same state;
// a changed, cut or foreign recording is refused.
#include "app/core/recording.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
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
        write_checked(file, body, end["end"].dump(), end["lines"].dump());
    }
    // The same with the end line's state and line count as given (any JSON text).
    void write_checked(const fs::path& file, const std::vector<std::string>& body,
                       const std::string& state, const std::string& count) {
        std::uint32_t check = 2166136261u;
        std::ofstream out(file);
        for (auto& l : body) {
            check = kerbside::fnv1a(l + "\n", check);
            out << l << '\n';
        }
        // The end line is checked too, up to the check's own digits.
        std::string end = "{\"end\":" + state + ",\"lines\":" + count + ",\"check\":\"";
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", kerbside::fnv1a(end, check));
        out << end << hex << "\"}\n";
    }
    // Every file of a folder with its bytes.
    std::map<std::string, std::string> files_of(const fs::path& folder) {
        std::map<std::string, std::string> out;
        for (auto& e : fs::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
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

// Every field of the first and the end line, and of every input, is of its type and within its
// bounds, or the file is damaged (status 2): nothing aborts, and a step count of a billion does
// not keep the replay busy for hours. The end line is inside the check: an edited end state is
// damage too, not a replay that "differs".
TEST_F(ReplayTest, AFieldOfTheWrongTypeOrOutOfBoundsIsDamage) {
    fs::path rec = dir_ / "short.rec";
    ASSERT_EQ(run("--seconds 2 --record " + rec.string()).status, 0);
    auto body = lines(rec);
    const std::string end_text = body.back();
    body.pop_back();
    const nlohmann::json end = nlohmann::json::parse(end_text);
    const std::string state = end["end"].dump();
    const std::string count = end["lines"].dump();
    ASSERT_EQ(end["end"]["steps"], 120);

    auto head_with = [&](const char* key, nlohmann::json value) {
        auto b = body;
        auto head = nlohmann::json::parse(b[0]);
        if (value.is_discarded())
            head.erase(key);
        else
            head[key] = value;
        b[0] = head.dump();
        return b;
    };
    auto state_with = [&](const char* key, nlohmann::json value) {
        auto s = end["end"];
        s[key] = value;
        return s.dump();
    };
    auto with_input = [&](const std::string& line) {
        auto b = body;
        b.push_back(line);
        return b;
    };
    const std::string more = std::to_string(body.size() + 1);
    struct Case {
        const char* what;
        std::vector<std::string> body;
        std::string state, count;
    };
    const Case cases[] = {
        {"format as a text", head_with("kerbside_recording", "2"), state, count},
        {"version as a number", head_with("version", 7), state, count},
        {"seed as a text", head_with("seed", "1"), state, count},
        {"seed below 0", head_with("seed", -1), state, count},
        {"seed with a fraction", head_with("seed", 1.5), state, count},
        {"fps as a text", head_with("fps", "60"), state, count},
        {"fps 0", head_with("fps", 0), state, count},
        {"fps past 1000", head_with("fps", 100000), state, count},
        {"fresh as a text", head_with("fresh", "yes"), state, count},
        {"no seed", head_with("seed", nlohmann::json::value_t::discarded), state, count},
        {"an unknown field in the first line", head_with("speed", 2), state, count},
        {"steps as a text", body, state_with("steps", "many"), count},
        {"a billion steps", body, state_with("steps", 1000000000), count},
        {"steps below 0", body, state_with("steps", -1), count},
        {"no steps", body, R"({"coins":15000})", count},
        {"an end state that is no object", body, "[1,2]", count},
        {"a line count as a text", body, state, "\"" + count + "\""},
        {"a step as a text", with_input(R"({"f":"3","drive":[0,0,0,false]})"), state, more},
        {"a step past the last", with_input(R"({"f":500,"walk":[0,1]})"), state, more},
        {"a step below 0", with_input(R"({"f":-1,"walk":[0,1]})"), state, more},
        {"a throttle as a text", with_input(R"({"f":5,"drive":["full",0,0,false]})"), state, more},
        {"three driving controls", with_input(R"({"f":5,"drive":[0,0,0]})"), state, more},
        {"a throttle past full", with_input(R"({"f":5,"drive":[2,0,0,false]})"), state, more},
        {"keys as numbers", with_input(R"({"f":5,"keys":[1,2]})"), state, more},
        {"typed text as a number", with_input(R"({"f":5,"type":5})"), state, more},
        {"a finger with four numbers", with_input(R"({"f":5,"down":[1,2,3,4]})"), state, more},
        {"a finger on a canvas of no size", with_input(R"({"f":5,"up":[1,2,3,0,0]})"), state, more},
        {"an unknown input", with_input(R"({"f":5,"wave":1})"), state, more},
        {"two inputs in one line", with_input(R"({"f":5,"walk":[0,1],"type":"x"})"), state, more},
        {"a level without its scene", with_input(R"({"f":5,"level":3})"), state, more},
        // A recording keeps a script's call, set and place; a wait would play outside its steps.
        {"a direct wait of an hour", with_input(R"({"direct":"wait 3600","f":5})"), state, more},
        {"a direct drive", with_input(R"({"direct":"autodrive","f":5})"), state, more},
    };
    for (const Case& c : cases) {
        fs::path f = dir_ / "case.rec";
        write_checked(f, c.body, c.state, c.count);
        Outcome r = run("--replay " + f.string());
        EXPECT_EQ(r.status, 2) << c.what << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(": damaged: ")) << c.what;
    }

    // The end state edited by hand, its check left as it was.
    std::string edited = end_text;
    const auto at = edited.find("\"coins\":15000");
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, 13, "\"coins\":14000");
    fs::path f = dir_ / "edited_end.rec";
    {
        std::ofstream out(f);
        for (auto& l : body)
            out << l << '\n';
        out << edited << '\n';
    }
    Outcome r = run("--replay " + f.string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_THAT(r.output, HasSubstr("damaged: its lines do not match the check of its end line"));

    // Millions of tiny lines would take gigabytes once read: refused past two million.
    {
        std::ofstream out(f);
        out << body[0] << '\n';
        for (int i = 0; i < 2'000'001; ++i)
            out << "{}\n";
    }
    r = run("--replay " + f.string());
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_THAT(r.output, HasSubstr("damaged: more than 2000000 lines"));

    // The untouched recording still plays.
    write_checked(f, body, state, count);
    r = run("--replay " + f.string());
    EXPECT_EQ(r.status, 0) << r.output;
}

// A replay plays on a copy of the save it is given (or on an empty one for a recording that
// began on a fresh installation), so that no recording, however made, changes the player's save:
// the folder is byte for byte what it was.
TEST_F(ReplayTest, AReplayNeverWritesThePlayersSave) {
    const fs::path player = dir_ / "player";
    auto run_on = [&](const fs::path& data, const std::string& args) {
        return kerbside::testing::run_kerbside("--headless --data-dir " + data.string() + " " +
                                               args);
    };
    auto script = [&](const char* name, const std::string& text) {
        fs::path file = dir_ / name;
        std::ofstream(file) << text;
        return file.string();
    };
    ASSERT_EQ(run_on(player, "--script " + script("setup.txt", "set store GetInfo 1\nwait 1.5\n"
                                                               "set store Dollars 777\nwait 0.5\n"))
                  .status,
              0);
    const auto saved = files_of(player);
    ASSERT_TRUE(saved.count("progress.db"));

    // A recording made on a copy of this save that spends every coin and takes a car.
    const fs::path copy = dir_ / "copy";
    fs::copy(player, copy, fs::copy_options::recursive);
    const fs::path spend = dir_ / "spend.rec";
    Outcome made = run_on(copy, "--record " + spend.string() + " --script " +
                                    script("spend.txt", "wait 0.5\nset store Dollars 0\n"
                                                        "set store car1 1\nwait 0.5\n"));
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(nlohmann::json::parse(lines(spend).back())["end"]["store"]["Dollars"], 0);

    // A fresh installation's recording, and a hand-made one that writes a key at its first step.
    const fs::path fresh = dir_ / "fresh.rec";
    ASSERT_EQ(run("--seconds 2 --record " + fresh.string()).status, 0);
    const fs::path hand = dir_ / "hand.rec";
    write_checked(hand,
                  {R"({"fps":60,"fresh":false,"kerbside_recording":2,"seed":1,"version":")" +
                       std::string(KERBSIDE_VERSION) + "\"}",
                   R"({"direct":"set store Dollars -5","f":0})"},
                  R"({"steps":3})", "2");

    struct Case {
        fs::path recording;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {spend, 0, "replay matches the recording: 60 steps, scene Garage, coins 0"},
        {fresh, 0, "replay matches the recording: 120 steps, scene Garage, coins 15000"},
        {hand, 1, "replay differs from the recording"},
    };
    for (const Case& c : cases) {
        Outcome r = run_on(player, "--replay " + c.recording.string());
        EXPECT_EQ(r.status, c.status) << c.recording << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.said)) << c.recording;
        EXPECT_TRUE(files_of(player) == saved) << c.recording << " changed the player's save";
    }
    Outcome after = run_on(player, "--script " + script("read.txt", "print store Dollars\n"));
    EXPECT_EQ(after.output, "store Dollars 777\n");
}

// A recording that is a pipe, a device or a folder is refused before it is read.
TEST_F(ReplayTest, ARecordingThatIsNoFileIsRefused) {
    const fs::path pipe = dir_ / "pipe.rec";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = dir_ / "folder.rec";
    fs::create_directory(folder);
    struct Case {
        fs::path file;
        const char* said;
    };
    const Case cases[] = {
        {pipe, "a named pipe, not a file"},
        {"/dev/zero", "a device, not a file"},
        {folder, "a folder, not a file"},
        {dir_ / "missing.rec", "no such file"},
    };
    for (const Case& c : cases) {
        Outcome r = run("--replay " + c.file.string());
        EXPECT_EQ(r.status, 2) << c.file << "\n" << r.output;
        EXPECT_THAT(r.output,
                    HasSubstr("cannot read the recording " + c.file.string() + ": " + c.said));
    }
}

} // namespace
