// Damaged or hand-broken scene, template, level and list files: each one stops the load with one
// message that names the file it is in, never an abort, a wrapped number or a stack overflow.
#include "platform/services/temp_dir.hpp"
#include "support/engine_fixture.hpp"

#include <gmock/gmock.h>

#include <map>
#include <sys/stat.h>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using test_support::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

// Gives the files under test one behaviour with an integer field, a list of texts and an operation
// that takes an integer. Scenes reach it by the name "Counter", and buttons reach its operation by
// "call": "Add". The range checks on Count and on a button's "arg" are tested through it.
class Counter final : public Behaviour {
public:
    int Count = 0;
    std::vector<std::string> Names;
    void Add(int n) { Count += n; }
    static void describe(Schema<Counter>& s) {
        // Both fields are optional so that a scene can place a bare { "type": "Counter" }. The
        // button cases do that, and a required field would give them a second reason to fail.
        s.field("Count", &Counter::Count, optional());
        s.field("Names", &Counter::Names, optional());
        s.operation("Add", &Counter::Add);
    }
};

// Depth 3 gives [[[]]]. The brackets balance, so the text is valid JSON and can be refused for its
// depth alone. At 200'000 it is 400'000 characters, enough that a reader calling itself once per
// level could run out of stack.
std::string nested_arrays(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// {"children": [...]}: `n` objects, each placing template `tmpl` (plain objects when empty).
std::string children_of(const std::string& tmpl, int n) {
    std::string c;
    for (int i = 0; i < n; ++i) {
        c += i ? ", " : "";
        // The index keeps sibling names apart: children_of("t3", 2) lists { "template": "t3",
        // "name": "c0" } and { "template": "t3", "name": "c1" }. The brackets round the choice are
        // needed because + binds tighter than ?:.
        c += "{ " + (tmpl.empty() ? "" : "\"template\": \"" + tmpl + "\", ") + "\"name\": \"c" +
             std::to_string(i) + "\" }";
    }
    return R"({ "children": [ )" + c + " ] }";
}

// A small assets folder: a scene list naming "Main", a good template, a good level and lists.
class BadFilesTest : public testing::EngineFixture {
protected:
    BadFilesTest() : EngineFixture(testing::game_registry_with<Counter>({"Counter"})) {
        // Keys are paths below the assets folder. There is no scenes/Main.json here, so a test
        // supplies its own. The two cases that break scenes/scenes.json leave it out, which also
        // means the list's fault has to be reported before the absent scene is.
        files_ = {
            {"scenes/scenes.json", R"({ "scenes": ["Main"] })"},
            {"templates/crate.json", R"({ "mesh": { "shape": "box" },
                "children": [ { "name": "Lid", "position": [0, 1, 0] } ] })"},
            {"templates/road.json", R"({ "piece": {}, "mesh": { "shape": "box" } })"},
            {"levels/town.json", R"({ "pieces": [ { "piece": "road", "cell": [0, 0] } ],
                "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })"},
            {"lists.json", R"({ "names": ["Ann", "Bo"] })"},
        };
    }

    // Writes the folder with `changed` files put over the good ones and starts a game on it;
    // returns the load error ("" when it loaded).
    std::string error_of(const std::map<std::string, std::string>& changed) {
        // A fresh folder for each call, so a pipe, link or folder made for one case cannot be met
        // by the next.
        test_support::TempDir dir;
        // Works on a copy, because the case loop calls this many times on one fixture and a broken
        // file left in files_ would spoil the cases after it.
        auto files = files_;
        // Indexing replaces a good file that has the same path and adds one that is new:
        // "templates/crate.json" takes the place of the good crate, while "templates/cone.json"
        // joins the rest.
        for (auto& [path, text] : changed)
            files[path] = text;
        // Three texts are markers, not contents: "<folder>", "<pipe>" and "<zero>" make a
        // directory, a named pipe or a link to /dev/zero at that path. They must match the whole
        // text. The pipe has no writer and the device has no end, so a loader that simply opened
        // and read them would hang instead of failing.
        for (auto& [path, text] : files) {
            fs::create_directories((dir.path() / path).parent_path());
            if (text == "<folder>")
                fs::create_directories(dir.path() / path);
            else if (text == "<pipe>")
                ::mkfifo((dir.path() / path).c_str(), 0600);
            else if (text == "<zero>")
                fs::create_symlink("/dev/zero", dir.path() / path);
            else
                write_file(dir.path() / path, text);
        }
        // Declared after dir, so the engine is destroyed first, while the TempDir it was started
        // on still exists.
        Engine game(testing::game_registry_with<Counter>({"Counter"}), services(), dir.path());
        // The installs come before start(), since the load happens there and the scenes already
        // use "ui" and "button" entries.
        install_ui(game);
        install_physics(game);
        install_controls(game);
        // Just LoadError becomes a returned message. Another exception type leaves this function
        // and fails the test, so a fault in a file has to surface as a LoadError to satisfy a
        // case.
        try {
            game.start();
        } catch (const LoadError& e) {
            return e.what();
        }
        // The empty text stands for success, which is why the case loop first checks that the
        // message is not empty.
        return "";
    }

    // Relative path to file text. error_of reads it and leaves it as the constructor filled it.
    std::map<std::string, std::string> files_;
};

