// Where the built-in cross-promotion sits on the UI canvas (reference pixels): the four banner
// places and the interstitial's close button. Drawing and touch handling both read this.
#pragma once

#include "platform/runtime/math.hpp"
#include "platform/services/ads.hpp"

namespace kerbside {

inline Rect banner_rect(BannerPlace place, Vec2 canvas) {
    switch (place) {
    case BannerPlace::Top:
        return {canvas.x * 0.5f - 320, 0, 640, 72};
    case BannerPlace::TopLeft:
        return {0, 0, 400, 64};
    case BannerPlace::TopRight:
        return {canvas.x - 400, 0, 400, 64};
    case BannerPlace::BottomLeft:
        return {0, canvas.y - 250, 300, 250};
    }
    return {};
}

inline Rect interstitial_close_rect(Vec2 canvas) {
    return {canvas.x - 110, 24, 80, 80};
}

inline constexpr BannerPlace all_banner_places[] = {BannerPlace::Top, BannerPlace::TopLeft,
                                                    BannerPlace::TopRight, BannerPlace::BottomLeft};

} // namespace kerbside
