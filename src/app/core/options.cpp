// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core/options.hpp"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <utility>

namespace kerbside {

namespace fs = std::filesystem;

namespace {

// The whole text must be a number within lo..hi: "60x" stops at the x and is refused, as are an
// empty text, a leading plus or space, and a value too big for long long. On failure `out` keeps
// its old value.
bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// As in parse_int, `out` is written only on success.
bool parse_double(const std::string& s, double& out) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // An empty text needs its own test, because strtod then stops at the end of it and would seem
    // to have read everything. Writing !(v >= 0) rather than v < 0 also refuses NaN, and the upper
    // limit refuses infinity.
    if (s.empty() || end != s.c_str() + s.size() || !(v >= 0) || v > 1e7) return false;
    out = v;
    return true;
}

} // namespace

namespace {

// Hands a row the values that follow its flag: the one attached with "=" first, then the
// next arguments.
class Values {
public:
    // `args` and `i` are held by reference: taking a value moves the index of parse_options's own
    // loop, so the word taken is not read again as an option. Both must outlive this object.
    Values(std::string_view flag, const std::vector<std::string>& args, std::size_t& i,
           std::optional<std::string> attached)
        : flag_(flag), args_(args), i_(i), attached_(std::move(attached)) {}

    // For --fps=30 the first call gives "30" and empties attached_; later calls go on to the
    // following arguments. A following argument is taken whatever it looks like, which is how "-"
    // can be a value. With none left, `i_` stays where it is.
    std::optional<std::string> next() {
        if (attached_) return std::exchange(attached_, std::nullopt);
        if (i_ + 1 >= args_.size()) return std::nullopt;
        return args_[++i_];
    }
    bool attached_left() const { return attached_.has_value(); }
    std::string flag() const { return std::string(flag_); }
    std::string missing() const { return flag() + " needs a value"; }

private:
    std::string_view flag_;
    const std::vector<std::string>& args_;
    std::size_t& i_;
    std::optional<std::string> attached_;
};

using Setter = std::string (*)(Options&, Values&);

// One row holds both what --help and the manual page print and what the parser runs, so a flag
// added here appears in all three.
struct Row {
    OptionRow doc;
    Setter set; // returns the error, empty when the value was good
};

// Reads one whole number for a row. The cast to T is unchecked, so lo..hi must lie within T's
// range, and `what` must describe the same limits, since it is all the player is told: --fps 0
// answers "--fps needs a whole number from 1 to 1000, got "0"".
template <class T>
std::string whole(Values& v, long long lo, long long hi, T& out, std::string_view what) {
    auto text = v.next();
    if (!text) return v.missing();
    long long n = 0;
    if (!parse_int(*text, lo, hi, n))
        return v.flag() + " needs " + std::string(what) + ", got \"" + *text + "\"";
    out = static_cast<T>(n);
    return {};
}

// Takes the next value as it stands, for any T that a string can be assigned to.
template <class T>
std::string text(Values& v, T& out) {
    auto value = v.next();
    if (!value) return v.missing();
    // An empty name would quietly mean the default: the player's own save, for --data-dir.
    if (value->empty()) return v.flag() + " needs a value, not an empty text";
    out = *value;
    return {};
}

// The command line, one row a flag, in the order --help and the manual page list them.
const std::vector<Row>& rows() {
    // Built on the first call and kept for the whole run, so pointers into it stay valid. The
    // lambdas capture nothing, which lets them convert to the plain function pointer Setter. Flags
    // without a value use the comma operator: set the field, then return the empty text that means
    // no error.
    static const std::vector<Row> table = {
        {{"--headless", 0, "", "run the frame loop without a window, at a fixed step"},
         [](Options& o, Values&) { return o.headless = true, std::string(); }},
        {{"--seconds", 0, "S",
          "headless: stop after S seconds of game frames (default 5; with a script, the "
          "script decides)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             // Negative numbers are refused, which leaves them free to mean "not given":
             // run_headless reads a value below 0 as its default of 5 seconds.
             if (!parse_double(*t, o.seconds))
                 return "--seconds needs a number of seconds, got \"" + *t + "\"";
             return std::string();
         }},
        {{"--fps", 0, "N", "headless: frames per second of the fixed step (default 60)"},
         [](Options& o, Values& v) {
             // The lower limit matters: run_headless divides by this number to get its step.
             return whole(v, 1, 1000, o.fps, "a whole number from 1 to 1000");
         }},
        {{"--seed", 0, "N", "seed of the game's random generator, so a run replays exactly"},
         [](Options& o, Values& v) { return whole(v, 0, 1LL << 62, o.seed, "a whole number"); }},
        {{"--data-dir", 0, "DIR",
          "keep the saved progress in DIR (default: $XDG_DATA_HOME/kerbside, else "
          "~/.local/share/kerbside)"},
         [](Options& o, Values& v) { return text(v, o.data_dir); }},
        {{"--assets", 0, "DIR", "read scenes, templates and pictures from DIR"},
         [](Options& o, Values& v) { return text(v, o.assets); }},
        {{"--log", 0, "", "print the diagnostic log and each scene change with its game time"},
         [](Options& o, Values&) { return o.log = true, std::string(); }},
        {{"--script", 0, "FILE",
          "play a scenario script (FILE, or - for standard input); with --headless, or with "
          "--screenshot to capture the screen it ends on"},
         [](Options& o, Values& v) { return text(v, o.script); }},
        {{"--windowed", 0, "WxH", "open a window of this size (default 1280x720)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             auto x = t->find('x');
             long long w = 0, h = 0;
             // The npos test must come first, as the substr calls rely on a real position.
             // "1280x720" splits at index 4 into "1280" and "720"; in "1280x720x2" the second part
             // is "720x2", which parse_int refuses.
             if (x == std::string::npos || !parse_int(t->substr(0, x), 160, 16384, w) ||
                 !parse_int(t->substr(x + 1), 120, 16384, h))
                 return "--windowed needs a size like 1280x720, got \"" + *t + "\"";
             // Width and height are stored together, only once both are good.
             o.width = static_cast<int>(w), o.height = static_cast<int>(h);
             // Tells a size that was asked for from the default one, even when the numbers are
             // equal.
             o.size_given = true;
             return std::string();
         }},
        {{"--fullscreen", 0, "", "start in fullscreen (F11 toggles)"},
         [](Options& o, Values&) { return o.fullscreen = true, std::string(); }},
        {{"--quality", 0, "Q",
          "the look of the 3D world: low (light per corner, soft blobs under things), high "
          "(sun shadows, highlights, glowing lamps, smooth edges) or auto (high while the frame "
          "rate allows it); without it, the choice saved on the settings panel (auto until one "
          "is made)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             if (*t != "low" && *t != "high" && *t != "auto")
                 return "--quality needs low, high or auto, got \"" + *t + "\"";
             o.quality = *t;
             return std::string();
         }},
        {{"--camera", 0, "C",
          "the driving camera for this run: chase (behind the car), cockpit (the driver's seat, "
          "with mirrors) or top (from above); without it, the one last chosen in the game (C or "
          "the CAMERA button)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             // GameHost's constructor turns these same words into 1, 2 and 3 and anything else
             // into 0, as when the flag is absent. A word added here must be added there too, or
             // it is accepted and does nothing.
             if (*t != "chase" && *t != "cockpit" && *t != "top")
                 return "--camera needs chase, cockpit or top, got \"" + *t + "\"";
             o.camera = *t;
             return std::string();
         }},
        {{"--traffic", 0, "T",
          "traffic in the lessons: off, light or normal; without it, the choice saved on the "
          "settings panel (off until one is made)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             // GameHost maps these words to 0, 1 and 2, and any other text, the empty one
             // included, to -1. Keep the two lists in step.
             if (*t != "off" && *t != "light" && *t != "normal")
                 return "--traffic needs off, light or normal, got \"" + *t + "\"";
             o.traffic = *t;
             return std::string();
         }},
        {{"--no-sound", 0, "", "play no sound"},
         [](Options& o, Values&) { return o.no_sound = true, std::string(); }},
        {{"--no-ads", 0, "", "take every ads call but show nothing"},
         [](Options& o, Values&) { return o.no_ads = true, std::string(); }},
        {{"--ads", 0, "",
          "show the house ads in the window (for testers); without it a window shows them "
          "only when the settings turn them on"},
         [](Options& o, Values&) { return o.ads = true, std::string(); }},
        {{"--screenshot", 0, "FILE", "render --frames N frames, write a PNG to FILE and exit"},
         [](Options& o, Values& v) { return text(v, o.screenshot); }},
        {{"--frames", 0, "N", "frames to render before the screenshot (default 30)"},
         [](Options& o, Values& v) {
             // Starting at 1 keeps 0 free as the sign that no count was given, which parse_options
             // relies on for the default.
             return whole(v, 1, 1000000, o.frames, "a whole number from 1");
         }},
        {{"--level-map", 0, "SCENE LEVEL OUT.png",
          "draw LEVEL of SCENE from above into a PNG and exit: roads, zones coloured by tag, "
          "the route, the start and the end (LEVEL is the level file's name, e.g. lesson_1, or "
          "the level object's path)"},
         [](Options& o, Values& v) {
             // With an equals sign the scene is the attached value and the other two are the next
             // arguments. When the arguments run out, fewer than three are gathered and the
             // options are left unchanged.
             std::vector<std::string> three;
             for (int k = 0; k < 3; ++k)
                 if (auto t = v.next()) three.push_back(*t);
             if (three.size() < 3) return std::string("--level-map needs SCENE LEVEL OUT.png");
             o.level_map = std::move(three);
             return std::string();
         }},
        {{"--autoplay", 0, "WHAT",
          "the autopilot plays levels and prints a line per level: all, lesson N, course N, "
          "lesson all or course all (exit 0 only when every level ended as expected)"},
         [](Options& o, Values& v) {
             auto t = v.next();
             if (!t) return v.missing();
             o.autoplay = {*t};
             // "all" stands alone, so the word after it is read as the next option. Any other word
             // takes a second one when there is one: "lesson 2" is stored as {"lesson", "2"}. The
             // words are only collected here; whether they name a level is not checked.
             if (*t != "all")
                 if (auto which = v.next()) o.autoplay.push_back(*which);
             return std::string();
         }},
        {{"--break", 0, "RULE",
          "with --autoplay: break one rule once (red, indicator, stop, speed, obstacle); the "
          "level must then show that rule's fine and heart"},
         [](Options& o, Values& v) { return text(v, o.breach); }},
        {{"--events", 0, "FILE",
          "with --autoplay: write each fine, reward and heart lost to FILE, one JSON object a "
          "line"},
         [](Options& o, Values& v) { return text(v, o.events); }},
        {{"--record", 0, "FILE",
          "headless: write every input of the run to FILE (JSON lines), with the state it ends "
          "in"},
         [](Options& o, Values& v) { return text(v, o.record); }},
        {{"--replay", 0, "FILE",
          "play a recording back (headless, or in a window one recorded step a frame) and "
          "check that it ends in the same state (exit 1 when it does not, 2 for a damaged "
          "file)"},
         [](Options& o, Values& v) { return text(v, o.replay); }},
        {{"--version", 'v', "", "print the version and exit"},
         [](Options& o, Values&) { return o.version = true, std::string(); }},
        {{"--help", 'h', "", "print this help and exit"},
         [](Options& o, Values&) { return o.help = true, std::string(); }},
    };
    return table;
}

// `text` broken into lines of at most `width` characters, each after `indent` spaces.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width) {
    // Words are put on a line greedily until the next one would not fit. Empty text gives an empty
    // result, without even the indent.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        // The 1 is the space before the word. With indent 25 and width 79, a line of 50 characters
        // still takes a word of 3 (25 + 50 + 1 + 3 = 79), while a word of 4 starts a new line. A
        // word too long for any line gets one to itself, uncut.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
        at = end + 1;
    }
    // The loop writes a line only when the next word overflows it, so the last one is still
    // waiting here.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// The left-hand side of a --help entry, such as "--fps N" or "-h, --help".
