#include "shell/game_registry.hpp"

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
        return r;
    }();
    return registry;
}

} // namespace kerbside
