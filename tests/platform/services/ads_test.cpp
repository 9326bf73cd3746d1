/*
 * Checks the ad service by feeding it time through update() instead of waiting on a real clock. An
 * interstitial becomes ready once the preparation time given to the constructor has passed,
 * showing it uses it up, and the next one starts preparing only after the overlay closes. Banners
 * need no preparation and keep one shown state per place. Requests are written to a call list
 * whether or not anything appears, so the tests compare that list separately from what is on
 * display.
 */
#include "platform/services/ads.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace kerbside {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(BuiltInAds, InterstitialAskedForTooEarlyShowsNothingAndPreparationGoesOn) {
    BuiltInAds ads(2.0);
    ads.show_interstitial();
    EXPECT_FALSE(ads.interstitial_showing());
    EXPECT_FALSE(ads.interstitial_ready());

    // The updates add up to 1.5 + 0.4 + 0.1 = 2.0 seconds. Had the request at 1.5 restarted
    // preparation, only 0.5 seconds would count at the end and nothing would be ready.
    ads.update(1.5);
    ads.show_interstitial();
    EXPECT_FALSE(ads.interstitial_showing()) << "still preparing";
    ads.update(0.4);
    EXPECT_FALSE(ads.interstitial_ready()) << "asking again did not restart preparation";
    ads.update(0.1);
    EXPECT_TRUE(ads.interstitial_ready());
    EXPECT_EQ(ads.interstitials_shown(), 0);
    // Requests that showed nothing are still in the list.
    EXPECT_THAT(ads.calls(), ElementsAre("ShowInterstitial", "ShowInterstitial"));
}

TEST(BuiltInAds, ReadyInterstitialIsShownOnceAndTheNextPreparesAfterClosing) {
    BuiltInAds ads(2.0);
    ads.update(2.0);
    ads.show_interstitial();
    EXPECT_TRUE(ads.interstitial_showing());
    EXPECT_FALSE(ads.interstitial_ready()) << "showing used it up";
    EXPECT_EQ(ads.interstitials_shown(), 1);

    ads.show_interstitial();
    // Five seconds is well over the preparation time of 2, so an interstitial preparing behind the
    // overlay would be ready by now.
    ads.update(5.0);
    EXPECT_EQ(ads.interstitials_shown(), 1) << "nothing more while the overlay is up";
    EXPECT_FALSE(ads.interstitial_ready()) << "the next one waits for the overlay to close";

    ads.close_interstitial();
    EXPECT_FALSE(ads.interstitial_showing());
    // Preparation counts from the close: after 1 second the request is turned down, and after 2 it
    // succeeds and raises the count to 2.
    ads.update(1.0);
    ads.show_interstitial();
    EXPECT_EQ(ads.interstitials_shown(), 1);
    ads.update(1.0);
    ads.show_interstitial();
    EXPECT_TRUE(ads.interstitial_showing());
    EXPECT_EQ(ads.interstitials_shown(), 2);
}

TEST(BuiltInAds, BadTimesDoNotAdvancePreparation) {
    BuiltInAds ads(1.0);
    // Each value would spoil a plain running sum: -5 would delay readiness by 5 seconds, while NaN
    // or minus infinity would keep the sum from ever reaching the limit. With all three ignored,
    // 0.99 + 0.01 completes the 1 second.
    for (const double dt : {-5.0, std::nan(""), -std::numeric_limits<double>::infinity()})
        ads.update(dt);
    ads.update(0.99);
    EXPECT_FALSE(ads.interstitial_ready());
    ads.update(0.01);
    EXPECT_TRUE(ads.interstitial_ready());
}

TEST(BuiltInAds, NoAdsTakesAndRecordsEveryCallButShowsNothing) {
    BuiltInAds ads(0.5);
    ads.set_display_enabled(false);
    // This is longer than the 0.5 seconds of preparation, so nothing but the disabled display can
    // keep the interstitial from showing.
    ads.update(1.0);
    ads.show_interstitial();
    ads.show_top_banner();
    ads.show_bottom_left_rect_banner();
    EXPECT_FALSE(ads.interstitial_showing());
    EXPECT_EQ(ads.interstitials_shown(), 0);
    EXPECT_FALSE(ads.banner_shown(BannerPlace::Top));
    EXPECT_FALSE(ads.banner_shown(BannerPlace::BottomLeft));
    EXPECT_THAT(ads.calls(),
                ElementsAre("ShowInterstitial", "ShowTopBanner", "ShowBottomLeftRectBanner"));
}

TEST(BuiltInAds, TurningDisplayOffClosesAnOpenInterstitial) {
    // With no preparation time the interstitial is ready at once, without any update.
    BuiltInAds ads(0.0);
    ads.show_interstitial();
    ASSERT_TRUE(ads.interstitial_showing());
    ads.set_display_enabled(false);
    EXPECT_FALSE(ads.interstitial_showing());
}

TEST(BuiltInAds, RecordsEveryCallInOrderAndKeepsAStatePerBannerPlace) {
    BuiltInAds ads;
    ads.show_top_banner();
    ads.show_top_left_banner();
    ads.show_top_right_banner();
    ads.show_bottom_left_rect_banner();
    EXPECT_TRUE(ads.banner_shown(BannerPlace::Top));
    EXPECT_TRUE(ads.banner_shown(BannerPlace::TopLeft));
    EXPECT_TRUE(ads.banner_shown(BannerPlace::TopRight));
    EXPECT_TRUE(ads.banner_shown(BannerPlace::BottomLeft));

    // The cursor is a position in the call list, here 4, so the later read returns just the calls
    // made from this point on.
    std::size_t cursor = ads.calls().size();
    ads.hide_top_left_banner();
    EXPECT_FALSE(ads.banner_shown(BannerPlace::TopLeft));
    EXPECT_TRUE(ads.banner_shown(BannerPlace::Top)) << "places are independent";
    ads.hide_top_banner();
    ads.hide_top_right_banner();
    ads.hide_bottom_left_banner();
    ads.show_interstitial();
    for (const auto place :
         {BannerPlace::Top, BannerPlace::TopLeft, BannerPlace::TopRight, BannerPlace::BottomLeft}) {
        EXPECT_FALSE(ads.banner_shown(place));
    }
    // A value that is none of the four places must read as not shown.
    EXPECT_FALSE(ads.banner_shown(static_cast<BannerPlace>(17)));

    EXPECT_THAT(ads.calls(),
                ElementsAre("ShowTopBanner", "ShowTopLeftBanner", "ShowTopRightBanner",
                            "ShowBottomLeftRectBanner", "HideTopLeftBanner", "HideTopBanner",
                            "HideTopRightBanner", "HideBottomLeftBanner", "ShowInterstitial"));
    EXPECT_THAT(ads.take_calls_since(cursor),
                ElementsAre("HideTopLeftBanner", "HideTopBanner", "HideTopRightBanner",
                            "HideBottomLeftBanner", "ShowInterstitial"));
    // The read before this moved the cursor to the end of the list, so reading again yields
    // nothing.
    EXPECT_THAT(ads.take_calls_since(cursor), IsEmpty());
}

} // namespace
} // namespace kerbside
