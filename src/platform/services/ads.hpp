#pragma once

#include "platform/services/line_history.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace kerbside {

enum class BannerPlace { Top, TopLeft, TopRight, BottomLeft };

// The nine ads operations the game calls. Game code talks only to this interface.
class AdsService {
public:
    virtual ~AdsService() = default;
    virtual void show_interstitial() = 0;
    virtual void show_top_banner() = 0;
    virtual void show_top_left_banner() = 0;
    virtual void show_top_right_banner() = 0;
    virtual void show_bottom_left_rect_banner() = 0;
    virtual void hide_top_banner() = 0;
    virtual void hide_top_left_banner() = 0;
    virtual void hide_top_right_banner() = 0;
    virtual void
    hide_bottom_left_banner() = 0; // hides the banner show_bottom_left_rect_banner shows
};

// The game's own cross-promotion: banners in fixed screen places and a full-screen
// interstitial. An interstitial is shown only once one has been prepared; asking early shows
// nothing. One is being prepared from construction on, preparation takes prepare_seconds of
// real (unscaled) time, showing uses it up, and the next starts preparing when the overlay is
// closed.
//
// Every call is recorded by name, in order ("ShowInterstitial", "ShowTopBanner",
// "ShowTopLeftBanner", "ShowTopRightBanner", "ShowBottomLeftRectBanner", "HideTopBanner",
// "HideTopLeftBanner", "HideTopRightBanner", "HideBottomLeftBanner"), also when display is
// off (--no-ads). The record keeps at least the newest LineHistory::default_capacity calls;
// take_calls_since cursors count every call ever made.
class BuiltInAds final : public AdsService {
public:
    explicit BuiltInAds(double prepare_seconds = 2.0);

    void show_interstitial() override;
    void show_top_banner() override;
    void show_top_left_banner() override;
    void show_top_right_banner() override;
    void show_bottom_left_rect_banner() override;
    void hide_top_banner() override;
    void hide_top_left_banner() override;
    void hide_top_right_banner() override;
    void hide_bottom_left_banner() override;

    void update(double unscaled_dt); // preparation progresses in real (unscaled) time

    bool banner_shown(BannerPlace place) const;
    bool interstitial_ready() const;
    bool interstitial_showing() const;
    int interstitials_shown() const { return interstitials_shown_; }
    void close_interstitial(); // the overlay's close button

    // --no-ads: every call is still taken and recorded, nothing is shown. Turning display off
    // closes an interstitial that is up; banners asked for meanwhile appear if it is turned on.
    void set_display_enabled(bool enabled);
    bool display_enabled() const { return display_enabled_; }

    const std::vector<std::string>& calls() const { return calls_.lines(); }
    std::vector<std::string> take_calls_since(std::size_t& cursor) const;

private:
    enum class Interstitial { Preparing, Ready, Showing };

    void record(const char* name);
    void set_banner(BannerPlace place, bool wanted);
    void start_preparing();

    double prepare_seconds_;
    double prepared_for_ = 0.0;
    Interstitial interstitial_ = Interstitial::Preparing;
    int interstitials_shown_ = 0;
    bool display_enabled_ = true;
    std::array<bool, 4> banner_wanted_{};
    LineHistory calls_;
};

} // namespace kerbside
