// Plays a parking course's recorded run (tools/scenarios/course_N.txt) against a game host: every
// line before "# the drive" as the script would, then the drive with each frame handed to
// `on_frame`, which runs it (so a bench can time it or draw it). Stops at the first "print".
#pragma once

#include "app/core/game_host.hpp"
#include "app/core/scenario.hpp"

#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace kerbside::bench {

inline std::string course_script(int course) {
    return std::string(KERBSIDE_SOURCE_DIR) + "/tools/scenarios/course_" + std::to_string(course) +
           ".txt";
}

// Returns the number of driving frames played.
inline long play_course(Scenario& sc, int course, const std::function<void()>& on_frame) {
    std::ifstream in(course_script(course));
    if (!in) throw std::runtime_error("no " + course_script(course));
    std::string line;
    bool driving = false;
    long frames = 0;
    while (std::getline(in, line)) {
        if (line.rfind("# the drive", 0) == 0) {
            driving = true;
            continue;
        }
        if (!driving) {
            sc.run_line(line);
            continue;
        }
        if (line.rfind("print", 0) == 0) break;
        if (line.rfind("wait ", 0) == 0) {
            long n = std::lround(std::stod(line.substr(5)) * 60);
            for (long i = 0; i < n; ++i, ++frames)
                on_frame();
        } else {
            sc.run_line(line);
        }
    }
    return frames;
}

} // namespace kerbside::bench
