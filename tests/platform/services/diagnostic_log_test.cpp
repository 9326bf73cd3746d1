/*
 * Checks a log that turns texts and whole numbers into lines, passes each new line to a sink and
 * lets readers catch up through cursors of their own. A cursor is a position counted over
 * everything ever written, not an index into the held lines, so it stays valid when old lines are
 * dropped or the log is cleared. take_since() returns the held lines from the cursor on and moves
 * it to the end.
 */
#include "platform/services/diagnostic_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace kerbside {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(DiagnosticLog, WritesTextsAndNumbersAndHandsNewLinesToTheSinkAndReaders) {
    DiagnosticLog log;
    std::vector<std::string> printed;
    log.set_sink([&](const std::string& line) { printed.push_back(line); });
    std::size_t cursor = 0;

    log.write("Level Complete");
    log.write(std::int64_t{-42});
    EXPECT_THAT(log.take_since(cursor), ElementsAre("Level Complete", "-42"));
    // The lowest 64-bit value has no positive counterpart, so code that negates before printing
    // would overflow here.
    log.write(std::numeric_limits<std::int64_t>::min());
    log.write(0);
    log.write("");

    EXPECT_THAT(log.take_since(cursor), ElementsAre("-9223372036854775808", "0", ""));
    EXPECT_THAT(log.take_since(cursor), IsEmpty());
    EXPECT_EQ(printed, log.lines());
}

TEST(DiagnosticLog, StaysBoundedAndCursorsNeverRepeatOrSkipAHeldLine) {
    DiagnosticLog log(4);
    // One cursor stays at 0 while the other moves on to 3; by the next read the lines at both
    // positions have been dropped.
    std::size_t early = 0;
    std::size_t late = 0;
    for (int i = 0; i < 3; ++i)
        log.write(i);
    EXPECT_THAT(log.take_since(late), ElementsAre("0", "1", "2"));
    for (int i = 3; i < 20; ++i)
        log.write(i);

    EXPECT_LE(log.lines().size(), 5u);
    EXPECT_EQ(log.lines().back(), "19");
    const auto remaining = log.take_since(early);
    EXPECT_EQ(remaining, log.lines()) << "a cursor at dropped lines gets what is still held";
    // With a limit of 4, the last four lines, 16 to 19, must still be held. The size check above
    // leaves room for one more.
    EXPECT_THAT(remaining, ::testing::Contains("16"));

    const auto newer = log.take_since(late);
    EXPECT_EQ(newer, log.lines());
    log.write("after");
    EXPECT_THAT(log.take_since(late), ElementsAre("after"));

    log.clear();
    EXPECT_THAT(log.lines(), IsEmpty());
    log.write("fresh");
    EXPECT_THAT(log.take_since(late), ElementsAre("fresh"))
        << "clearing does not move positions back";
    // After 22 lines the end is at position 22. Reading pulls the cursor back from 1000 to there;
    // left at 1000, it would miss the next line.
    std::size_t beyond = 1000;
    EXPECT_THAT(log.take_since(beyond), IsEmpty());
    log.write("next");
    EXPECT_THAT(log.take_since(beyond), ElementsAre("next"))
        << "a cursor past the end is moved back to it";
}

} // namespace
} // namespace kerbside
