// The autopilot command: a script that names what is not there stops with a clear message.
#include "platform/services/temp_dir.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

namespace kerbside {
namespace {

using ::testing::HasSubstr;

// The table pairs each script with part of the message it must stop with. The one test writes each
// script to s.txt in a fresh temporary folder, runs the headless program on it, and expects exit
// status 2 with both that message and the script's name in the output.
struct Case {
    const char* what;
    std::string script;
    std::string message;
};

TEST(ScenarioAutopilot, MistakesStopTheScriptNamingTheLine) {
    // Only the first row goes without this prefix, so its autopilot line runs with no lesson
    // begun; the others need it for their own mistake to be what stops the script.
    const std::string lesson =
        "set store GetInfo 1\nwait 1.2\ncall MAINMENU.SelectLevel\nwait 12.2\n"
        "tap /UI/EngineButton\n";
    const Case cases[] = {
        {"no lesson in the menu", "wait 1.5\nautopilot 30 to end\n", "no car is driven"},
        {"an unknown place", lesson + "autopilot 30 to \"Nowhere St\"\n",
         "no place \"Nowhere St\" in levels/lesson_1.json (its places: Harbour Rd"},
        {"a bad speed", lesson + "autopilot fast to end\n", "SPEED must be km/h"},
        {"a bad form", lesson + "autopilot 30 towards end\n", "usage: autopilot SPEED to"},
        {"a bad excuse", lesson + "autopilot 30 to end ignoring signs\n", "usage: autopilot"},
    };
    for (auto& c : cases) {
        test_support::TempDir dir;
        test_support::write_file(dir.path() / "s.txt", c.script);
        auto r = testing::run_kerbside("--headless --data-dir " + dir.path().string() +
                                       " --script " + (dir.path() / "s.txt").string());
        EXPECT_EQ(r.status, 2) << c.what << ": " << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.what;
        EXPECT_THAT(r.output, HasSubstr("s.txt:")) << c.what;
    }
}

} // namespace
} // namespace kerbside
