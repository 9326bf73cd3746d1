// The scenario commands for driving and walking, played against a game host in this process.
#include "app/core/scenario.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/engine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The ground is 1 thick and centred at -0.5, which puts its top at y = 0. Spot carries a turn of
// 90 for the place test, Other is inactive so that a lookup of it fails, and Walker stands 20 to
// the side of the car.
const char* kTrack = R"({"objects": [
  {"name": "Ground", "position": [0, -0.5, 0], "collider": {"size": [500, 1, 500]}},
  {"name": "Car", "tag": "Player", "position": [0, 0.3, 0], "body": {"mass": 1200},
   "collider": {"size": [2, 1, 4], "center": [0, 0.5, 0]}, "vehicle": {"driven": true}},
  {"name": "Spot", "tag": "Bay", "position": [30, 0.3, 40], "rotation": 90},
  {"name": "Other", "tag": "Bay", "active": false},
  {"name": "Walker", "position": [-20, 0, 0], "character": {}}]})";

class ScenarioDriveTest : public ::testing::Test {
protected:
    ScenarioDriveTest() {
        data_ = fs::temp_directory_path() / ("kerbside-drive-" + std::to_string(::getpid()));
        fs::create_directories(data_);
        Options o;
        o.headless = true;
        o.data_dir = data_;
        o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
        host_ = std::make_unique<GameHost>(o, out_);
        // The track is loaded straight into the engine and start() is not called, so the tests
        // meet this small scene instead of the game's own opening.
        host_->engine().load_scene_text("track", kTrack);
        scenario_ = std::make_unique<Scenario>(*host_, out_);
    }
    ~ScenarioDriveTest() override {
        // The scenario was built on a reference to the host, so it goes first; the host goes
        // before its data folder is deleted.
        scenario_.reset();
        host_.reset();
        fs::remove_all(data_);
    }
    // Returns only what this call printed. The host and the scenario live on between calls, so
    // held inputs, key states and the scene carry over to the next one. A ScenarioError passes
    // through to the caller, with "script" as the name in its message.
    std::string play(const std::string& lines) {
        out_.str("");
        std::istringstream in(lines);
        scenario_->run(in, "script");
        return out_.str();
    }
    // The path must name an object in the loaded scene, since the pointer is dereferenced at once.
    Object& obj(const std::string& path) { return *host_->engine().scene()->find(path); }

    fs::path data_;
    std::ostringstream out_;
    std::unique_ptr<GameHost> host_;
    std::unique_ptr<Scenario> scenario_;
};