std::string synopsis(const OptionRow& row) {
    std::string s;
    if (row.short_name) {
        s += '-';
        s += row.short_name;
        s += ", ";
    }
    s += row.name;
    if (!row.value.empty()) {
        s += ' ';
        s += row.value;
    }
    return s;
}

// Text for man(7): backslashes escaped, a leading dot or quote kept from reading as a request,
// and a hyphen that starts a word (an option), or every hyphen of a `literal` flag name, written
// as a minus sign so that it can be searched for and pasted.
std::string roff(std::string_view text, bool literal = false) {
    // In running text "--data-dir" becomes "\-\-data-dir"; with `literal` the inner hyphen is
    // escaped too, giving "\-\-data\-dir".
    std::string out;
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        // A hyphen after another hyphen counts as a word start, which is what escapes the second
        // dash of "--fps".
        bool word_start = k == 0 || text[k - 1] == ' ' || text[k - 1] == '(' ||
                          text[k - 1] == '-' || text[k - 1] == '/';
        if (c == '\\')
            out += "\\e";
        else if (c == '-' && (word_start || literal))
            out += "\\-";
        else
            out += c;
    }
    // "\&" prints nothing but stops the dot or quote from being first on its line. Only the start
    // of the text is looked at, so a text passed in must not contain line breaks of its own.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

} // namespace

