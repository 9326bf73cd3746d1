// A harness that plays scripts it does not know gives each one a budget of game time: the script
// plays up to it and stops there with a message naming its line.
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;

TEST(ScriptTime, AScriptStopsOnceItHasPlayedItsBudgetOfGameTime) {
    fs::path data =
        fs::temp_directory_path() / ("kerbside-script-time-" + std::to_string(::getpid()));
    fs::remove_all(data);
    Options o;
    o.headless = true;
    o.data_dir = data;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    std::ostringstream out;
    {
        GameHost host(o, out);
        host.start();
        Scenario script(host, out);
        script.set_time_budget(2);
        std::istringstream lines("wait 1.5\nprint time\nwait 1\nprint time\n");
        try {
            script.run(lines, "budget");
            ADD_FAILURE() << "the script played past its budget";
        } catch (const ScenarioError& e) {
            EXPECT_STREQ(e.what(), "budget:3: the script has played all of its 2 s of game time");
        }
        EXPECT_EQ(out.str(), "time 1.5\n");
        EXPECT_NEAR(host.engine().game_time(), 2.0, 1e-9);
    }
    fs::remove_all(data);
}

} // namespace
} // namespace kerbside
