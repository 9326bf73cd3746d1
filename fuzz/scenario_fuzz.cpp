// Fuzz target: scenario scripts, read and played against the whole game on a fresh installation
// (headless, the game's own assets). Every line either plays or stops the script with a
// ScenarioError naming it; no script plays longer than a few seconds of game time here.
#include "fuzz_support.hpp"

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"
#include "shell/game_registry.hpp"

#include <sstream>

namespace {

using namespace kerbside;

// Enough for the splash to give way to the menu, and for a course to start and be driven a little.
constexpr double kGameSeconds = 10;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz::as_text(data, size);
    // Reading alone must never fail other than with a message.
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        try {
            read_script_line(line);
        } catch (const ScenarioError&) {
        }
    }

    const auto data_dir = fuzz::scratch_dir() / "data";
    fuzz::empty_dir(data_dir);
    Options options;
    options.headless = true;
    options.no_sound = true;
    options.data_dir = data_dir;
    options.assets = KERBSIDE_FUZZ_ASSETS;
    game_registry().reset_run_wide();
    std::ostringstream out;
    try {
        GameHost host(options, out);
        host.start();
        Scenario scenario(host, out);
        scenario.set_time_budget(kGameSeconds);
        std::istringstream script(text);
        scenario.run(script, "fuzz");
    } catch (const ScenarioError& e) {
        fuzz::tell(e.what());
    } catch (const LoadError& e) {
        fuzz::tell(e.what());
    }
    fuzz::tell(out.str().c_str());
    return 0;
}
