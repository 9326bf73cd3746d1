/*
 * Checks a bounded log that takes texts and integers, passes each write to a sink and lets readers
 * fetch what is new. A reader owns a cursor, which take_since moves forward as it returns the
 * lines held from that position on. Positions keep counting when old lines are dropped or the log
 * is cleared, so a cursor stays usable across both. Equal writes in a row share one line with a
 * count, while the sink still gets them one by one.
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
    // The smallest 64-bit value has no positive counterpart, so it cannot be printed by negating
    // it first.
    log.write(std::numeric_limits<std::int64_t>::min());
    // A literal 0 is also a null pointer constant in C++; the expected "0" shows that it is taken
    // as a number.
    log.write(0);
    log.write("");

    EXPECT_THAT(log.take_since(cursor), ElementsAre("-9223372036854775808", "0", ""));
    EXPECT_THAT(log.take_since(cursor), IsEmpty());
    // The two match only because no text is written twice in a row here; a run would give fewer
    // lines than sink calls.
    EXPECT_EQ(printed, log.lines());
}

TEST(DiagnosticLog, StaysBoundedAndCursorsNeverRepeatOrSkipAHeldLine) {
    DiagnosticLog log(4);
    std::size_t early = 0;
    std::size_t late = 0;
    for (int i = 0; i < 3; ++i)
        log.write(i);
    EXPECT_THAT(log.take_since(late), ElementsAre("0", "1", "2"));
    for (int i = 3; i < 20; ++i)
        log.write(i);

    // With a limit of 4 the log may hold one line more, but the newest four, "16" to "19", must be
    // there.
    EXPECT_LE(log.lines().size(), 5u);
    EXPECT_EQ(log.lines().back(), "19");
    const auto remaining = log.take_since(early);
    EXPECT_EQ(remaining, log.lines()) << "a cursor at dropped lines gets what is still held";
    EXPECT_THAT(remaining, ::testing::Contains("16"));

    // This cursor stood at 3, after "0" to "2". Those positions and some later ones are dropped by
    // now, so it too resumes at the oldest held line.
    const auto newer = log.take_since(late);
    EXPECT_EQ(newer, log.lines());
    log.write("after");
    EXPECT_THAT(log.take_since(late), ElementsAre("after"));

    log.clear();
    EXPECT_THAT(log.lines(), IsEmpty());
    log.write("fresh");
    EXPECT_THAT(log.take_since(late), ElementsAre("fresh"))
        << "clearing does not move positions back";
    std::size_t from_now = log.end();
    EXPECT_THAT(log.take_since(from_now), IsEmpty()) << "the end takes nothing already written";
    log.write("later");
    EXPECT_THAT(log.take_since(from_now), ElementsAre("later"));
    // Reading with a cursor past the end returns nothing but also pulls the cursor back; otherwise
    // "next" would be missed until the log had grown to 1000 positions.
    std::size_t beyond = 1000;
    EXPECT_THAT(log.take_since(beyond), IsEmpty());
    log.write("next");
    EXPECT_THAT(log.take_since(beyond), ElementsAre("next"))
        << "a cursor past the end is moved back to it";
}

TEST(DiagnosticLog, ARunOfIdenticalLinesIsHeldAsOneWithItsCount) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        Lines writes;
        Lines held;
    };
    // Runs are found by comparing the written texts, not the lines as shown. In the fourth case
    // the text "a (×2)" is not joined with the two writes of "a" after it, although both lines end
    // up looking the same.
    const Case cases[] = {
        {"no run", {"a", "b", "a"}, {"a", "b", "a"}},
        {"a run of two, then another line", {"a", "a", "b"}, {"a (\u00d72)", "b"}},
        {"runs apart are counted apart",
         {"0", "0", "0", "x", "0", "0"},
         {"0 (\u00d73)", "x", "0 (\u00d72)"}},
        {"a line that looks counted is text like any other",
         {"a (\u00d72)", "a", "a"},
         {"a (\u00d72)", "a (\u00d72)"}},
        {"empty lines", {"", "", "b"}, {" (\u00d72)", "b"}},
    };
    for (const Case& c : cases) {
        DiagnosticLog log;
        for (const std::string& w : c.writes)
            log.write(w);
        EXPECT_EQ(log.lines(), c.held) << c.what;
    }
}

// The limit counts held lines, not writes: 10803 writes end up as five lines, far below 100, so
// "get position" survives.
TEST(DiagnosticLog, AValueWrittenEveryFramePushesNothingElseOut) {
    // A lesson writes its heart count every frame: 80 s at 60 frames a second and more.
    DiagnosticLog log(100);
    std::vector<std::string> printed;
    log.set_sink([&](const std::string& line) { printed.push_back(line); });
    std::size_t reader = 0;
    log.write("get position");
    for (int frame = 0; frame < 4800; ++frame)
        log.write(0);
    EXPECT_THAT(log.take_since(reader), ElementsAre("get position", "0 (\u00d74800)"));
    log.write("fine -100: Red light");
    for (int frame = 0; frame < 6000; ++frame)
        log.write(1);
    log.write("failcalll");
    EXPECT_THAT(log.lines(), ElementsAre("get position", "0 (\u00d74800)", "fine -100: Red light",
                                         "1 (\u00d76000)", "failcalll"));
    // The reader got the first run already; the second it gets once, with its count so far.
    EXPECT_THAT(log.take_since(reader),
                ElementsAre("fine -100: Red light", "1 (\u00d76000)", "failcalll"));
    // What --log prints is every write, as it comes.
    EXPECT_EQ(printed.size(), 1u + 4800 + 1 + 6000 + 1);

    // A run goes on while a reader has its line: the reader does not get it again.
    log.write("failcalll");
    EXPECT_THAT(log.take_since(reader), IsEmpty());
    EXPECT_EQ(log.lines().back(), "failcalll (\u00d72)");
    // After clear() the same text starts a new line.
    log.clear();
    log.write("failcalll");
    // The cursor had passed the earlier "failcalll" line, but after clear() the text gets a new
    // position and its count starts again, so it is delivered without a suffix.
    EXPECT_THAT(log.take_since(reader), ElementsAre("failcalll"));
}

} // namespace
} // namespace kerbside
