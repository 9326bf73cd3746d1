// The complete panel's report: every row of the table, the checkpoint coins carried from an
// attempt that did not finish, and the keys it leaves behind.
#include "lesson_fixture.hpp"

#include <limits>

namespace kerbside {
namespace {

// Each test sets a level, a count of kept rules and the stored keys, shows the panel and reads
// back its labels and the keys. Level and count are static, so they outlive a scene.
class CompleteTest : public testing::LessonFixture {
protected:
    void show_report(int level, int rules, int checkpoint = 0, int balance = 1234) {
        MAINMENU_LevelNo() = level;
        open_lesson();
        // These values go in after the scene has started and before the panel is shown: show()
        // makes the report at once, and the table test reads it without a step.
        PlayerScript::Stoprule = rules;
        store.set_int("checkpoint", checkpoint);
        store.set_int("Dollars", balance);
        obj("/UI/CompletePanel").show();
    }
    std::string line(const char* name) { return text(std::string("/UI/CompletePanel/") + name); }
};

struct Row {
    int level, rules;
    const char *rule, *fine;
    int reward, fine_amount;
};
// A kept rule pays 30 on levels 0 and 1 and 50 on levels 2 to 4, so 4 of 7 on level 4 gives 200. A
// broken one costs 50 on level 0, 30 on level 1 and 100 above that, except that none kept on level
// 0 costs 100, not 150. Counts outside the level's range give the row for 0.
const Row kTable[] = {
    {0, 1, "1/3", "$100", 30, 100},   {0, 2, "2/3", "$50", 60, 50},
    {0, 3, "3/3", "NO Fine", 90, 0},  {0, 0, "0/3", "$100", 0, 100},
    {0, 4, "0/3", "$100", 0, 100},    {0, -1, "0/3", "$100", 0, 100},
    {1, 1, "1/5", "$120", 30, 120},   {1, 2, "2/5", "$90", 60, 90},
    {1, 3, "3/5", "$60", 90, 60},     {1, 4, "4/5", "$30", 120, 30},
    {1, 5, "5/5", "NO Fine", 150, 0}, {1, 0, "0/5", "$150", 0, 150},
    {1, 6, "0/5", "$150", 0, 150},    {2, 1, "1/5", "$400", 50, 400},
    {2, 2, "2/5", "$300", 100, 300},  {2, 3, "3/5", "$200", 150, 200},
    {2, 4, "4/5", "$100", 200, 100},  {2, 5, "5/5", "NO Fine", 250, 0},
    {2, 0, "0/5", "$500", 0, 500},    {3, 3, "3/5", "$200", 150, 200},
    {3, 5, "5/5", "NO Fine", 250, 0}, {3, 0, "0/5", "$500", 0, 500},
    {3, 9, "0/5", "$500", 0, 500},    {4, 1, "1/7", "$600", 50, 600},
    {4, 2, "2/7", "$500", 100, 500},  {4, 3, "3/7", "$400", 150, 400},
    {4, 4, "4/7", "$300", 200, 300},  {4, 5, "5/7", "$200", 250, 200},
    {4, 6, "6/7", "$100", 300, 100},  {4, 7, "7/7", "NO Fine", 350, 0},
    {4, 0, "0/7", "$700", 0, 700},    {4, 8, "0/7", "$700", 0, 700},
};

TEST_F(CompleteTest, EachLevelAndCountShowsItsRowOfTheTable) {
    for (const Row& r : kTable) {
        SCOPED_TRACE(std::to_string(r.level) + " " + std::to_string(r.rules));
        show_report(r.level, r.rules, 20, -75);
        EXPECT_EQ(line("Rule"), r.rule);
        EXPECT_EQ(line("Fine"), r.fine);
        // The 20 checkpoint coins come on top of the row's reward: level 0 with one rule kept
        // shows 30 + 20 = $50.
        EXPECT_EQ(line("Reward"), std::string("$").append(std::to_string(r.reward + 20)));
        EXPECT_EQ(line("Balance"), "$-75");
        EXPECT_EQ(store.get_int("fine"), r.fine_amount);
        EXPECT_EQ(store.get_int("Reward"), 0);
        EXPECT_EQ(store.get_int("checkpoint"), 0);
        EXPECT_EQ(dollars(), -75);
    }
}

TEST_F(CompleteTest, ALevelOutsideTheTableShowsOnlyRewardAndBalance) {
    store.set_int("Reward", 40);
    store.set_int("fine", 9);
    show_report(5, 3, 30, 100);
    EXPECT_EQ(line("Rule"), "");
    EXPECT_EQ(line("Fine"), "");
    // 40 stored under Reward plus 30 checkpoint coins. Level 5 has no row, so the old fine of 9
    // stays stored, yet both coin keys are emptied.
    EXPECT_EQ(line("Reward"), "$70");
    EXPECT_EQ(line("Balance"), "$100");
    EXPECT_EQ(store.get_int("fine"), 9);
    EXPECT_EQ(store.get_int("Reward"), 0);
    EXPECT_EQ(store.get_int("checkpoint"), 0);
}

TEST_F(CompleteTest, ThePanelShowsItsLevelsRuleListWhenItFirstStarts) {
    show_report(3, 0);
    step();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown("/UI/CompletePanel/Rules/R" + std::to_string(i)), i == 3) << i;
}

// The rows show the table's figures; the drive line shows what the drive booked, so that the
// balance before plus the drive line is the balance shown.
TEST_F(CompleteTest, TheDriveLineIsWhatTheDriveBookedInAll) {
    struct Case {
        std::vector<std::string> zones;
        bool belt;
        const char* drive;
    };
    // Belt 20, checkpoint 10, green 50, red -100 and doller -50 give these sums; the last case is
    // 20 - 100 + 10 - 50 = -120.
    const Case cases[] = {
        {{}, false, "$0"},
        {{}, true, "+$20"},
        {{"CP coin", "CP box", "green"}, true, "+$90"},
        {{"CP coin", "red"}, false, "-$90"},
        {{"red", "CP coin", "doller"}, true, "-$120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive);
        MAINMENU_LevelNo() = 0;
        drive();
        // Set after drive(), so that balance - 500 is just what this case's belt and zones booked.
        store.set_int("Dollars", 500);
        store.set_int("checkpoint", 0);
        if (c.belt) controller().SeatbeltFun();
        for (const std::string& zone : c.zones)
            enter(zone);
        step();
        int balance = dollars();
        // Three kept rules give a table reward of $90, which must stay out of the drive line: with
        // no zones and no belt it still reads $0.
        PlayerScript::Stoprule = 3;
        obj("/UI/CompletePanel").show();
        EXPECT_EQ(line("Drive"), c.drive);
        EXPECT_EQ(line("Balance"), std::string("$").append(std::to_string(balance)));
        EXPECT_EQ(drive_text(balance - 500), c.drive);
    }
}

TEST(DriveText, SignsAndTheExtremes) {
    EXPECT_EQ(drive_text(0), "$0");
    EXPECT_EQ(drive_text(230), "+$230");
    EXPECT_EQ(drive_text(-50), "-$50");
    // The lowest long long has no positive counterpart, so a plain negation to get the digits
    // would overflow.
    EXPECT_EQ(drive_text(std::numeric_limits<long long>::min()), "-$9223372036854775808");
}

// A fine is drawn in the scene's fine colour; no fine is good news and is not.
TEST_F(CompleteTest, NoFineIsNotDrawnInTheFineColour) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    // The lesson is loaded afresh for each pair, so the label starts out in the scene's red; the
    // green comes from the panel's NoFineColor.
    for (auto [rules, colour] : {std::pair{3, green}, {1, red}, {3, green}, {0, red}}) {
        SCOPED_TRACE(rules);
        show_report(0, rules);
        Label* fine = obj("/UI/CompletePanel/Fine").get<Label>();
        ASSERT_NE(fine, nullptr);
        EXPECT_EQ(fine->color, colour);
    }
}

TEST_F(CompleteTest, CheckpointCoinsOfAFailedAttemptReachTheNextReport) {
    engine.provide_scene("GamePlay", testing::lesson_scene());
    MAINMENU_LevelNo() = 0;
    drive();
    store.set_int("Dollars", 0);
    for (const char* cp : {"CP coin", "CP box", "Checkpoint 1"})
        enter(cp);
    // No indicator is on, so both turns count as mistakes. With the red light that makes three, at
    // 100 each, and the lesson is lost.
    for (const char* zone : {"red", "turn", "turn2"})
        enter(zone);
    run_for(3);
    ASSERT_TRUE(shown("/UI/FailPanel"));
    EXPECT_EQ(store.get_int("checkpoint"), 30);

    controller().RESTART();
    // The restart waits 1.5 s before it loads. Intro and engine start then follow by hand, since
    // drive() would load a scene of its own and bypass the restart.
    run_for(1.6);
    run_for(10.5);
    controller().enginestart();
    step();
    for (const char* zone : {"green", "turn"}) {
        obj("/Car1/RightIndicator").show();
        enter(zone);
    }
    enter("stop");
    run_for(3.6);
    enter("CP key");
    enter("park");
    run_for(4.1);
    judge().parking_button();
    // The last 2.1 s cover the two seconds for which the advertisement stands before the panel.
    run_for(3.6 + 2.1);
    ASSERT_TRUE(shown("/UI/CompletePanel"));
    EXPECT_EQ(line("Rule"), "3/3");
    EXPECT_EQ(line("Fine"), "NO Fine");
    EXPECT_EQ(line("Reward"), "$130"); // 90 for the rules, 30 carried over, 10 of this drive
    // 30 - 300 (first attempt) + 50 + 50 + 30 + 10 (this one)
    EXPECT_EQ(line("Balance"), "$-130");
    EXPECT_EQ(store.get_int("checkpoint"), 0);
}

} // namespace
} // namespace kerbside