// Copies only the descriptive half of each row; the setters stay private to this file.
std::vector<OptionRow> option_rows() {
    std::vector<OptionRow> out;
    for (const Row& r : rows())
        out.push_back(r.doc);
    return out;
}

// The single list behind the exit status sections of both --help and the manual page. run_headless
// returns 2 for a LoadError and 1 for a recording that could not be written, so a change there
// belongs in these texts as well.
const std::vector<ExitStatus>& exit_statuses() {
    static const std::vector<ExitStatus> statuses = {
        {0, "the game ended normally; --autoplay: every level ended as expected; --replay: the "
            "run ended in the recorded state"},
        {1, "the game could not run or stopped early (no display to open a window on, a "
            "recording, events file, level map or screenshot that could not be written, a game "
            "that quit before its frames were drawn); --autoplay: a level did not end as "
            "expected; --replay: the run did not end in the recorded state"},
        {2, "a bad command line (a recording or events file that cannot be created), missing "
            "or broken asset files (a scene, level or template that does not load), a failed "
            "scenario script, a damaged recording, or a save in use by another copy of the "
            "game"},
    };
    return statuses;
}

std::string help_text() {
    constexpr std::size_t column = 25, width = 79;
    std::string out = "Usage: kerbside [OPTION]...\n\n"
                      "Plays Kerbside in a window; --headless runs the game without one.\n"
                      "A value goes after its option or after an equals sign (--fps 30 or "
                      "--fps=30).\n\n";
    for (const Row& r : rows()) {
        std::string head = "  " + synopsis(r.doc);
        // The result already begins with 25 spaces, some of which the head replaces below. A row's
        // help text must not be empty: the body would be empty too, and substr past its end
        // throws.
        std::string body = wrapped(r.doc.help, column, width);
        // "  --fps N" is 9 characters, so the body loses its first 9 spaces and the help still
        // starts after column 25. A head of 24 is the longest that leaves a space between them; a
        // longer one, like that of --level-map, gets its own line.
        if (head.size() + 1 <= column)
            out += head + body.substr(head.size());
        else
            out += head + "\n" + body;
    }
    out += "\nExit status:\n";
    for (const ExitStatus& e : exit_statuses()) {
        std::string body = wrapped(e.meaning, 6, width);
        // Two spaces and one digit take the place of 3 of the 6 indent spaces. This counts on
        // statuses of a single digit; a longer one would push its first line out of step with the
        // rest.
        out += "  " + std::to_string(e.status) + body.substr(3);
    }
    out += "\nReport bugs at " KERBSIDE_HOMEPAGE "/issues\n"
           "Kerbside's home page: " KERBSIDE_HOMEPAGE "\n";
    return out;
}

