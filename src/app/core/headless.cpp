/*
 * Picks one way to run without a window: a replay first, then autoplay, then a script, else a
 * plain run of fixed steps. The last two share a GameHost built here, and their recording is
 * finished before the status is returned.
 */
#include "app/core/headless.hpp"

#include "app/core/autoplay.hpp"
#include "app/core/game_host.hpp"
#include "app/core/recording.hpp"
#include "app/core/scenario.hpp"

#include <cmath>

namespace kerbside {

int run_headless(const Options& options, std::ostream& out, std::ostream& err) {
    if (!options.replay.empty()) return run_replay(options, out, err);
    if (!options.autoplay.empty()) return run_autoplay(options, out, err);
    try {
        GameHost host(options, out);
        host.start();
        if (!options.script.empty()) {
            int status = play_script_file(host, options.script, out, err);
            host.finish_recording();
            return status;
        }
        double seconds = options.seconds < 0 ? 5.0 : options.seconds;
        // A frame count, not summed time, ends the run: 2.5 seconds at 30 fps gives 75 steps.
        long frames = std::lround(seconds * options.fps);
        double step = 1.0 / options.fps;
        for (long i = 0; i < frames && !host.engine().quit_requested(); ++i)
            host.frame(step);
        host.finish_recording();
        return 0;
    } catch (const LoadError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    }
}

} // namespace kerbside
