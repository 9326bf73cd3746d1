// Fuzz target: recordings, read and checked as --replay reads them, then played against the
// whole game (headless, the game's own assets) when they are short. A recording either plays or
// is refused with a message: no field of any type, no step count and no line can throw past the
// reader or keep the replay running past its steps.
#include "fuzz_support.hpp"

#include "app/core/game_host.hpp"
#include "app/core/recording.hpp"
#include "platform/runtime/file_io.hpp"
#include "shell/game_registry.hpp"

#include <cstdio>
#include <sstream>

namespace {

using namespace kerbside;

// Ten seconds of game time at 60 steps a second: past the splash and into the menu.
constexpr long kMostPlayedSteps = 600;

// The input with its end line's check made right (when it has one where the recorder puts it),
// so that mutations reach the checks of the fields instead of stopping at the checksum. The
// untouched input is tried too.
std::string with_check_made_right(std::string text) {
    const std::string key = ",\"check\":\"";
    const std::size_t body = text.rfind("\n{\"end\":", text.size() > 1 ? text.size() - 2 : 0);
    const std::size_t start = body == std::string::npos ? 0 : body + 1;
    const std::size_t at = text.find(key, start);
    if (at == std::string::npos || at + key.size() + 8 > text.size()) return text;
    const std::size_t digits = at + key.size();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", fnv1a(std::string_view(text).substr(0, digits)));
    text.replace(digits, 8, hex);
    return text;
}

void try_recording(const std::string& text) {
    const auto dir = fuzz::scratch_dir();
    const auto data_dir = dir / "data";
    fuzz::empty_dir(data_dir);
    const auto file = dir / "input.rec";
    std::string why;
    if (!write_whole_file(file, text, why)) std::abort();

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
        return;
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::as_text(data, size);
    try_recording(text);
    if (std::string fixed = with_check_made_right(text); fixed != text) try_recording(fixed);
    return 0;
}
