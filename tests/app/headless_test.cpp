// The kerbside program run headless, as a tester or CI would run it.
#include "support/run_program.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using kerbside::testing::Outcome;

// Runs the built kerbside program as a child process and checks its exit status and printed text.
// Each test gets its own data folder, made before it and removed after it, and runs within one
// test share that folder, so progress saved by one is seen by the next. Most tests go through run,
// which feeds a script to standard input; the file-failure test builds its own shell commands
// because it needs other data folders and an environment variable. The expected statuses are 0 for
// success, 2 for input or files refused, and 1 for output that fails while being written.
class HeadlessTest : public ::testing::Test {
protected:
    HeadlessTest() {
        // The process id and test name together keep tests apart even when several test programs
        // run in parallel. GoogleTest sets the current test before it constructs the fixture, so
        // the name can be read here.
        data_ = fs::temp_directory_path() /
                ("kerbside-headless-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_);
        fs::create_directories(data_);
    }
    ~HeadlessTest() override { fs::remove_all(data_); }

    // Runs kerbside with `args`; `script`, when given, goes to its standard input.
    Outcome run(const std::string& args, const std::string& script = "") {
        // The arguments are pasted in as text, so one string can hold several options, and a path
        // with spaces would be split.
        std::string cmd = "--data-dir " + data_.string() + " " + args;
        if (!script.empty()) {
            fs::path in = data_ / "script.txt";
            // The temporary stream closes at the end of this statement, so the script is fully on
            // disk before the program starts. A later run in the same test overwrites it.
            std::ofstream(in) << script;
            cmd += " < " + in.string();
        }
        return kerbside::testing::run_kerbside(cmd);
    }
    std::string fixture() {
        return std::string(KERBSIDE_SOURCE_DIR) + "/tests/app/fixtures/assets";
    }

    fs::path data_;
};

TEST_F(HeadlessTest, TheSplashHandsOverToTheGarageAfterOneSecond) {
    // Two seconds leave room for the change of scene at one second, and the log's time stamps pin
    // it to the millisecond.
    Outcome r = run("--headless --seconds 2 --log");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[   0.000] scene Splash\n"));
    EXPECT_THAT(r.output, HasSubstr("[   1.000] scene Garage\n"));
}

TEST_F(HeadlessTest, AScriptWaitsAndPrints) {
    // The script's comment line prints nothing, and comparing the whole output shows that nothing
    // else is printed either.
    Outcome r = run("--headless --script -", "# from launch\nwait 1.5\nprint scene\nprint time\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "scene Garage\ntime 1.5\n");
}

TEST_F(HeadlessTest, ScriptsTapTypeSetAndPrint) {
    // The order matters: the settings panel is hidden until Open is tapped, and the tap on Name
    // gives that field the focus that type and clear need. type takes the rest of the line as it
    // stands, quotes and accents included, while set store strips the quotes around a value.
    Outcome r = run("--headless --assets " + fixture() + " --script -", R"(
wait 1
print shown /UI/Settings
tap /UI/Main/Open
print shown /UI/Settings
tap /UI/Settings/Name
type Zoë "the driver"
print text /UI/Settings/Name
clear
print text /UI/Settings/Name
type again
print text /UI/Settings/Name
set store Dollars 15000
set store UserName "12"
set store Nickname ""
set store Town "Kerb side"
print store Dollars
print store UserName
print store Nickname
print store Town
print store never
print text /UI/Main/Open>0
frames 3
print time
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // An empty text or stored value prints as a pair of quotes, and a key that was never set
    // prints 0. The time is 1 second of waiting plus 3 frames of 1/60, so 1.05: taps, typing and
    // prints take no game time.
    EXPECT_EQ(r.output, "shown /UI/Settings false\nshown /UI/Settings true\n"
                        "text /UI/Settings/Name Zoë \"the driver\"\n"
                        "text /UI/Settings/Name \"\"\ntext /UI/Settings/Name again\n"
                        "store Dollars 15000\nstore UserName 12\nstore Nickname \"\"\n"
                        "store Town Kerb side\nstore never 0\n"
                        "text /UI/Main/Open>0 SETTINGS\ntime 1.05\n");
}

TEST_F(HeadlessTest, BadScriptLinesStopWithTheLineAndStatusTwo) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"wait 1\nfly away\n", "stdin:2: unknown command \"fly\""},
        {"wait 1\n\n# nothing\ntap /UI/Nowhere\n",
         "stdin:4: \"/UI/Nowhere\" names nothing in scene Garage"},
        {"print value Nobody.field\n", "stdin:1: no run-wide value Nobody.field"},
        {"wait soon\n", "stdin:1: wait needs seconds"},
        // Past an hour of game time, or no time at all: refused before a frame is played.
        {"wait 1e300\n", "stdin:1: wait needs seconds from 0 to 3600 (an hour of game time), "
                         "got \"1e300\""},
        {"wait 1\nwait -1\n", "stdin:2: wait needs seconds from 0 to 3600"},
        {"wait nan\n", "stdin:1: wait needs seconds from 0 to 3600"},
        {"wait 3600.02\n", "stdin:1: wait needs seconds from 0 to 3600"},
        {"frames 216001\n", "stdin:1: frames needs a count from 0 to 216000 (an hour of game "
                            "time), got \"216001\""},
        {"frames 99999999999999999999\n", "stdin:1: frames needs a count from 0 to 216000"},
        {"frames -1\n", "stdin:1: frames needs a count"},
        {"wait 1\ntype hello\n", "stdin:2: no text field has focus"},
        {"wait 1\nclear\n", "stdin:2: no text field has focus"},
        // A print that fails prints nothing of its own line: the message stands alone.
        {"wait 1\nprint scene\nprint shown /UI/Nowhere\n",
         "scene Garage\nkerbside: stdin:3: \"/UI/Nowhere\" names nothing in scene Garage\n"},
        {"wait 1\nprint text /UI/Main\n",
         "kerbside: stdin:2: \"/UI/Main\" has no label or text field\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome r = run("--headless --assets " + fixture() + " --script -", c.script);
        EXPECT_EQ(r.status, 2);
        // A message ending in a newline is the whole expected output, which also proves that a
        // failed print left no partial line. Any other message need only appear somewhere in it.
        if (std::string_view(c.message).ends_with('\n'))
            EXPECT_EQ(r.output, c.message);
        else
            EXPECT_THAT(r.output, HasSubstr(c.message));
    }
}

TEST_F(HeadlessTest, ABrokenSceneFileStopsTheGameWithStatusTwo) {
    fs::path assets = data_ / "assets";
    // Works on a copy, because the next step overwrites a scene file and the source tree's fixture
    // must stay as it is.
    fs::copy(fixture(), assets, fs::copy_options::recursive);
    std::ofstream(assets / "scenes" / "Garage.json")
        << R"({ "objects": [ { "name": "Main", "behaviours": [ { "type": "NoSuchThing" } ] } ] })";
    // The run has to outlast the one-second splash, since the broken scene is the one that follows
    // it.
    Outcome r = run("--headless --seconds 2 --assets " + assets.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.output,
                HasSubstr("Garage.json: object /Main: unknown behaviour \"NoSuchThing\""));
    // Counting newlines shows that the error is printed once and that the game does not go on to
    // report it again.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << "one message: " << r.output;
}

TEST_F(HeadlessTest, TheCommandLineIsChecked) {
    EXPECT_EQ(run("--bogus").status, 2);
    EXPECT_THAT(run("--bogus").output, HasSubstr("unknown option \"--bogus\""));
    // A word where a number belongs is refused like an unknown option, with status 2.
    EXPECT_EQ(run("--headless --fps zero").status, 2);
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* flag : {"--headless", "--seconds", "--fps", "--seed", "--data-dir", "--assets",
                             "--log", "--script"})
        EXPECT_THAT(help.output, HasSubstr(flag));
}

