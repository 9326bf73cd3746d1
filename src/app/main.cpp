// SPDX-License-Identifier: GPL-3.0-or-later
// kerbside: the game in a window, or headless with --headless.
#include "app/core/headless.hpp"
#include "app/core/options.hpp"

#include <iostream>

#ifdef KERBSIDE_HAVE_WINDOW
#include "render/level_map.hpp"
#include "render/window_app.hpp"
#endif

// Settles the request in a fixed order, and the first match decides: a parse error, help, version,
// level map, then the game. With both --help and --version only the help is printed. Command-line
// errors go to the error stream with exit code 2.
int main(int argc, char** argv) {
    using namespace kerbside;
    ParseResult parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::cerr << "kerbside: " << parsed.error << '\n';
        return 2;
    }
    const Options& o = parsed.options;
    if (o.help) {
        std::cout << help_text();
        return 0;
    }
    if (o.version) {
        std::cout << "kerbside " << KERBSIDE_VERSION << "\n"
                  << "Copyright (C) 2026 The Kerbside developers\n"
                     "License GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>.\n"
                     "This is free software: you are free to change and redistribute it.\n"
                     "There is NO WARRANTY, to the extent permitted by law.\n";
        return 0;
    }
    // Comes before the headless test, so a level map is drawn even when --headless is given too.
    if (!o.level_map.empty()) {
#ifdef KERBSIDE_HAVE_WINDOW
        return run_level_map(o, std::cout, std::cerr);
#else
        std::cerr << "kerbside: --level-map needs the renderer, which this build leaves out\n";
        return 2;
#endif
    }
#ifdef KERBSIDE_HAVE_WINDOW
    if (!o.headless) return run_window(o, std::cout, std::cerr);
#endif
    // Reached with --headless, and in a build without the window code, where it is the only way to
    // play.
    return run_headless(o, std::cout, std::cerr);
}
