// The first profile's reward on the real game and its save file: a game killed inside the 2 s
// between SAVE and the payment pays the 100 coins at its next start, and only once.
#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kerbside {
namespace {

namespace fs = std::filesystem;

Options options_for(const fs::path& data) {
    Options o;
    o.headless = true;
    o.no_ads = true;
    o.data_dir = data;
    o.assets = fs::path(KERBSIDE_SOURCE_DIR) / "assets";
    return o;
}

// Starts the game on `data` and plays `lines`; the game ends when this returns.
void play(const fs::path& data, const std::vector<std::string>& lines) {
    std::ostringstream out;
    GameHost host(options_for(data), out);
    host.start();
    Scenario script(host, out);
    for (const auto& line : lines)
        script.run_line(line);
}

TEST(ProfileRewardKill, AGameKilledInsideTheWaitPaysTheRewardAtItsNextStartOnce) {
    const fs::path data =
        fs::temp_directory_path() / ("kerbside-profile-kill-" + std::to_string(::getpid()));
    fs::remove_all(data);
    const std::vector<std::string> profile = {"wait 1.5",
                                              "tap UserInfo.Nameholder",
                                              "type Alex",
                                              "call UserInfo.SelectProfile 2",
                                              "call UserInfo.SelectCountry 3",
                                              "call UserInfo.Gender 0",
                                              "tap button:UserInfo.Save",
                                              "wait 1"};
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        play(data, profile);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    {
        auto file = SqliteProgressStore::open(progress_file(data));
        EXPECT_EQ(file->get_int("UserInfo"), 1);
        EXPECT_EQ(file->get_int("ProfileReward"), 1) << "owed, not yet paid";
        EXPECT_EQ(file->get_int("Dollars"), 15000) << "the starting bonus only";
    }
    for (int start = 0; start < 2; ++start) {
        play(data, {"wait 1.5"});
        auto file = SqliteProgressStore::open(progress_file(data));
        EXPECT_EQ(file->get_int("Dollars"), 15100) << "start " << start;
        EXPECT_EQ(file->get_int("ProfileReward"), 0);
    }
    fs::remove_all(data);
}

} // namespace
} // namespace kerbside
