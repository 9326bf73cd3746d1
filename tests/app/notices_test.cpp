// A damaged save from the game's side: the player is told once, in the log, on standard error
// and on screen for a few seconds, whatever scene comes next.
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(Notices, ADamagedSaveIsToldOnceInTheLogAndOnScreenForAFewSeconds) {
    fs::path data = fs::temp_directory_path() / ("kerbside-notices-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data);
    std::ofstream(data / "progress.db") << "not a database, not at all, not even close to one....";

    Options o;
    o.headless = true;
    o.log = true;
    o.data_dir = data;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    std::ostringstream out;
    {
        GameHost host(o, out);
        host.start();
        auto damaged = [](const std::string& line) {
            return line.find("was damaged") != line.npos;
        };
        const auto& lines = host.log().lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), damaged), 1);

        // A script's first print log has it too.
        std::ostringstream printed;
        Scenario script(host, printed);
        script.run_line("print log");
        EXPECT_THAT(printed.str(), HasSubstr("log Saved progress in "));

        // On screen the kept-aside file goes by its name; the folder is in the log's line.
        std::string shown = host.toasts().text();
        EXPECT_THAT(shown, HasSubstr("was damaged"));
        EXPECT_THAT(shown, HasSubstr("kept aside as progress.db.damaged-"));
        EXPECT_THAT(shown, Not(HasSubstr(data.string())));

        // Through the splash into the menu, and gone after its few seconds, never to return.
        double t = 0;
        for (; t < 5.9; t += 1.0 / 60) // a notice shows for 6 s
            host.frame(1.0 / 60);
        EXPECT_EQ(host.toasts().text(), shown);
        for (; t < 20; t += 1.0 / 60)
            host.frame(1.0 / 60);
        EXPECT_EQ(host.toasts().text(), "");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), damaged), 1);
    }
    // Opened again, the fresh file is sound: nothing more to tell.
    {
        std::ostringstream again;
        GameHost host(o, again);
        EXPECT_EQ(host.toasts().text(), "");
    }
    fs::remove_all(data);
}

} // namespace
} // namespace kerbside
