// Every scenario in tools/scenarios/ plays on a fresh installation and prints what its
// .expected file says, so a change that breaks a recorded play-through fails here.
#include "support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string without an error, so the caller checks
// first that it exists.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ScenarioFiles, EachPlaysAndPrintsItsExpectedOutput) {
    fs::path dir = fs::path(KERBSIDE_SOURCE_DIR) / "tools" / "scenarios";
    int played = 0;
    for (auto& entry : fs::directory_iterator(dir)) {
        // The directory also holds the .expected files, which are looked up from their script
        // instead.
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        fs::path expected = entry.path();
        expected.replace_extension(".expected");
        // A script without its expected output ends the whole test here, leaving the scripts after
        // it unplayed.
        ASSERT_TRUE(fs::exists(expected)) << "no " << expected.filename();
        // The process id and the script's name give each play its own data directory, so no
        // scenario sees another's saves, whatever order the directory is listed in.
        fs::path data =
            fs::temp_directory_path() / ("kerbside-scenario-" + std::to_string(::getpid()) + "-" +
                                         entry.path().stem().string());
        fs::remove_all(data);
        auto run = kerbside::testing::run_kerbside("--headless --data-dir " + data.string() +
                                                   " --script " + entry.path().string());
        fs::remove_all(data);
        EXPECT_EQ(run.status, 0) << run.output;
        // The entire output must match, so an extra line fails as much as a lacking one.
        EXPECT_EQ(run.output, read(expected));
        ++played;
    }
    EXPECT_GT(played, 0) << "no scenario found in " << dir;
}

} // namespace
