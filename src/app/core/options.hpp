// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of kerbside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside {

struct Options {
    bool headless = false;
    double seconds = -1; // headless: how long to run; <0: the default
    int fps = 60;        // headless: frames per second of the fixed step
    std::uint64_t seed = 1;
    std::filesystem::path data_dir; // empty: the player's data folder
    std::filesystem::path assets;   // empty: found by find_assets
    bool log = false;
    std::string script; // file, or "-" for standard input
    // The window.
    int width = 1280, height = 720;
    bool size_given = false; // --windowed: this size, not the one the window last had
    bool fullscreen = false;
    // "low", "high", "auto" (high while the frame rate allows it); empty: the choice saved on
    // the settings panel.
    std::string quality;
    std::string traffic; // "off", "light", "normal"; empty: the choice saved on the settings panel
    std::string camera;  // "chase", "cockpit", "top"; empty: the choice saved in the game
    bool no_sound = false;
    bool no_ads = false;
    bool ads = false; // --ads: the house ads shown in a window whatever the settings say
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

// Accepts the GNU forms: "--fps 30" and "--fps=30", "-h" and "-v", "--" ending the options.
ParseResult parse_options(const std::vector<std::string>& args);

// One flag of the command line; --help and the manual page are both written from these rows,
// so that they list the same flags with the same words.
struct OptionRow {
    std::string_view name;  // "--fps"
    char short_name = 0;    // 'h' for -h; 0 for none
    std::string_view value; // what follows it in the synopsis ("N"); empty for a flag
    std::string_view help;  // one paragraph
};
std::vector<OptionRow> option_rows();

struct ExitStatus {
    int status;
    std::string_view meaning;
};
const std::vector<ExitStatus>& exit_statuses();

std::string help_text();
// The manual page (section 6) in man(7) markup; `data_dir` is the installed data folder it
// names, `date` the release date it carries.
std::string man_page(const std::string& data_dir, const std::string& date);

// Where the game's assets are: --assets, else beside the executable (the build tree), else the
// data folder at the same place relative to the executable as it was installed (a package
// unpacked anywhere), else the data folder the build was configured to install into.
std::filesystem::path find_assets(const Options& options, std::string& error);

// find_assets' search without the process around it: `exe` is the running executable,
// `data_from_exe` the installed data folder relative to the executable's folder and
// `configured_data` that folder's configured absolute place.
std::filesystem::path find_assets_from(const std::filesystem::path& exe,
                                       const std::filesystem::path& data_from_exe,
                                       const std::filesystem::path& configured_data,
                                       std::string& error);

} // namespace kerbside
