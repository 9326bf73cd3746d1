/*
 * Requests the interstitial first, then the three banners, whenever its object is enabled.
 */
#include "lessons/gameplayads.hpp"

#include "platform/services/ads.hpp"

namespace kerbside {

void Gameplayads::on_enable() {
    ads().show_interstitial();
    ads().show_top_right_banner();
    ads().show_top_left_banner();
    ads().show_bottom_left_rect_banner();
}

} // namespace kerbside