TEST_F(HeadlessTest, ProgressIsKeptInTheDataFolder) {
    // The two runs are separate processes, so the 42 can only reach the second through the data
    // folder.
    EXPECT_EQ(run("--headless --script -", "set store Dollars 42\n").status, 0);
    EXPECT_TRUE(fs::exists(data_ / "progress.db"));
    EXPECT_EQ(run("--headless --script -", "print store Dollars\n").output, "store Dollars 42\n");
}

// A tester's `set value` far outside the five cars, five lessons and twenty courses: the scene
// shows nothing for it and plays on, and the next level's number does not overflow.
TEST_F(HeadlessTest, ACarOrLevelNumberOutOfRangeIsIgnored) {
    // These three scripts build on each other: garage gets past the splash and through the menu,
    // then lesson and course each go on from there to choose a level in their own mode. GetInfo is
    // stored first, before the garage scene appears.
    const std::string garage = "set store GetInfo 1\nwait 1.5\ntap button:MAINMENU.play\n"
                               "wait 3.5\ntap button:MAINMENU.Equip\nwait 0.5\n";
    const std::string lesson = garage + "place GaragePlayer at tagged:StopGarage:1\n"
                                        "tap button:MAINMENU.modeone\ntap MAINMENU.L1button\n"
                                        "tap button:MAINMENU.SelectLevel\n";
    const std::string course = garage + "tap button:MAINMENU.modetwo\nwait 1\n"
                                        "tap LevelLockImagesM2.level1\n"
                                        "tap button:MAINMENU.SelectLevelM2\n";
    struct Case {
        std::string start, values, then, expected;
    };
    // The values are the ends of a 32-bit int and numbers just outside the ranges, such as car 6
    // or car 0. With the level at 2147483647, going to the next one must not add 1, so the first
    // case expects the same number back. The course cases change only LevelNoM2, which is why
    // LevelNo still prints 0.
    const Case cases[] = {
        {lesson, "set value Store.CarNo -2147483648\nset value MAINMENU.LevelNo 2147483647\n",
         "call GameController.enginestart\ncall GameController.next\nwait 3\n",
         "scene GamePlay\nvalue MAINMENU.LevelNo 2147483647\n"},
        {lesson, "set value Store.CarNo 6\nset value MAINMENU.LevelNo -1\n",
         "call GameController.enginestart\ncall GameController.RESTART\nwait 3\n",
         "scene GamePlay\nvalue MAINMENU.LevelNo -1\n"},
        {course, "set value Store.CarNo -2147483648\nset value MAINMENU.LevelNoM2 2147483647\n",
         "call GameControllerM2.enginestart\ncall GameControllerM2.nextM2\nwait 3\n",
         "scene Garage\nvalue MAINMENU.LevelNo 0\n"},
        {course, "set value Store.CarNo 0\nset value MAINMENU.LevelNoM2 -2147483648\n",
         "call GameControllerM2.enginestart\ncall GameControllerM2.RESTART\nwait 3\n",
         "scene 2ndMode\nvalue MAINMENU.LevelNo 0\n"},
    };
    for (const Case& c : cases) {
        // The bad values are set after the level is chosen, and the long wait then lets the
        // level's scene come up with them in place before its controller is called.
        Outcome r = run("--headless --script -", c.start + c.values + "wait 12\n" + c.then +
                                                     "print scene\nprint value MAINMENU.LevelNo\n");
        EXPECT_EQ(r.status, 0) << c.values << r.output;
        // Comparing the whole output also fails the case if any warning or error was printed on
        // the way.
        EXPECT_EQ(r.output, c.expected) << c.values;
    }
}