// Builds the whole page as roff source. The fixed text here is already escaped by hand, while the
// rows' texts, the exit meanings and `data_dir` pass through roff(). `date` goes in as given
// between double quotes, so it must not contain one.
std::string man_page(const std::string& data_dir, const std::string& date) {
    std::string out = ".TH KERBSIDE 6 \"" + date +
                      "\" \"kerbside " KERBSIDE_VERSION "\" \"Games\"\n"
                      ".SH NAME\n"
                      "kerbside \\- 3D driving\\-school and parking game\n"
                      ".SH SYNOPSIS\n"
                      ".B kerbside\n"
                      "[\\fIOPTION\\fR]...\n"
                      ".SH DESCRIPTION\n"
                      "Kerbside is a single\\-player driving\\-school game: five city lessons "
                      "judged on the rules of the road, twenty parking courses, a garage to walk "
                      "through and buy cars in, and a driving licence at the end.\n"
                      ".PP\n"
                      "Without options it plays in a window; \\fB\\-\\-headless\\fR runs the game "
                      "without one, for testing. A value goes after its option or after an "
                      "equals sign (\\fB\\-\\-fps 30\\fR or \\fB\\-\\-fps=30\\fR).\n"
                      ".SH OPTIONS\n";
    for (const Row& r : rows()) {
        const OptionRow& d = r.doc;
        // .TP takes the next input line as the tag and what follows as its indented text, so the
        // names and the value must stay on one line and the help must start a new one.
        out += ".TP\n";
        if (d.short_name) {
            out += "\\fB\\-";
            out += d.short_name;
            out += "\\fR, ";
        }
        // Flag names are escaped in full so that one copied from the page, such as --data-dir, has
        // plain minus signs throughout.
        out += "\\fB" + roff(d.name, true) + "\\fR";
        if (!d.value.empty()) out += " \\fI" + roff(d.value, true) + "\\fR";
        out += '\n';
        out += roff(d.help);
        out += '\n';
    }
    out += ".SH EXIT STATUS\n";
    for (const ExitStatus& e : exit_statuses())
        out += ".TP\n.B " + std::to_string(e.status) + "\n" + roff(e.meaning) + "\n";
    // "\%" in front of the address keeps it from being hyphenated at a line end.
    out +=
        ".SH ENVIRONMENT\n"
        ".TP\n.B XDG_DATA_HOME\n"
        "where the data folder lies when \\fB\\-\\-data\\-dir\\fR is not given "
        "(default: \\fI~/.local/share\\fR)\n"
        ".SH FILES\n"
        ".TP\n.I $XDG_DATA_HOME/kerbside/progress.db\n"
        "the saved progress: coins, cars, lessons and courses passed, settings\n"
        ".TP\n.I " +
        roff(data_dir) +
        "\n"
        "the game's scenes, levels, templates and pictures\n"
        ".SH REPORTING BUGS\n"
        "At \\%" KERBSIDE_HOMEPAGE "/issues\n"
        ".SH COPYRIGHT\n"
        "Copyright 2026 The Kerbside developers. Kerbside is free software under the GNU General "
        "Public License, version 3 or later.\n";
    return out;
}