// Shows that the unchanged files load, so a failure in the cases below comes from what the case
// changed. It also holds the accepted ends of the 32-bit range: Count is 2147483647 and "arg" is
// -2147483648. The refused Count of 2147483648 further down is one past the first of them.
TEST_F(BadFilesTest, TheGoodFolderLoads) {
    EXPECT_EQ(error_of({{"scenes/Main.json", R"({ "objects": [
        { "template": "crate", "name": "Crate1" }, { "name": "Town", "level": "town" },
        { "name": "C", "behaviours": [ { "type": "Counter", "fields": {
            "Count": 2147483647, "Names": { "list": "names" } } } ] },
        { "name": "B", "ui": {}, "button": { "target": "/C", "call": "Add", "arg": -2147483648 } }
        ] })"}}),
              "");
}

// The file blamed is the one where the faulty text was written, not the one that led to it. A bad
// mesh inside templates/cone.json names that template first and then the object and scene that
// placed it; with nested templates, the inner one is named. A level or lists file that cannot be
// parsed is named itself.
TEST_F(BadFilesTest, EachBrokenFileIsNamedInOneMessage) {
    auto scene = [](const std::string& objects) {
        return std::map<std::string, std::string>{
            {"scenes/Main.json", R"({ "objects": [ )" + objects + " ] }"}};
    };
    // Takes the map by value and returns the changed copy, so calls can be nested to stack up
    // files. The last case nests three: t4 places 100 t3, each of those 100 t2, and each of those
    // 100 plain objects. That is 1 + 100 + 10'000 + 1'000'000 objects from four small files, far
    // past the limit of 100000.
    auto with = [](std::map<std::string, std::string> files, const std::string& path,
                   const std::string& text) {
        files[path] = text;
        return files;
    };
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        // Each part is looked for on its own, so neither their order nor the text between them is
        // checked. That leaves room for whatever the message puts before a file's relative path,
        // such as after "in ".
        std::vector<std::string> parts;
        // The default is a control character that no expected message contains, so cases without a
        // forbidden text pass this check. An empty default would not do, as the empty text is
        // found in every string. The two cases that set it place the good crate and break
        // something in the scene, so templates/crate.json must not be blamed.
        std::string absent = "\x01"; // a text the message must not hold
    };
    // The numbers are picked by which limit they pass. 1e400 is beyond a double (about 1.8e308),
    // so parsing itself fails; 1e39 fits a double but not a float (about 3.4e38), so it gets a
    // different message. 4294967299 is 2^32 + 3 and would wrap to a believable 3 in 32 bits;
    // 18446744073709551615 is 2^64 - 1 and would turn into -1. The level's 1e30 fits a float by
    // itself, so that fault is reported at the position of the placed piece.
    const Case cases[] = {
        {"a number past a double in a scene",
         scene(R"({ "name": "A",
                    "position": [1e400, 0, 0] })"),
         {"scenes/Main.json: not valid JSON at line 2", "1e400"}},
        {"a number past a float in a scene",
         scene(R"({ "name": "A", "scale": 1e39 })"),
         {"scenes/Main.json: the number 1e39 at line 1, column", "larger than any value"}},
        {"200 000 nested arrays in a scene",
         scene(R"({ "name": "A", "tag": )" + nested_arrays(200'000) + " }"),
         {"scenes/Main.json: arrays and objects nest more than 200 deep, at line 1"}},
        {"a broken scene list",
         {{"scenes/scenes.json", R"({ "scenes": ["Main" )"}},
         {"scenes/scenes.json: not valid JSON at line 1"}},
        {"a scene list that climbs out of the scenes folder",
         {{"scenes/scenes.json", R"({ "scenes": ["../levels/town"] })"}},
         {"scenes/scenes.json: scene names must be texts of letters"}},
        {"a scene that is a folder",
         {{"scenes/Main.json", "<folder>"}},
         {"scenes/Main.json: cannot be read"}},
        {"a fault inside a template",
         with(scene(R"({ "template": "cone", "name": "Cone1" })"), "templates/cone.json",
              R"({ "mesh": { "shape": "cnoe" } })"),
         {"templates/cone.json: template cone, object /Cone1 in ", "scenes/Main.json", "field mesh",
          "cnoe"}},
        {"a fault in a template's child",
         with(scene(R"({ "template": "box", "name": "Box1" })"), "templates/box.json",
              R"({ "children": [ { "name": "Lid", "scale": "big" } ] })"),
         {"templates/box.json: template box, object /Box1/Lid in ", "field scale"}},
        {"a fault in a template that another template uses",
         with(with(scene(R"({ "template": "outer", "name": "O" })"), "templates/outer.json",
                   R"({ "template": "inner", "tag": "Outer" })"),
              "templates/inner.json", R"({ "active": "yes" })"),
         {"templates/inner.json: template inner, object /O"}},
        {"a template's button bound to nothing",
         with(scene(R"({ "template": "knob", "name": "K" })"), "templates/knob.json",
              R"({ "ui": {}, "button": { "target": "/Nowhere", "call": "hide" } })"),
         {"templates/knob.json: template knob, object /K in ", "field button",
          "\"/Nowhere\" names no object"}},
        {"a template's behaviour field of the wrong kind",
         with(scene(R"({ "template": "counter", "name": "C" })"), "templates/counter.json",
              R"({ "behaviours": [ { "type": "Counter", "fields": { "Count": "many" } } ] })"),
         {"templates/counter.json: template counter, object /C in ", "behaviour Counter",
          "field Count", "expected an integer"}},
        {"a template's own materials",
         with(scene(R"({ "template": "lamp", "name": "L" })"), "templates/lamp.json",
              R"({ "materials": { "Glow": { "shine": 7 } }, "mesh": { "shape": "box" } })"),
         {"templates/lamp.json: template lamp in ", "scenes/Main.json, field material Glow",
          "from 0 to 1"}},
        {"a fault the scene writes over a good template is the scene's",
         scene(R"({ "template": "crate", "name": "Crate1", "mesh": { "shape": "nope" } })"),
         {"scenes/Main.json: object /Crate1, field mesh"},
         "templates/crate.json"},
        {"a child the scene adds to a template is the scene's",
         scene(R"({ "template": "crate", "name": "Crate1",
                    "children": [ { "name": "Handle", "rotation": "left" } ] })"),
         {"scenes/Main.json: object /Crate1/Handle, field rotation"},
         "templates/crate.json"},
        {"a template nested 200 000 deep",
         with(scene(R"({ "template": "deep", "name": "D" })"), "templates/deep.json",
              nested_arrays(200'000)),
         {"templates/deep.json: arrays and objects nest more than 200 deep"}},
        {"a template named by an absolute path",
         scene(R"({ "template": "/etc/passwd", "name": "P" })"),
         {"scenes/Main.json: object /P, field template",
          "unknown template \"/etc/passwd\" (a template file is named by letters"}},
        {"a template named by a path that climbs out",
         scene(R"({ "template": "../scenes/Main", "name": "P" })"),
         {"unknown template \"../scenes/Main\" (a template file is named by letters"}},
        {"a template that is a folder",
         with(scene(R"({ "template": "crate", "name": "C" })"), "templates/crate.json", "<folder>"),
         {"templates/crate.json: cannot be read (a folder, not a file)"}},
        {"a template that is a named pipe",
         with(scene(R"({ "template": "crate", "name": "C" })"), "templates/crate.json", "<pipe>"),
         {"templates/crate.json: cannot be read (a named pipe, not a file)"}},
        {"a level that is a device",
         with(scene(R"({ "name": "T", "level": "town" })"), "levels/town.json", "<zero>"),
         {"levels/town.json: cannot be read (a device, not a file)"}},
        {"a level named by a path that climbs out",
         scene(R"({ "name": "T", "level": "../scenes/Main" })"),
         {"scenes/Main.json: object /T, field level", "expected the name of a level file"}},
        {"a number past a double in a level",
         with(scene(R"({ "name": "T", "level": "town" })"), "levels/town.json",
              R"({ "cell": 1e400 })"),
         {"levels/town.json: not valid JSON at line 1", "1e400"}},
        {"a level nested 200 000 deep",
         with(scene(R"({ "name": "T", "level": "town" })"), "levels/town.json",
              nested_arrays(200'000)),
         {"levels/town.json: arrays and objects nest more than 200 deep"}},
        {"a level cell beyond what a position holds",
         with(scene(R"({ "name": "T", "level": "town" })"), "levels/town.json",
              R"({ "cell": 1e30, "pieces": [ { "piece": "road", "cell": [1e30, 0] } ],
                   "start": { "cell": [0, 0] }, "end": { "cell": [0, 1] } })"),
         {"scenes/Main.json: object /T/road 1, field position (level levels/town.json, piece "
          "road 1)"}},
        {"a broken lists file",
         with(scene(R"({ "name": "C", "behaviours": [ { "type": "Counter",
                         "fields": { "Names": { "list": "names" } } } ] })"),
              "lists.json", R"({ "names": [1e400] })"),
         {"lists.json: not valid JSON", "1e400"}},
        {"a button argument past 32 bits",
         scene(R"({ "name": "C", "behaviours": [ { "type": "Counter" } ] },
                  { "name": "B", "ui": {}, "button": { "target": "/C", "call": "Add",
                                                       "arg": 4294967299 } })"),
         {"scenes/Main.json: object /B, field button", "\"arg\" must be an integer from"}},
        {"a button argument past 64 bits",
         scene(R"({ "name": "C", "behaviours": [ { "type": "Counter" } ] },
                  { "name": "B", "ui": {}, "button": { "target": "/C", "call": "Add",
                                                       "arg": 18446744073709551615 } })"),
         {"field button", "\"arg\" must be an integer from"}},
        {"a button's way back that is not true or false",
         scene(R"({ "name": "C", "behaviours": [ { "type": "Counter" } ] },
                  { "name": "B", "ui": {}, "button": { "target": "/C", "call": "Add",
                                                       "back": "yes" } })"),
         {"scenes/Main.json: object /B, field button", "\"back\" must be true or false"}},
        {"an integer field past 32 bits",
         scene(R"({ "name": "C", "behaviours": [ { "type": "Counter",
                    "fields": { "Count": 2147483648 } } ] })"),
         {"object /C, behaviour Counter, field Count",
          "expected an integer from -2147483648 to 2147483647"}},
        {"an integer field past 64 bits",
         scene(R"({ "name": "C", "behaviours": [ { "type": "Counter",
                    "fields": { "Count": 18446744073709551615 } } ] })"),
         {"field Count", "expected an integer from"}},
        {"templates that place each other a million times",
         with(with(with(scene(R"({ "template": "t4", "name": "T" })"), "templates/t4.json",
                        children_of("t3", 100)),
                   "templates/t3.json", children_of("t2", 100)),
              "templates/t2.json", children_of("", 100)),
         {"more than 100000 objects"}},
    };
    for (const Case& c : cases) {
        // Adds the case's description to failures reported inside this turn of the loop; the
        // checks themselves are the same for all cases.
        SCOPED_TRACE(c.what);
        std::string msg = error_of(c.files);
        // A case that loads ends the whole test here, because ASSERT returns from the test body.
        // The checks after it use EXPECT, so a wrong message is reported and the later cases still
        // run.
        ASSERT_FALSE(msg.empty()) << "it loaded";
        for (auto& part : c.parts)
            EXPECT_THAT(msg, HasSubstr(part));
        EXPECT_THAT(msg, Not(HasSubstr(c.absent)));
        // Holds even where the broken file spans several lines, so a message may not quote the
        // text with its line breaks, nor end in one.
        EXPECT_EQ(msg.find('\n'), std::string::npos) << "one line: " << msg;
    }
}

} // namespace
} // namespace kerbside