// A file the run cannot read or write ends it with a message and a failing status: an empty
// --data-dir (which would quietly be the player's own save), a script that is a folder, a pipe
// or endless, a recording or events file in a folder that is not there, and a recording, events
// file or level map on a full disk.
TEST_F(HeadlessTest, FilesThatCannotBeReadOrWrittenEndTheRunWithAFailure) {
    const fs::path folder = data_ / "scripts";
    fs::create_directories(folder);
    const fs::path pipe = data_ / "pipe.txt";
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. The program must therefore refuse it by its kind, or this test would hang.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Where an empty --data-dir would lead, had it been taken for the default.
    const fs::path home = data_ / "home";
    // Set only in front of the commands that need it, so the variable reaches the child process
    // and not the test program itself.
    const std::string env = "XDG_DATA_HOME=" + home.string() + " ";
    struct Case {
        std::string command;
        int status;
        std::string said;
    };
    const std::string bin = KERBSIDE_BINARY;
    const std::string data = " --data-dir " + (data_ / "data").string();
    // The status tells when the failure came. Linux lets /dev/full be opened but fails its writes
    // for lack of space, so those runs start and end with 1; a path in a missing folder cannot be
    // created at all and gives 2 at once. /dev/zero never sends a newline, so as standard input it
    // is stopped by the limit on a line's length.
    const Case cases[] = {
        {env + bin + " --headless --seconds 0.1 --data-dir ''", 2,
         "--data-dir needs a value, not an empty text"},
        {env + bin + " --headless --seconds 0.1 --assets ''" + data, 2,
         "--assets needs a value, not an empty text"},
        {bin + " --headless" + data + " --script " + folder.string(), 2,
         "cannot read the script " + folder.string() + ": a folder, not a file"},
        {bin + " --headless" + data + " --script " + pipe.string(), 2,
         "cannot read the script " + pipe.string() + ": a named pipe, not a file"},
        {bin + " --headless" + data + " --script /dev/zero", 2,
         "cannot read the script /dev/zero: a device, not a file"},
        {bin + " --headless" + data + " --script - < /dev/zero", 2,
         "stdin:1: the line is longer than 64 KB"},
        {bin + " --headless --seconds 0.5" + data + " --record /dev/full", 1,
         "cannot write the recording /dev/full: No space left on device"},
        {bin + " --headless" + data + " --autoplay lesson 1 --events /dev/full", 1,
         "cannot write the events file /dev/full: No space left on device"},
        {bin + " --headless" + data + " --autoplay lesson 1 --record /dev/full", 1,
         "cannot write the recording /dev/full: No space left on device"},
        // A file that cannot even be made is refused before anything is played.
        {bin + " --headless --seconds 0.5" + data + " --record " + (folder / "no/r.rec").string(),
         2, "cannot write the recording " + (folder / "no/r.rec").string()},
        {bin + " --headless" + data + " --autoplay lesson 1 --events " +
             (folder / "no/e.json").string(),
         2, "cannot write the events file " + (folder / "no/e.json").string()},
    };
    for (const Case& c : cases) {
        // popen captures only standard output, so the error messages are folded into it here.
        std::string cmd = c.command + " 2>&1";
        Outcome r;
        FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        // Reads until the program closes its end; closing the pipe earlier could cut off its
        // output or stop it in the middle of a write.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            r.output.append(buf, n);
        const int st = ::pclose(p);
        // An end that is not a normal exit, such as a crash, becomes -1, which no case expects.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("kerbside: " + c.said)) << c.command;
    }
    // Checked after all the cases: the variable pointed the default save at this folder, which was
    // never created by the test, so its existence would mean that an empty value had been taken
    // for the default.
    EXPECT_FALSE(fs::exists(home)) << "an empty --data-dir reached the default save";
}

} // namespace
