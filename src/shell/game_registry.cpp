#include "shell/game_registry.hpp"

#include "garage/garage_player.hpp"
#include "garage/store.hpp"
#include "garage/texture1.hpp"
#include "platform/runtime/components.hpp"
#include "platform/ui/ui.hpp"
#include "shell/run_wide.hpp"
#include "shell/splashscene.hpp"

namespace kerbside {

const Registry& game_registry() {
    static const Registry registry = [] {
        Registry r;
        register_runtime_components(r);
        register_ui_components(r);
        register_run_wide_values(r);
        r.add_behaviour<splashscene>("splashscene");
        r.add_behaviour<Store>("Store");
        r.add_behaviour<GaragePlayer>("GaragePlayer");
        r.add_behaviour<Texture1>("Texture1");
        return r;
    }();
    return registry;
}

} // namespace kerbside
