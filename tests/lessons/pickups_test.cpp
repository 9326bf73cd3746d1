// Checkpoints and pickups: ten coins and ten on the tally each, the pickup banners for half a
// second, plain checkpoints without a banner.
#include "lesson_fixture.hpp"

namespace kerbside {
namespace {

class PickupsTest : public testing::LessonFixture {};

TEST_F(PickupsTest, EachPickupPaysTenAndShowsItsBannerForHalfASecond) {
    const std::pair<const char*, const char*> kinds[] = {
        {"CP coin", "/UI/Earning"},           {"CP heart", "/UI/EarningHeart"},
        {"CP box", "/UI/EarningBox"},         {"CP candy", "/UI/EarningCandy"},
        {"CP diamond", "/UI/EarningDiamond"}, {"CP key", "/UI/EarningKey"},
    };
    drive();
    store.set_int("Dollars", 0);
    store.set_int("checkpoint", 0);
    int n = 0;
    for (auto [zone, banner] : kinds) {
        SCOPED_TRACE(zone);
        std::size_t sounds = audio.events().size();
        log.clear();
        enter(zone);
        ++n;
        EXPECT_EQ(dollars(), 10 * n);
        EXPECT_EQ(store.get_int("checkpoint"), 10 * n);
        EXPECT_GT(audio.events().size(), sounds);
        EXPECT_EQ(log.lines().back(), zone);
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
