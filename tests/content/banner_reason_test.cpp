// A banner's reason line comes and goes with its amount: it fades with the banner instead of
// staying on screen alone after the amount has gone.
#include "lessons/scene_refs.hpp"
#include "support/engine_fixture.hpp"

namespace kerbside {
namespace {

// Each banner is started with an amount and a reason, then sampled at two moments to check that
// both texts have equal opacity while visible and reach zero together. The scene is loaded once,
// and the banners take turns in it.
class BannerReasonTest : public testing::EngineFixture {
protected:
    BannerReasonTest() { load_asset_scene("GamePlay"); }
    float alpha(const std::string& path) { return obj(path).get<Label>()->color.a; }
};

TEST_F(BannerReasonTest, TheReasonFadesWithTheAmountOnEveryBanner) {
    struct Case {
        const char* banner;
        std::size_t amount_child;
    };
    // The number is the child index handed to restart_banner for the amount; Deduction has it at
    // 6, the rest at 5.
    const Case cases[] = {{"Earning", 5},    {"Deduction", 6},    {"Earningheart", 5},
                          {"Earningbox", 5}, {"Earningcandy", 5}, {"Earningdiamond", 5},
                          {"Earningkey", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        const std::string path = std::string("/UI/Banners/") + c.banner;
        Object* banner = &obj(path);
        lessons::restart_banner(banner, c.amount_child, "+10");
        lessons::explain_banner(banner, "Coin \u2014 near School zone");
        run_for(0.5);
        ASSERT_TRUE(obj(path + "/Why").shown());
        EXPECT_EQ(obj(path + "/Why/Text").get<Label>()->text, "Coin \u2014 near School zone");
        EXPECT_FLOAT_EQ(alpha(path + "/Why/Text"), alpha(path + "/Amount"));
        EXPECT_GT(alpha(path + "/Why/Text"), 0.9f);
        // This makes two seconds since the restart, by when the fade must have ended.
        run_for(1.5);
        EXPECT_FLOAT_EQ(alpha(path + "/Amount"), 0);
        EXPECT_FLOAT_EQ(alpha(path + "/Why/Text"), 0);
        EXPECT_FLOAT_EQ(obj(path + "/Why").get<Panel>()->color.a, 0);
        banner->hide();
    }
}

} // namespace
} // namespace kerbside
