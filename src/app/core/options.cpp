#include "app/core/options.hpp"

#include <charconv>
#include <cstdlib>
#include <unistd.h>

namespace kerbside {

namespace fs = std::filesystem;

namespace {

bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parse_double(const std::string& s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !(v >= 0) || v > 1e7) return false;
    out = v;
    return true;
}

} // namespace

std::string help_text() {
    return R"(Usage: kerbside [options]

Plays Kerbside in a window; --headless runs the game without one.

  --headless             run the frame loop without a window, at a fixed step
  --seconds S            headless: stop after S seconds of game frames (default 5; with a
                         script, the script decides)
  --fps N                headless: frames per second of the fixed step (default 60)
  --seed N               seed of the game's random generator, so a run replays exactly
  --data-dir DIR         keep the saved progress in DIR (default: $XDG_DATA_HOME/kerbside,
                         else ~/.local/share/kerbside)
  --assets DIR           read scenes, templates and pictures from DIR
  --log                  print the diagnostic log and each scene change with its game time
  --script FILE          play a scenario script (FILE, or - for standard input); with
                         --headless, or with --screenshot to capture the screen it ends on
  --windowed WxH         open a window of this size (default 1280x720)
  --fullscreen           start in fullscreen (F11 toggles)
  --quality Q            the look of the 3D world: low (light per corner, soft blobs under
                         things), high (sun shadows, highlights, glowing lamps, smooth edges)
                         or auto (high while the frame rate allows it); without it, the
                         choice saved on the settings panel (auto until one is made)
  --camera C             the driving camera for this run: chase (behind the car), cockpit
                         (the driver's seat, with mirrors) or top (from above); without it,
                         the one last chosen in the game (C or the CAMERA button)
  --no-sound             play no sound
  --no-ads               take every ads call but show nothing
  --screenshot FILE      render --frames N frames, write a PNG to FILE and exit
  --frames N             frames to render before the screenshot (default 30)
  --level-map SCENE LEVEL OUT.png
                         draw LEVEL of SCENE from above into a PNG and exit: roads, zones
                         coloured by tag, the route, the start and the end (LEVEL is the
                         level file's name, e.g. lesson_1, or the level object's path)
  --autoplay WHAT        the autopilot plays levels and prints a line per level: all,
                         lesson N, course N, lesson all or course all (exit 0 only when
                         every level ended as expected)
  --break RULE           with --autoplay: break one rule once (red, indicator, stop, speed,
                         obstacle); the level must then show that rule's fine and heart
  --events FILE          with --autoplay: write each fine, reward and heart lost to FILE,
                         one JSON object a line
  --record FILE          headless: write every input of the run to FILE (JSON lines), with
                         the state it ends in
  --replay FILE          play a recording back (headless, or in a window one recorded step
                         a frame) and check that it ends in the same state (exit 1 when it
                         does not, 2 for a damaged file)
  --version              print the version
  --help                 print this text

Exit status: 0 when the game ends normally, 2 for a bad command line, a broken scene file or a
failed scenario script.
)";
}

