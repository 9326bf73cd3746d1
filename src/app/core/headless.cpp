/*
 * Picks one way to run: a replay, the autopilot, a script, or a plain count of fixed steps. The
 * first two are handed on whole and return their own status. The others drive one GameHost and
 * finish its recording before returning.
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
        int status = 0;
        if (!options.script.empty()) {
            status = play_script_file(host, options.script, out, err);
        } else {
            double seconds = options.seconds < 0 ? 5.0 : options.seconds;
            // Without --seconds and at 60 frames per second, 5.0 * 60 gives 300 steps. Rounding
            // keeps a product just under a whole number from losing a frame.
            long frames = std::lround(seconds * options.fps);
            double step = 1.0 / options.fps;
            for (long i = 0; i < frames && !host.engine().quit_requested(); ++i)
                host.frame(step);
        }
        // A recording asked for and not written is a failed run, whatever was played.
        if (std::string why; !host.finish_recording(why)) {
            err << "kerbside: " << why << '\n';
            if (status == 0) status = 1;
        }
        return status;
    } catch (const LoadError& e) {
        err << "kerbside: " << e.what() << '\n';
        return 2;
    }
}

} // namespace kerbside
