// Fuzz target: recordings, read and checked as --replay reads them, then played against the
// whole game (headless, the game's own assets) when they are short. A recording either plays or
// is refused with a message: no field of any type, no step count and no line can throw past the
// reader or keep the replay running past its steps.
#include "fuzz_support.hpp"

#include "app/core/game_host.hpp"
#include "app/core/recording.hpp"
#include "platform/runtime/file_io.hpp"
#include "shell/game_registry.hpp"

#include <sstream>

namespace {

using namespace kerbside;

// Ten seconds of game time at 60 steps a second: past the splash and into the menu.
constexpr long kMostPlayedSteps = 600;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto dir = fuzz::scratch_dir();
    const auto data_dir = dir / "data";
    fuzz::empty_dir(data_dir);
    const auto file = dir / "input.rec";
    std::string why;
    if (!write_whole_file(file, fuzz::as_text(data, size), why)) std::abort();

    Options options;
    options.headless = true;
    options.no_sound = true;
    options.data_dir = data_dir;
    options.assets = KERBSIDE_FUZZ_ASSETS;
    options.replay = file;
    std::ostringstream out, err;
    std::optional<Replay> replay = load_replay(options, err);
    if (!replay || replay->steps > kMostPlayedSteps) {
        fuzz::tell(err.str().c_str());
        return 0;
    }
    game_registry().reset_run_wide();
    try {
        GameHost host(replay->options, out);
        host.start();
        play_replay(host, *replay, out, err);
    } catch (const LoadError& e) {
        fuzz::tell(e.what());
    }
    fuzz::tell(err.str().c_str());
    fuzz::tell(out.str().c_str());
    return 0;
}
