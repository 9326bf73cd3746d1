// The banner a level shows at the top of the screen: no reading or button of the driving HUD lies
// under it, in either mode, at any common window shape.
#include "platform/services/ad_layout.hpp"
#include "support/engine_fixture.hpp"

#include <string>

namespace kerbside {
namespace {

class HudBannerTest : public testing::EngineFixture {};

TEST_F(HudBannerTest, NothingOfTheHudLiesUnderTheTopBanner) {
    const struct {
        const char* name;
        int width, height;
    } shapes[] = {{"4x3", 1024, 768}, {"16x9", 1280, 720}, {"19x9", 1560, 720}};
    for (const char* level : {"GamePlay", "2ndMode"})
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(level) + " at " + shape.name);
            engine.set_canvas(canvas_for_window(shape.width, shape.height));
            load_asset_scene(level);
            step(2);
            ASSERT_TRUE(ads.banner_shown(BannerPlace::Top)) << "a level shows the top banner";
            const Vec2 canvas = engine.canvas();
            const Rect banner = banner_rect(BannerPlace::Top, canvas);
            int checked = 0;
            for (Object* o : scene().objects_in_order()) {
                if (!o->shown() || !o->get<UiRect>() || o->path().rfind("/UI/HUD/", 0) != 0)
                    continue;
                if (!o->get<Label>() && !o->get<Button>() && !o->get<Image>()) continue;
                ++checked;
                Rect r = ui_rect_of(*o, canvas);
                bool under = r.x < banner.x + banner.w && banner.x < r.x + r.w &&
                             r.y < banner.y + banner.h && banner.y < r.y + r.h;
                EXPECT_FALSE(under) << o->path() << " lies under the top banner";
            }
            EXPECT_GT(checked, 10);
        }
}

} // namespace
} // namespace kerbside