TEST_F(ScenarioDriveTest, DriveHoldsItsInputsAndPrintSpeedShowsThePublishedSpeed) {
    // drive sets inputs that stay until the next drive, so each wait plays with them held. The
    // third number is the brake: "drive 0 0 1" lets go of the throttle and brakes for 3 s.
    std::string out =
        play("wait 1\ndrive 1 0\nwait 3\nprint speed\ndrive 0 0 1\nwait 3\nprint speed\n");
    std::istringstream lines(out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_THAT(first, MatchesRegex("speed [0-9]+\\.[0-9]"));
    // Six characters are skipped, the length of "speed ", so "speed 31.5" is read as 31.5.
    EXPECT_GT(std::stod(first.substr(6)), 25);
    // Braked to a stop, then backing up.
    EXPECT_LT(std::stod(second.substr(6)), 20);
    // The direction is asked of the controller, where a negative speed means the car is moving
    // backwards.
    EXPECT_LT(obj("/Car").get<VehicleController>()->forward_speed_kmh(), 0);
}

TEST_F(ScenarioDriveTest, PlaceMovesACarOntoATargetOrACoordinateAndPrintPositionReadsIt) {
    // The car is first set moving, or the check for zero velocity below would prove nothing. No
    // frame is played between a place and its print, so the printed numbers are the ones placed.
    std::string out =
        play("drive 1 0\nwait 1\ndrive 0 0\nplace tagged:Player:Car at tagged:Bay:Spot\n"
             "print position /Car\nplace /Walker 5 0 6 180\nprint position /Walker\n");
    EXPECT_THAT(out, HasSubstr("position /Car 30 0.3 40\n"));
    EXPECT_THAT(out, HasSubstr("position /Walker 5 0 6\n"));
    // The turn comes from Spot, as the place line gives only a target. The tolerance covers the
    // conversion from the stored rotation back to degrees.
    EXPECT_NEAR(obj("/Car").world().rotation.yaw_degrees(), 90, 0.01);
    EXPECT_EQ(length(obj("/Car").get<RigidBody>()->velocity()), 0);
}

TEST_F(ScenarioDriveTest, WalkKeysAndHandbrakeReachTheSharedInputs) {
    // Held inputs reach the car when a frame is played, hence the closing "frames 1". In "key up
    // up" further down the first word is the key and the second its state.
    play("walk 0 1\nwait 1\nwalk 0 0\nkey Up down\nhandbrake on\nframes 1\n");
    // Walker starts at z = 0 and walks for one second, so this also pins the walking speed at
    // about 3.5 a second.
    EXPECT_NEAR(obj("/Walker").world_position().z, 3.5, 0.1);
    EXPECT_TRUE(host_->engine().input().key("up"));
    EXPECT_TRUE(obj("/Car").get<VehicleController>()->applied_inputs().handbrake);
    // No drive line was given, so the full throttle can only come from the held key, which was
    // named "Up" in the script and is found as "up".
    EXPECT_EQ(obj("/Car").get<VehicleController>()->applied_inputs().throttle, 1);
    play("key up up\nhandbrake off\nframes 1\n");
    EXPECT_EQ(obj("/Car").get<VehicleController>()->applied_inputs().throttle, 0);
}

TEST_F(ScenarioDriveTest, BadLinesSayWhatWasExpected) {
    struct Case {
        const char* line;
        const char* message;
    };
    // A number out of range gets its own message, while a word that is no number gets the usage
    // line. An inactive object is refused in the same words as a name that does not exist.
    const Case cases[] = {
        {"drive 2 0", "THROTTLE must be from -1 to 1"},
        {"drive fast", "usage: drive THROTTLE STEER [BRAKE]"},
        {"handbrake maybe", "usage: handbrake on|off"},
        {"key up sideways", "usage: key NAME down|up"},
        {"place tagged:Bay:Other at /Car", "\"tagged:Bay:Other\" names nothing"},
        {"place /Car 1 2", "usage: place TARGET at TARGET2"},
        {"print position /Nobody", "\"/Nobody\" names nothing"},
    };
    // All rows go through one scenario, so a refused line must leave it able to read the next.
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            play(std::string(c.line) + "\n");
            // Reached only when the bad line was accepted without an exception.
            ADD_FAILURE() << "played";
        } catch (const ScenarioError& e) {
            EXPECT_THAT(e.what(), HasSubstr("script:1: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// Two games in one process, each with its own scripts: the commands one engine was given and
// the inputs one script drives with stay with that game.
TEST(ScenarioTwoGames, CommandsAndDriveInputsStayWithTheirOwnEngine) {
    struct Game {
        explicit Game(const std::string& name) {
            // Both games share one process number, so the name is what keeps their folders, and
            // with them their saves, apart.
            data = fs::temp_directory_path() /
                   ("kerbside-two-" + name + "-" + std::to_string(::getpid()));
            fs::create_directories(data);
            Options o;
            o.headless = true;
            o.data_dir = data;
            o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
            host = std::make_unique<GameHost>(o, out);
            host->engine().load_scene_text("track", kTrack);
            scenario = std::make_unique<Scenario>(*host, out);
        }
        ~Game() {
            scenario.reset();
            host.reset();
            fs::remove_all(data);
        }
        std::string play(const std::string& lines) {
            out.str("");
            std::istringstream in(lines);
            scenario->run(in, "script");
            return out.str();
        }
        fs::path data;
        std::ostringstream out;
        std::unique_ptr<GameHost> host;
        std::unique_ptr<Scenario> scenario;
    };
    Game a("a"), b("b");
    // The command is registered on the engine after a's scenario was made, and that scenario must
    // still find it.
    Scenario::add_command(a.host->engine(), "honk",
                          [](Scenario& sc, const std::vector<std::string>&, const std::string&) {
                              sc.out() << "honk\n";
                          });
    EXPECT_EQ(a.play("honk\n"), "honk\n");
    EXPECT_THROW(
        {
            try {
                b.play("honk\n");
            } catch (const ScenarioError& e) {
                // The message is checked here and the exception thrown on, so that EXPECT_THROW
                // still sees it and fails if nothing was thrown at all.
                EXPECT_THAT(e.what(), HasSubstr("unknown command \"honk\""));
                throw;
            }
        },
        ScenarioError);

    // Frame for frame: a's script holds the throttle, b's holds nothing.
    a.play("wait 1\ndrive 1 0\n");
    b.play("wait 1\n");
    // The games take turns frame by frame, so an input kept in one place for both would set b's
    // car moving too. The throttle given to a above stays held through all these calls.
    for (int i = 0; i < 180; ++i) {
        a.play("frames 1\n");
        b.play("frames 1\n");
    }
    // The pattern asks for two digits before the point, a speed from 10.0 to 99.9, against exactly
    // 0.0 for b.
    EXPECT_THAT(a.play("print speed\n"), MatchesRegex("speed [1-9][0-9]\\.[0-9]\n"));
    EXPECT_EQ(b.play("print speed\n"), "speed 0.0\n");
}

} // namespace
} // namespace kerbside