// Reads the arguments from left to right, each row's setter taking the values it needs, then
// checks which options go together. The first error ends the work and is the only one reported.
// The options set before it remain in the result, so a caller must look at `error` first. When a
// flag is repeated, the later value replaces the earlier one.
ParseResult parse_options(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size() && r.error.empty(); ++i) {
        const std::string& a = args[i];
        // Arguments that are not options are refused, so after "--" anything more is an error. A
        // lone "-" is refused here too, but as the value of --script it never gets this far,
        // because the setter has already taken it.
        if (options_ended || a.size() < 2 || a[0] != '-') {
            r.error = "unexpected argument \"" + a + "\" (see --help)";
            break;
        }
        if (a == "--") {
            options_ended = true;
            continue;
        }
        std::string name = a;
        std::optional<std::string> attached;
        // Only long options are split, and at the first equals sign: "--data-dir=/a=b" gives the
        // name "--data-dir" and the value "/a=b". "-h=1" stays whole and is then unknown.
        if (a.starts_with("--"))
            if (auto eq = a.find('='); eq != std::string::npos)
                name = a.substr(0, eq), attached = a.substr(eq + 1);
        const Row* row = nullptr;
        // Short names match only an argument of exactly two characters, so "-vh" is not read as -v
        // and -h. The loop does not stop at a match, so each name must appear in just one row.
        for (const Row& candidate : rows())
            if (name == candidate.doc.name || (candidate.doc.short_name && name.size() == 2 &&
                                               name[1] == candidate.doc.short_name))
                row = &candidate;
        if (!row) {
            r.error = "unknown option \"" + name + "\" (see --help)";
            break;
        }
        // A row with an empty value text takes none. Without this check "--log=1" would be
        // accepted and its value dropped, as the setter never asks for it.
        if (attached && row->doc.value.empty()) {
            r.error = name + " takes no value, got \"" + a + "\"";
            break;
        }
        // The setter leaves `i` on the last word it took: for "--fps 30" that is the "30", and the
        // loop's ++i then moves on to the next option.
        Values values(row->doc.name, args, i, attached);
        r.error = row->set(o, values);
    }
    // The combinations are checked after the loop, so the order of the flags on the command line
    // makes no difference. Each check waits for an empty error, so the earliest broken rule is the
    // one reported.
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
    // Here 0 can only mean that --frames was absent, since its row refuses 0. Without --screenshot
    // the count stays 0.
    if (r.error.empty() && !o.screenshot.empty() && o.frames == 0) o.frames = 30;
    return r;
}