ParseResult parse_options(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    auto need = [&](std::size_t& i, const std::string& flag) -> const std::string* {
        if (i + 1 >= args.size()) {
            r.error = flag + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    for (std::size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        long long n = 0;
        if (a == "--headless")
            o.headless = true;
        else if (a == "--log")
            o.log = true;
        else if (a == "--fullscreen")
            o.fullscreen = true;
        else if (a == "--no-sound")
            o.no_sound = true;
        else if (a == "--no-ads")
            o.no_ads = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--version")
            o.version = true;
        else if (a == "--seconds") {
            if (auto v = need(i, a); v && !parse_double(*v, o.seconds))
                r.error = "--seconds needs a number of seconds, got \"" + *v + "\"";
        } else if (a == "--fps") {
            if (auto v = need(i, a)) {
                if (!parse_int(*v, 1, 1000, n))
                    r.error = "--fps needs a whole number from 1 to 1000, got \"" + *v + "\"";
                else
                    o.fps = static_cast<int>(n);
            }
        } else if (a == "--seed") {
            if (auto v = need(i, a)) {
                if (!parse_int(*v, 0, (1LL << 62), n))
                    r.error = "--seed needs a whole number, got \"" + *v + "\"";
                else
                    o.seed = static_cast<std::uint64_t>(n);
            }
        } else if (a == "--quality") {
            if (auto v = need(i, a)) {
                if (*v != "low" && *v != "high" && *v != "auto")
                    r.error = "--quality needs low, high or auto, got \"" + *v + "\"";
                else
                    o.quality = *v;
            }
        } else if (a == "--camera") {
            if (auto v = need(i, a)) {
                if (*v != "chase" && *v != "cockpit" && *v != "top")
                    r.error = "--camera needs chase, cockpit or top, got \"" + *v + "\"";
                else
                    o.camera = *v;
            }
        } else if (a == "--frames") {
            if (auto v = need(i, a)) {
                if (!parse_int(*v, 1, 1000000, n))
                    r.error = "--frames needs a whole number from 1, got \"" + *v + "\"";
                else
                    o.frames = static_cast<int>(n);
            }
        } else if (a == "--data-dir") {
            if (auto v = need(i, a)) o.data_dir = *v;
        } else if (a == "--assets") {
            if (auto v = need(i, a)) o.assets = *v;
        } else if (a == "--script") {
            if (auto v = need(i, a)) o.script = *v;
        } else if (a == "--screenshot") {
            if (auto v = need(i, a)) o.screenshot = *v;
        } else if (a == "--level-map") {
            if (i + 3 >= args.size()) {
                r.error = "--level-map needs SCENE LEVEL OUT.png";
            } else {
                o.level_map.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   args.begin() + static_cast<std::ptrdiff_t>(i) + 4);
                i += 3;
            }
        } else if (a == "--autoplay") {
            if (auto v = need(i, a)) {
                o.autoplay = {*v};
                if (*v != "all" && i + 1 < args.size()) o.autoplay.push_back(args[++i]);
            }
        } else if (a == "--record") {
            if (auto v = need(i, a)) o.record = *v;
        } else if (a == "--replay") {
            if (auto v = need(i, a)) o.replay = *v;
        } else if (a == "--break") {
            if (auto v = need(i, a)) o.breach = *v;
        } else if (a == "--events") {
            if (auto v = need(i, a)) o.events = *v;
        } else if (a == "--windowed") {
            if (auto v = need(i, a)) {
                auto x = v->find('x');
                long long w = 0, h = 0;
                if (x == std::string::npos || !parse_int(v->substr(0, x), 160, 16384, w) ||
                    !parse_int(v->substr(x + 1), 120, 16384, h))
                    r.error = "--windowed needs a size like 1280x720, got \"" + *v + "\"";
                else
                    o.width = static_cast<int>(w), o.height = static_cast<int>(h);
            }
        } else {
            r.error = "unknown option \"" + a + "\" (see --help)";
        }
    }
    if (r.error.empty() && !o.script.empty() && !o.headless && o.screenshot.empty())
        r.error = "--script plays only with --headless or --screenshot";
    if (r.error.empty() && (!o.breach.empty() || !o.events.empty()) && o.autoplay.empty())
        r.error = "--break and --events go with --autoplay";
    if (r.error.empty() && !o.autoplay.empty() && !o.script.empty())
        r.error = "--autoplay and --script cannot be played together";
    if (r.error.empty() && !o.replay.empty() &&
        (!o.script.empty() || !o.autoplay.empty() || !o.record.empty()))
        r.error = "--replay plays alone (no --script, --autoplay or --record)";
    if (r.error.empty() && !o.record.empty() && !o.headless)
        r.error = "--record runs headless (add --headless)";
    if (r.error.empty() && !o.screenshot.empty() && o.frames == 0) o.frames = 30;
    return r;
}

fs::path find_assets(const Options& options, std::string& error) {
    std::error_code ec;
    if (!options.assets.empty()) {
        if (!fs::is_directory(options.assets / "scenes", ec))
            error = "--assets " + options.assets.string() + ": no scenes/ folder there";
        return options.assets;
    }
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path dir = exe.parent_path();
        for (fs::path candidate : {dir / "assets", dir / ".." / "share" / "kerbside" / "assets"})
            if (fs::is_directory(candidate / "scenes", ec))
                return fs::weakly_canonical(candidate, ec);
    }
    error = "cannot find the game's assets next to the executable; name them with --assets DIR";
    return {};
}

} // namespace kerbside
