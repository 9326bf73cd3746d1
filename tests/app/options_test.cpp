// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: its GNU forms, the help and manual page written from one table, and where
// the game looks for its assets.
#include "app/core/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kerbside::Options;
using kerbside::parse_options;
using ::testing::HasSubstr;

// Splits on whitespace only and knows no quotes, so no argument in these tests can hold a space.
// "--level-map=Garage lesson_1" comes out as two words, and no program name stands in front of
// them.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

TEST(Options, ValuesGoAfterTheFlagOrAfterAnEqualsSign) {
    struct Case {
        std::string args;
        // A plain function pointer, so only lambdas without captures fit; each check has to be
        // answered from the Options it is given.
        bool (*holds)(const Options&);
    };
    // The data-dir row pins where a flag is split: at its first equals sign, so "/tmp/a=b" keeps
    // the second one as part of the value. A bare "--" at the end of the line is accepted and adds
    // nothing.
    const Case cases[] = {
        {"--fps 30", [](const Options& o) { return o.fps == 30; }},
        {"--fps=30", [](const Options& o) { return o.fps == 30; }},
        {"--seed=77 --headless", [](const Options& o) { return o.seed == 77 && o.headless; }},
        {"--data-dir=/tmp/a=b", [](const Options& o) { return o.data_dir == "/tmp/a=b"; }},
        {"--windowed=800x600", [](const Options& o) { return o.width == 800 && o.height == 600; }},
        {"--quality=low", [](const Options& o) { return o.quality == "low"; }},
        {"--level-map=Garage lesson_1 out.png",
         [](const Options& o) {
             // A flag of several values takes the first from behind the equals sign and the others
             // from the words that follow.
             return o.level_map == std::vector<std::string>{"Garage", "lesson_1", "out.png"};
         }},
        {"--headless --autoplay=lesson 2",
         [](const Options& o) {
             // The count of values varies here: "lesson 2" gives two, while "all --log" in the
             // next row gives one, because the list has to end where the next flag begins.
             return o.autoplay == std::vector<std::string>{"lesson", "2"};
         }},
        {"--headless --autoplay=all --log",
         [](const Options& o) { return o.autoplay == std::vector<std::string>{"all"} && o.log; }},
        {"-h", [](const Options& o) { return o.help; }},
        {"-v", [](const Options& o) { return o.version; }},
        {"--headless --", [](const Options& o) { return o.headless; }},
    };
    for (const Case& c : cases) {
        auto r = parse_options(words(c.args));
        // An empty error is how the parser reports success. Neither check stops the loop, so one
        // run shows each row that fails, named by its arguments.
        EXPECT_EQ(r.error, "") << c.args;
        EXPECT_TRUE(c.holds(r.options)) << c.args;
    }
}

TEST(Options, BadFormsAreRefusedWithTheReason) {
    // "--fps=" and "--fps" differ: the first has an empty value, which is quoted back, the second
    // has none. "-hv" shows that short flags cannot be joined, and after a bare "--" even "--log"
    // counts as an argument.
    const std::pair<std::string, std::string> cases[] = {
        {"--headless=yes", "--headless takes no value"},
        {"--help=me", "--help takes no value"},
        {"--fps=", "--fps needs a whole number from 1 to 1000, got \"\""},
        {"--fps", "--fps needs a value"},
        {"--fps=0", "--fps needs a whole number from 1 to 1000, got \"0\""},
        {"--level-map=Garage lesson_1", "--level-map needs SCENE LEVEL OUT.png"},
        {"-x", "unknown option \"-x\""},
        {"-hv", "unknown option \"-hv\""},
        {"--bogus=1", "unknown option \"--bogus\""},
        {"garage", "unexpected argument \"garage\""},
        {"-", "unexpected argument \"-\""},
        {"--headless -- --log", "unexpected argument \"--log\""},
    };
    for (const auto& [args, message] : cases)
        EXPECT_THAT(parse_options(words(args)).error, HasSubstr(message)) << args;
}

