/*
 * Keeps the state of the built-in adverts: one interstitial that cycles through preparing, ready
 * and showing, and a wanted flag for the banner places. The show and hide calls are logged first
 * and then change state, so the log holds requests that had no visible effect too. update() must
 * be called regularly to move preparation along, and closing the interstitial starts the next
 * round. Disabling display hides banners without forgetting which were wanted.
 */
#include "platform/services/ads.hpp"

#include <cmath>
#include <limits>

namespace kerbside {

namespace {

// Non-finite or negative times would stall or rewind preparation; treat them as no time.
double usable_seconds(double seconds) {
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

} // namespace

BuiltInAds::BuiltInAds(double prepare_seconds) : prepare_seconds_(usable_seconds(prepare_seconds)) {
    start_preparing();
}

void BuiltInAds::show_interstitial() {
    record("ShowInterstitial");
    // Not ready: one is already on its way (preparation never stops until it is shown), so
    // there is nothing more to start.
    if (interstitial_ != Interstitial::Ready || !display_enabled_) return;
    interstitial_ = Interstitial::Showing;
    // Stops at the largest int, since signed overflow is undefined.
    if (interstitials_shown_ < std::numeric_limits<int>::max()) ++interstitials_shown_;
}

void BuiltInAds::show_top_banner() {
    record("ShowTopBanner");
    set_banner(BannerPlace::Top, true);
}

void BuiltInAds::show_top_left_banner() {
    record("ShowTopLeftBanner");
    set_banner(BannerPlace::TopLeft, true);
}

void BuiltInAds::show_top_right_banner() {
    record("ShowTopRightBanner");
    set_banner(BannerPlace::TopRight, true);
}

void BuiltInAds::show_bottom_left_rect_banner() {
    record("ShowBottomLeftRectBanner");
    set_banner(BannerPlace::BottomLeft, true);
}

void BuiltInAds::hide_top_banner() {
    record("HideTopBanner");
    set_banner(BannerPlace::Top, false);
}

void BuiltInAds::hide_top_left_banner() {
    record("HideTopLeftBanner");
    set_banner(BannerPlace::TopLeft, false);
}

void BuiltInAds::hide_top_right_banner() {
    record("HideTopRightBanner");
    set_banner(BannerPlace::TopRight, false);
}

void BuiltInAds::hide_bottom_left_banner() {
    record("HideBottomLeftBanner");
    set_banner(BannerPlace::BottomLeft, false);
}

void BuiltInAds::update(double unscaled_dt) {
    if (interstitial_ != Interstitial::Preparing) return;
    // With a preparation time of 2 seconds and steps of 0.5, the fourth update makes it ready. A
    // step that is not usable adds nothing.
    prepared_for_ += usable_seconds(unscaled_dt);
    if (prepared_for_ >= prepare_seconds_) interstitial_ = Interstitial::Ready;
}

bool BuiltInAds::banner_shown(BannerPlace place) const {
    const auto index = static_cast<std::size_t>(place);
    // The wanted flags outlast a period of disabled display, so banners reappear once it is
    // enabled again.
    return display_enabled_ && index < banner_wanted_.size() && banner_wanted_[index];
}

bool BuiltInAds::interstitial_ready() const {
    return interstitial_ == Interstitial::Ready;
}

bool BuiltInAds::interstitial_showing() const {
    return interstitial_ == Interstitial::Showing;
}

void BuiltInAds::close_interstitial() {
    // Does nothing unless one is showing, so a stray call cannot restart preparation already under
    // way.
    if (interstitial_ == Interstitial::Showing) start_preparing();
}

void BuiltInAds::set_display_enabled(bool enabled) {
    display_enabled_ = enabled;
    // An interstitial on screen is closed, and enabling display later does not bring it back.
    if (!enabled) close_interstitial();
}

// The caller holds the cursor, so the position in the log is not kept here.
std::vector<std::string> BuiltInAds::take_calls_since(std::size_t& cursor) const {
    return calls_.take_since(cursor);
}

void BuiltInAds::record(const char* name) {
    calls_.push(name);
}

void BuiltInAds::set_banner(BannerPlace place, bool wanted) {
    const auto index = static_cast<std::size_t>(place);
    if (index < banner_wanted_.size()) banner_wanted_[index] = wanted;
}

// Time from the previous round is cleared, otherwise the next would be ready too early. A
// preparation time of 0 skips the wait and is ready at once.
void BuiltInAds::start_preparing() {
    prepared_for_ = 0.0;
    interstitial_ = prepare_seconds_ > 0.0 ? Interstitial::Preparing : Interstitial::Ready;
}

} // namespace kerbside
