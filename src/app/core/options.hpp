// The command line of kerbside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kerbside {

struct Options {
    bool headless = false;
    double seconds = -1; // headless: how long to run; <0: the default
    int fps = 60;        // headless: frames per second of the fixed step
    std::uint64_t seed = 1;
    std::filesystem::path data_dir; // empty: the player's data folder
    std::filesystem::path assets;   // empty: next to the executable
    bool log = false;
    std::string script; // file, or "-" for standard input
    // The window.
    int width = 1280, height = 720;
    bool fullscreen = false;
    // "low", "high", "auto" (high while the frame rate allows it); empty: the choice saved on
    // the settings panel.
    std::string quality;
    std::string camera; // "chase", "cockpit", "top"; empty: the choice saved in the game
    bool no_sound = false;
    bool no_ads = false;
    std::filesystem::path screenshot;
    int frames = 0;
    // --level-map SCENE LEVEL OUT.png: draw a level from above and exit.
    std::vector<std::string> level_map;
    // --autoplay all | lesson N | course N: the autopilot plays those levels (headless).
    std::vector<std::string> autoplay;
    std::string breach;           // --break RULE: the one rule the autopilot breaks
    std::filesystem::path events; // --events FILE: fines and rewards as JSON lines
    std::filesystem::path record; // --record FILE: every input of the run
    std::filesystem::path replay; // --replay FILE: play a recording back
    bool help = false;
    bool version = false;
};

struct ParseResult {
    Options options;
    std::string error; // non-empty: a bad command line (exit status 2)
};

ParseResult parse_options(const std::vector<std::string>& args);
std::string help_text();

// Where the game's assets are: --assets, else beside the executable (the build tree), else the
// installed share/kerbside/assets.
std::filesystem::path find_assets(const Options& options, std::string& error);

} // namespace kerbside
