// The details behind the complete panel list what the drive booked, in order, with the same
// amounts and reasons the banners and the log gave, and BACK returns to the card.
#include "platform/services/temp_dir.hpp"
#include "support/run_program.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kerbside {
namespace {

using ::testing::HasSubstr;
using testing::run_kerbside;

// Two scripted runs of the program drive a level with one rule broken on purpose, open the details
// behind the complete panel and print its rows. In the lesson run, two parsers reduce the same
// output to comparable lists: booked() takes the log's fines and rewards, row_fields() the printed
// rows, and the lists must agree entry by entry. The course run compares its rows with fixed text
// instead. The lesson script begins with the taps below, which walk the menu to lesson 1.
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

// "FIELD VALUE" of every printed line naming `.../RowN/FIELD VALUE`, in order.
std::vector<std::string> row_fields(const std::string& text, const std::string& field) {
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::string tail = "/" + field + " ";
    for (std::string line; std::getline(in, line);) {
        std::size_t at = line.find("/Row");
        if (at == std::string::npos) continue;
        // Skips the four characters of /Row, so i stands on the row number, which may have several
        // digits. For a line ending in /Row3/Amount -$100 and the field Amount, the result is
        // "Amount -$100".
        std::size_t i = at + 4;
        const std::size_t digits = i;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
            ++i;
        // The field must follow the digits directly, so a deeper path or another field of the row
        // is passed over.
        if (i == digits || line.compare(i, tail.size(), tail) != 0) continue;
        out.push_back(field + " " + line.substr(i + tail.size()));
    }
    return out;
}

// "AMOUNT REASON" of every `log fine AMOUNT: REASON` and `log reward AMOUNT: REASON` line.
std::vector<std::string> booked(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (const char* kind : {"log fine ", "log reward "}) {
            std::size_t at = line.find(kind);
            if (at == std::string::npos) continue;
            std::size_t from = at + std::string(kind).size();
            std::size_t colon = line.find(": ", from);
            // An empty amount is dropped here, which keeps the amount[0] below valid.
            if (colon == std::string::npos || colon == from) continue;
            std::string amount = line.substr(from, colon - from);
            // Only a sign followed by digits counts as an amount: -100 passes, a lone - or +20x
            // does not.
            if ((amount[0] != '-' && amount[0] != '+') || amount.size() < 2 ||
                amount.find_first_not_of("0123456789", 1) != std::string::npos)
                continue;
            // The first colon and space end the amount, so a later one stays in the reason. "log
            // fine -100: Red light" gives "-100 Red light".
            out.push_back(amount + " " + line.substr(colon + 2));
        }
    }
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
    std::vector<std::string> said = booked(r.output);
    std::vector<std::string> amounts = row_fields(r.output, "Amount");
    std::vector<std::string> whys = row_fields(r.output, "Why");
    // The sizes are asserted because the loop below indexes all three lists by the same i.
    ASSERT_EQ(said.size(), 8u) << r.output;
    ASSERT_EQ(amounts.size(), 8u);
    ASSERT_EQ(whys.size(), 8u);
    for (std::size_t i = 0; i < said.size(); ++i) {
        std::string amount = said[i].substr(0, said[i].find(' '));
        std::string why = said[i].substr(said[i].find(' ') + 1);
        // The log has no currency sign, so it is put in after the plus or minus: -100 becomes
        // -$100.
        EXPECT_EQ(amounts[i], "Amount " + amount.substr(0, 1) + "$" + amount.substr(1)) << i;
        EXPECT_EQ(whys[i], "Why " + why) << i;
    }
    EXPECT_THAT(r.output, HasSubstr("Amount -$100\n"));
    EXPECT_THAT(r.output, HasSubstr("Why Red light \u2014 Quay St lights\n"));
    EXPECT_THAT(r.output, HasSubstr("Why Coin \u2014 near School zone\n"));
    // Game times, in order, as minutes and seconds.
    std::vector<std::string> times = row_fields(r.output, "Time");
    ASSERT_EQ(times.size(), 8u);
    for (const std::string& t : times)
        EXPECT_THAT(t, ::testing::MatchesRegex("Time [0-9]+:[0-9][0-9]"));
    // Compared as text, which gives time order while the minutes have equally many digits, since
    // the seconds are padded to two.
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << r.output;
    EXPECT_THAT(r.output, HasSubstr("shown " + details + "/Map/Marker8 true"));

    // The space after the path matters: it picks the line about the panel itself, not the one
    // about Map/Marker8 beneath it.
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
    // One unbroken match across the first two rows fixes their order and the whole reason of the
    // first. The bump costs a heart and not dollars, and its reason is matched only up to the
    // dash.
    EXPECT_THAT(r.output, HasSubstr(t + "1/Amount +$20\n" + t + "1/Why Seat belt on\n" + t +
                                    "2/Amount -1 heart\n" + t + "2/Why Bump \u2014 "));
    EXPECT_THAT(r.output, HasSubstr(t + "3/Amount +$2000\n" + t + "3/Why Parked in the bay"));
}

} // namespace
} // namespace kerbside
