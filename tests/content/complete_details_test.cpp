// The details behind the complete panel list what the drive booked, in order, with the same
// amounts and reasons the banners and the log gave, and BACK returns to the card.
#include "platform/services/temp_dir.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kerbside {
namespace {

using ::testing::HasSubstr;
using testing::run_kerbside;

const char* const kToLessonOne = R"(set store GetInfo 1
wait 1.5
tap button:MAINMENU.play
wait 3.5
tap button:MAINMENU.Equip
wait 0.5
tap button:MAINMENU.modeone
tap MAINMENU.L1button
tap button:MAINMENU.SelectLevel
wait 1.5
)";

std::vector<std::string> matches(const std::string& text, const std::regex& re) {
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        out.push_back((*it)[1].str() + " " + (*it)[2].str());
    return out;
}

TEST(CompleteDetails, ListEveryFineAndRewardOfTheDriveAsTheLogToldThem) {
    test_support::TempDir dir;
    const std::string details = "/UI/CompletePanel/Details";
    std::string script = std::string(kToLessonOne) + "autodrive break red\n" +
                         "tap /UI/CompletePanel/Card/DetailsButton\n" + "print shown " + details +
                         "\nprint shown /UI/CompletePanel/Card\n";
    // Lesson 1 with its red light run books eight amounts.
    for (int row = 1; row <= 8; ++row) {
        std::string r = details + "/Timeline/Row" + std::to_string(row);
        script +=
            "print text " + r + "/Amount\nprint text " + r + "/Why\nprint text " + r + "/Time\n";
    }
    script += "print shown " + details + "/Map/Marker8\n";
    script += "tap " + details + "/Back\nprint shown /UI/CompletePanel/Card\nprint shown " +
              details + "\n";
    std::string file = (dir.path() / "details.txt").string();
    std::ofstream(file) << script;
    auto r = run_kerbside("--headless --log --data-dir " + (dir.path() / "data").string() +
                          " --script " + file);
    ASSERT_EQ(r.status, 0) << r.output;

    // What the log said, "+20 Seat belt on", against what the rows say.
    std::vector<std::string> said =
        matches(r.output, std::regex(R"(log (?:fine|reward) ([-+]\d+): ([^\n]*))"));
    std::vector<std::string> amounts = matches(r.output, std::regex(R"(Row\d+/(Amount) ([^\n]*))"));
    std::vector<std::string> whys = matches(r.output, std::regex(R"(Row\d+/(Why) ([^\n]*))"));
    ASSERT_EQ(said.size(), 8u) << r.output;
    ASSERT_EQ(amounts.size(), 8u);
    ASSERT_EQ(whys.size(), 8u);
    for (std::size_t i = 0; i < said.size(); ++i) {
        std::string amount = said[i].substr(0, said[i].find(' '));
        std::string why = said[i].substr(said[i].find(' ') + 1);
        EXPECT_EQ(amounts[i], "Amount " + amount.substr(0, 1) + "$" + amount.substr(1)) << i;
        EXPECT_EQ(whys[i], "Why " + why) << i;
    }
    EXPECT_THAT(r.output, HasSubstr("Amount -$100\n"));
    EXPECT_THAT(r.output, HasSubstr("Why Red light \u2014 Quay St lights\n"));
    EXPECT_THAT(r.output, HasSubstr("Why Coin \u2014 near School zone\n"));
    // Game times, in order, as minutes and seconds.
    std::vector<std::string> times = matches(r.output, std::regex(R"(Row\d+/(Time) (\d+:\d\d))"));
    ASSERT_EQ(times.size(), 8u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << r.output;
    EXPECT_THAT(r.output, HasSubstr("shown " + details + "/Map/Marker8 true"));

    std::string shown_order = r.output.substr(r.output.find("shown " + details + " "));
    EXPECT_THAT(shown_order, HasSubstr("shown " + details +
                                       " true\nshown /UI/CompletePanel/Card "
                                       "false"));
    EXPECT_THAT(r.output,
                HasSubstr("shown /UI/CompletePanel/Card true\nshown " + details + " false"));
}

TEST(CompleteDetails, ACourseListsTheBumpWithWhatWasHitAndTheParking) {
    test_support::TempDir dir;
    const std::string rows = "/UI/CompletePanel/Details/Timeline/Row";
    std::string script = R"(set store GetInfo 1
wait 1.5
tap button:MAINMENU.play
wait 3.5
tap button:MAINMENU.Equip
wait 0.5
tap button:MAINMENU.modetwo
wait 1
tap LevelLockImagesM2.level1
tap button:MAINMENU.SelectLevelM2
wait 1.5
autodrive break obstacle
tap /UI/CompletePanel/Card/DetailsButton
)";
    for (int row = 1; row <= 3; ++row)
        for (const char* part : {"/Amount", "/Why"})
            script += "print text " + rows + std::to_string(row) + part + "\n";
    std::string file = (dir.path() / "course.txt").string();
    std::ofstream(file) << script;
    auto r = run_kerbside("--headless --data-dir " + (dir.path() / "data").string() + " --script " +
                          file);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string t = "text " + rows;
    EXPECT_THAT(r.output, HasSubstr(t + "1/Amount +$20\n" + t + "1/Why Seat belt on\n" + t +
                                    "2/Amount -1 heart\n" + t + "2/Why Bump \u2014 "));
    EXPECT_THAT(r.output, HasSubstr(t + "3/Amount +$2000\n" + t + "3/Why Parked in the bay"));
}

} // namespace
} // namespace kerbside