// Tries the folder beside the program, then one relative to the program, then the configured one,
// and returns the first that holds a scenes folder. When none does, it returns an empty path and
// sets `error`.
fs::path find_assets_from(const fs::path& exe, const fs::path& data_from_exe,
                          const fs::path& configured_data, std::string& error) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    // With an empty path the candidates would become relative and be looked up from the working
    // directory.
    if (!exe.empty()) {
        candidates.push_back(exe.parent_path() / "assets");
        candidates.push_back(exe.parent_path() / data_from_exe / "assets");
    }
    candidates.push_back(configured_data / "assets");
    // The error_code forms make a missing or unreadable folder count as "not here" instead of
    // throwing, so the search goes on.
    for (const fs::path& candidate : candidates)
        if (fs::is_directory(candidate / "scenes", ec)) return fs::weakly_canonical(candidate, ec);
    error = "cannot find the game's assets (looked in";
    for (std::size_t k = 0; k < candidates.size(); ++k)
        error += (k ? ", " : " ") + candidates[k].lexically_normal().string();
    // The candidates are listed in normal form, so a path like /usr/bin/../share is shown as
    // /usr/share.
    error += "); name them with --assets DIR";
    return {};
}

// A folder named with --assets is the only one considered, with no falling back to the others. It
// is returned even when it has no scenes folder, so callers must test `error` and not the path, as
// GameHost's constructor does.
fs::path find_assets(const Options& options, std::string& error) {
    std::error_code ec;
    if (!options.assets.empty()) {
        if (!fs::is_directory(options.assets / "scenes", ec))
            error = "--assets " + options.assets.string() + ": no scenes/ folder there";
        return options.assets;
    }
    // On Linux this link points to the running program, wherever it was started from. If it cannot
    // be read, only the configured folder is tried.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe.clear();
    return find_assets_from(exe, KERBSIDE_DATA_FROM_EXE, KERBSIDE_DATA_DIR, error);
}

} // namespace kerbside
