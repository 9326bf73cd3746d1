// Checkpoints and pickups: ten coins and ten on the tally each, the pickup banners for half a
// second, plain checkpoints without a banner.
#include "lesson_fixture.hpp"

namespace kerbside {
namespace {

class PickupsTest : public testing::LessonFixture {};

TEST_F(PickupsTest, EachPickupPaysTenAndShowsItsBannerForHalfASecond) {
    struct Kind {
        const char* zone;
        const char* banner;
        const char* said; // the reason in the log (these zones lie in no level: no place)
    };
    const Kind kinds[] = {
        {"CP coin", "/UI/Earning", "Coin"},
        {"CP heart", "/UI/EarningHeart", "Heart"},
        {"CP box", "/UI/EarningBox", "Box"},
        {"CP candy", "/UI/EarningCandy", "Candy"},
        {"CP diamond", "/UI/EarningDiamond", "Diamond"},
        {"CP key", "/UI/EarningKey", "Key"},
    };
    drive();
    store.set_int("Dollars", 0);
    store.set_int("checkpoint", 0);
    int n = 0;
    for (auto [zone, banner, said] : kinds) {
        SCOPED_TRACE(zone);
        std::size_t sounds = audio.events().size();
        log.clear();
        enter(zone);
        ++n;
        EXPECT_EQ(dollars(), 10 * n);
        EXPECT_EQ(store.get_int("checkpoint"), 10 * n);
        EXPECT_GT(audio.events().size(), sounds);
        ASSERT_GE(log.lines().size(), 2u);
        EXPECT_EQ(log.lines()[log.lines().size() - 2], zone);
        EXPECT_EQ(log.lines().back(), std::string("reward +10: ") + said);
        EXPECT_TRUE(shown(banner));
        EXPECT_EQ(text(std::string(banner) + "/Amount"), "+10");
        run_for(0.45);
        EXPECT_TRUE(shown(banner));
        run_for(0.1);
        EXPECT_FALSE(shown(banner));
        EXPECT_EQ(scene().find(std::string("/Zones/") + zone), nullptr);
    }
    // A heart pickup gives no heart back.
    EXPECT_EQ(PlayerScript::notstop, 0);
}

TEST_F(PickupsTest, APlainCheckpointPaysWithoutABannerAndTheTallyKeepsGrowing) {
    store.set_int("checkpoint", 30);
    drive();
    enter("Checkpoint 1");
    EXPECT_EQ(store.get_int("checkpoint"), 40);
    for (const char* banner : {"/UI/Earning", "/UI/EarningHeart", "/UI/EarningKey"})
        EXPECT_FALSE(shown(banner)) << banner;
}

TEST_F(PickupsTest, TheFirstCoinsSequenceEndsABannerRestartedByASecondCoin) {
    drive();
    enter("CP coin");
    run_for(0.3);
    enter("CP coin2"); // not a pickup name: a plain checkpoint
    obj("/UI/Earning").hide();
    obj("/UI/Earning").show();
    run_for(0.25);
    EXPECT_FALSE(shown("/UI/Earning"));
}

TEST_F(PickupsTest, ACoinPickupAlsoEndsARuleRewardShowingOnTheSameBanner) {
    drive();
    enter("CP coin");
    run_for(0.2);
    enter("green");
    EXPECT_EQ(text("/UI/Earning/Amount"), "+50");
    run_for(0.35);
    EXPECT_FALSE(shown("/UI/Earning"));
}

} // namespace
} // namespace kerbside