TEST(Options, HelpAndManualListEveryFlagAndEveryExitStatus) {
    std::string help = kerbside::help_text();
    std::string man = kerbside::man_page("/usr/share/games/kerbside", "2027-01-04");
    for (const kerbside::OptionRow& row : kerbside::option_rows()) {
        std::string name(row.name);
        // In roff a bare "-" may be set as a hyphen, so the page has to write "\-" for a flag that
        // can be copied and searched for: "--fps" is looked for as "\-\-fps".
        std::string roffed;
        for (char c : name)
            roffed += c == '-' ? std::string("\\-") : std::string(1, c);
        // The newline in front ties the match to the start of a line, so a flag merely mentioned
        // in another one's description does not count as listed.
        std::string in_help = "\n  " + name, in_man = "\n\\fB" + roffed + "\\fR";
        // A zero short_name means the flag has no letter. With one, both forms must share an
        // entry: letter h and name --help give "-h, --help".
        if (row.short_name) {
            std::string letter(1, row.short_name);
            in_help = "\n  -" + letter + ", " + name;
            in_man = "\n\\fB\\-" + letter + "\\fR, \\fB" + roffed + "\\fR";
        }
        EXPECT_NE(help.find(in_help), std::string::npos) << "--help lacks " << in_help;
        EXPECT_NE(man.find(in_man), std::string::npos) << "the manual lacks " << in_man;
    }
    // Cutting at the heading keeps numbers in the flags' part from passing as statuses. If the
    // heading is gone, find gives npos and substr throws, which fails the test.
    std::string statuses = help.substr(help.find("Exit status:"));
    for (const kerbside::ExitStatus& e : kerbside::exit_statuses()) {
        EXPECT_THAT(statuses, HasSubstr("\n  " + std::to_string(e.status) + "   ")) << e.status;
        // The newline closes the number, so ".B 1" is not satisfied by a line such as ".B 12".
        EXPECT_THAT(man, HasSubstr(".B " + std::to_string(e.status) + "\n")) << e.status;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 79u) << line;
    // Nothing in the manual's text may start a line as a request by accident.
    std::istringstream man_lines(man);
    for (std::string line; std::getline(man_lines, line);)
        if (!line.empty() && line[0] == '.') {
            // Roff takes a line that starts with a dot for a request and does not print it as
            // text. A new macro in the page has to be added to this list.
            EXPECT_THAT(line, ::testing::MatchesRegex("\\.(TH|SH|TP|PP|B|I) ?.*")) << line;
        }
}

// The README's table of flags names every flag the game takes.
TEST(Options, TheReadmeListsEveryFlag) {
    std::ifstream in(fs::path(KERBSIDE_SOURCE_DIR) / "README.md");
    std::string table, line;
    while (std::getline(in, line))
        if (line.starts_with("| `-")) table += line + "\n";
    // Also catches a README that could not be opened, since the table is then empty too. Going on
    // would report each flag as missing and give the reverse check below nothing to look at.
    ASSERT_FALSE(table.empty()) << "README.md has no table of flags";
    std::vector<std::string> names;
    for (const kerbside::OptionRow& row : kerbside::option_rows()) {
        names.emplace_back(row.name);
        // No closing backtick is asked for, which leaves the table free to write a value after the
        // name inside the same code span.
        EXPECT_THAT(table, HasSubstr(std::string("`").append(row.name))) << row.name;
    }
    // And no flag the game does not take: every "`--name" of the table is a row.
    std::regex flag("`(--[a-z-]+)");
    // A default-made iterator marks the end. Group 1 leaves out the backtick and stops at the
    // first character that is no small letter or dash, so "`--fps N`" yields "--fps".
    for (std::sregex_iterator it(table.begin(), table.end(), flag), end; it != end; ++it)
        EXPECT_NE(std::find(names.begin(), names.end(), (*it)[1].str()), names.end())
            << "README.md lists " << (*it)[1] << ", which is no flag";
}

TEST(Options, AssetsAreFoundBesideTheGameOrInItsDataFolder) {
    // The process number keeps test programs running side by side apart; the removal clears what
    // an earlier process with the same number may have left.
    fs::path root = fs::temp_directory_path() / ("kerbside-options-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Only empty folders are made, so the search has to succeed on the folders alone, without any
    // asset file in them.
    auto make_assets = [&](const fs::path& dir) {
        fs::create_directories(root / dir / "assets" / "scenes");
    };
    make_assets("build");                           // the build tree: assets beside the program
    make_assets("usr/share/games/kerbside");        // a package unpacked under root/usr
    make_assets("configured/share/games/kerbside"); // where the build said it would install
    fs::create_directories(root / "usr/games");
    fs::create_directories(root / "elsewhere");

    struct Case {
        fs::path exe, configured, expected; // expected empty: not found
    };
    // Counted from the program's own folder: from root/usr/games it leads to
    // root/usr/share/games/kerbside.
    const fs::path rel = "../share/games/kerbside";
    // At most one of the candidate places exists for each row, so the rows prove that each place
    // is tried but not which one wins when several exist. An empty exe stands for a program whose
    // own path is unknown, which leaves the configured folder.
    const Case cases[] = {
        {root / "build/kerbside", root / "nowhere", root / "build/assets"},
        {root / "usr/games/kerbside", root / "nowhere", root / "usr/share/games/kerbside/assets"},
        {root / "elsewhere/kerbside", root / "configured/share/games/kerbside",
         root / "configured/share/games/kerbside/assets"},
        {"", root / "configured/share/games/kerbside",
         root / "configured/share/games/kerbside/assets"},
        {root / "elsewhere/kerbside", root / "nowhere", ""},
    };
    for (const Case& c : cases) {
        std::string error;
        fs::path found = kerbside::find_assets_from(c.exe, rel, c.configured, error);
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << found;
            EXPECT_THAT(error, HasSubstr("cannot find the game's assets"));
            // The message has to name a place that was searched, here the configured folder with
            // "assets" added.
            EXPECT_THAT(error, HasSubstr((root / "nowhere/assets").string()));
        } else {
            EXPECT_EQ(error, "") << c.exe;
            // The result comes back with links and ".." resolved, so the expected path is resolved
            // as well; otherwise a temporary folder reached through a link would make equal places
            // compare as different.
            EXPECT_EQ(found, fs::weakly_canonical(c.expected)) << c.exe;
        }
    }
    fs::remove_all(root);
}

} // namespace
