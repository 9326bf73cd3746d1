// The drive journal keeps the car's position four times a second of game time and every amount
// booked with where and when it was booked; following a new car starts over.
#include "shell/drive_journal.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

class DriveJournalTest : public testing::EngineFixture {
protected:
    DriveJournalTest() {
        load(R"({"objects": [{"name": "Car", "position": [0, 0, 0]}, {"name": "Other"}]})");
        step();
    }
    // The car moves 1 m north each frame.
    void drive(int frames) {
        for (int i = 0; i < frames; ++i) {
            obj("/Car").local().position.z += 1;
            step();
        }
    }
};

TEST_F(DriveJournalTest, KeepsThePathOnAQuarterSecondGridAndTheEventsWhereTheyHappened) {
    DriveJournal& journal = start_journal(scene(), obj("/Car"));
    EXPECT_EQ(journal_of(scene()), &journal);
    drive(60); // one second at 60 frames a second
    // The start, then one sample each quarter second: at frames 15, 30, 45 and 60.
    ASSERT_EQ(journal.path().size(), 5u);
    for (std::size_t i = 0; i < journal.path().size(); ++i)
        EXPECT_NEAR(journal.path()[i].z, 15.0f * static_cast<float>(i), 1.01f) << i;
    journal.note(-100, true, "Red light \u2014 Quay St lights");
    drive(30);
    journal.note(50, false, "Green light");
    ASSERT_EQ(journal.events().size(), 2u);
    EXPECT_NEAR(journal.events()[0].time, 1.0, 1e-6);
    EXPECT_EQ(journal.events()[0].at.z, 60);
    EXPECT_EQ(journal.events()[0].coins, -100);
    EXPECT_TRUE(journal.events()[0].heart_lost);
    EXPECT_EQ(journal.events()[0].why, "Red light \u2014 Quay St lights");
    EXPECT_NEAR(journal.events()[1].time, 1.5, 1e-6);
    EXPECT_EQ(journal.events()[1].at.z, 90);

    // A long frame takes one sample and keeps the grid.
    step(1, 0.6);
    EXPECT_EQ(journal.path().size(), 8u);
    step(1, 0.2);
    EXPECT_EQ(journal.path().size(), 9u);

    // A restart of the drive forgets the old one.
    start_journal(scene(), obj("/Other"));
    EXPECT_EQ(journal.path().size(), 1u);
    EXPECT_TRUE(journal.events().empty());
}

TEST_F(DriveJournalTest, ACarGoneKeepsWhatWasKeptAndEventsSitAtItsLastPlace) {
    DriveJournal& journal = start_journal(scene(), obj("/Car"));
    drive(15);
    scene().destroy(obj("/Car"));
    step(60);
    EXPECT_EQ(journal.path().size(), 2u);
    journal.note(10, false, "Coin");
    ASSERT_EQ(journal.events().size(), 1u);
    EXPECT_EQ(journal.events()[0].at.z, journal.path().back().z);
}

TEST_F(DriveJournalTest, ASceneWithoutADriveHasNoJournal) {
    EXPECT_EQ(journal_of(scene()), nullptr);
}

} // namespace
} // namespace kerbside
