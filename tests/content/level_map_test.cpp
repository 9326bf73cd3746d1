// tools/level-map draws what the game loads; a level it does not know is a clear error.
#include "platform/services/temp_dir.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

namespace kerbside {
namespace {

using testing::run_kerbside;

TEST(LevelMap, DrawsALevelOfTheSceneAsAPng) {
    test_support::TempDir dir;
    // A plain string is needed because the path is also appended to the command line; the test
    // directory has to outlive the program run that writes into it.
    std::string out = (dir.path() / "map.png").string();
    auto r = run_kerbside("--level-map GamePlay lesson_1 " + out);
    ASSERT_EQ(r.status, 0) << r.output;
    std::string png = test_support::read_file(out);
    ASSERT_GT(png.size(), 1000u);
    // A PNG file starts with one non-ASCII byte followed by these three letters, so they are read
    // from offset 1. The size assertion before it also keeps substr from throwing on an empty
    // file.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(LevelMap, AnUnknownLevelOrSceneIsAnError) {
    test_support::TempDir dir;
    std::string out = (dir.path() / "map.png").string();
    auto r = run_kerbside("--level-map GamePlay lesson_99 " + out);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.output, ::testing::HasSubstr("no level \"lesson_99\"; its levels:"));
    EXPECT_THAT(r.output, ::testing::HasSubstr("lesson_1 (/Levels/Level1)"));
    r = run_kerbside("--level-map Nowhere lesson_1 " + out);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.output, ::testing::HasSubstr("no scene named \"Nowhere\""));
    // A map that cannot be written (a full disk) is a failure, not a silent success.
    r = run_kerbside("--level-map GamePlay lesson_1 /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.output, ::testing::HasSubstr("cannot write /dev/full: No space left on device"));
    r = run_kerbside("--level-map GamePlay");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.output, ::testing::HasSubstr("--level-map needs SCENE LEVEL OUT.png"));
}

} // namespace
} // namespace kerbside
