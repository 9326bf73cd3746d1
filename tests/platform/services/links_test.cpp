/*
 * Checks how named links are filled, refused and opened. Links gets its addresses from a JSON file
 * or from set_address, and its privacy page from a file inside the assets folder; open then looks
 * up a name and hands the address or file to an opener, or explains the refusal. RecordingOpener
 * shows what got that far, LoggingOpener writes it to a DiagnosticLog, and XdgOpener starts a
 * program with it. The tests build their files in a temporary folder, except the one that reads
 * the shipped settings.
 */
#include "platform/services/links.hpp"

#include "platform/services/diagnostic_log.hpp"

#include "temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kerbside {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::filesystem::path source_dir() {
#ifdef KERBSIDE_SOURCE_DIR
    return KERBSIDE_SOURCE_DIR;
#else
    // Climbs from this file through services, platform and tests to the root, one parent_path for
    // each step and one for the file name. Moving the file to another depth changes the number
    // needed.
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
#endif
}

TEST(OpenableUrl, OnlyPlainHttpAndHttpsAddresses) {
    // The scheme is matched without regard to case, and bytes above 0x7F, such as the UTF-8 é, are
    // allowed unescaped.
    for (const char* url :
         {"http://kerbside.example", "https://kerbside.example/store?id=1&x=%20y#top",
          "HTTPS://Kerbside.example/", "HtTp://a", "https://kerbside.example/caf\xC3\xA9"}) {
        EXPECT_TRUE(is_openable_url(url)) << url;
    }
    // Besides other schemes these cover a missing host, a missing slash, and blanks or control
    // characters anywhere, including 0x7F. A leading dash matters because the address becomes a
    // program argument and could be read as an option.
    for (const char* url :
         {"", "javascript:alert(1)", "file:///etc/passwd", "https://x y", "-https://x", "--help",
          " https://x", "ftp://x", "https://", "https:///path", "http:/x", "https:x",
          "mailto:a@kerbside.example", "https://x\ty", "https://x\n", "https://x\x7f",
          "javascript://%0Aalert(1)", "httpss://x"}) {
        EXPECT_FALSE(is_openable_url(url)) << url;
    }
}

TEST(Links, OpensOnlySafeAddressesThroughTheOpener) {
    Links links;
    links.set_address("RateUs", "https://kerbside.example/store");
    // The results of these three calls are not looked at; what counts is that open refuses the
    // names afterwards.
    links.set_address("Promo1", "javascript:alert(1)");
    links.set_address("Promo2", "-https://kerbside.example");
    links.set_address("Promo3", "file:///etc/passwd");
    RecordingOpener opener;
    std::string refusal;

    EXPECT_TRUE(links.open("RateUs", opener, &refusal));
    EXPECT_THAT(refusal, IsEmpty());
    // Promo4 is a known name without an address, Unknown is no link name, and "rateus" shows that
    // names are case-sensitive.
    for (const char* name : {"Promo1", "Promo2", "Promo3", "Promo4", "Unknown", "rateus"}) {
        // Emptied on each turn, so that a message left from the previous name cannot satisfy the
        // check.
        refusal.clear();
        EXPECT_FALSE(links.open(name, opener, &refusal)) << name;
        EXPECT_THAT(refusal, HasSubstr(name));
    }
    // Still one entry: the refused names never reached the opener.
    EXPECT_THAT(opener.opened, ElementsAre("https://kerbside.example/store"));

    // Now the address is fine and the opener itself fails, which has its own message.
    opener.result = false;
    EXPECT_FALSE(links.open("RateUs", opener, &refusal));
    EXPECT_THAT(refusal, HasSubstr("could not open"));
    // The address would pass, but a name outside the fixed set is not accepted.
    EXPECT_FALSE(links.set_address("Promo9", "https://x.example"));
}

TEST(Links, TheShippedSettingsHoldNoPlaceholdersAndThePrivacyPageOpensAsALocalFile) {
    std::string error;
    const auto assets = source_dir() / "assets";
    const Links links = Links::load(source_dir() / "config" / "links.json", assets, error);
    EXPECT_THAT(error, IsEmpty());
    for (const auto name : Links::names) {
        const std::string address = links.address(name);
        // A link may ship without an address; one that has an address must be openable.
        EXPECT_TRUE(address.empty() || is_openable_url(address)) << name;
        EXPECT_THAT(address, Not(HasSubstr(".example"))) << name;
    }
    RecordingOpener opener;
    EXPECT_TRUE(links.available(Links::privacy_policy));
    EXPECT_TRUE(links.open(Links::privacy_policy, opener));
    // The page is opened by its canonical path, so the expected URL has to be built from the
    // resolved path too, or a symlink on the way to the sources would break the match.
    EXPECT_THAT(opener.opened,
                ElementsAre(file_url(std::filesystem::canonical(assets / "privacy.html"))));
    // Ties the test to the wording of the page: rewriting that sentence means changing this line
    // as well.
    EXPECT_THAT(read_file(assets / "privacy.html"), HasSubstr("collects nothing"));
}

TEST(Links, LoadReportsWhatIsWrongWithTheFile) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"malformed",
         "{ \"RateUs\": \"https://a.example\",\n  \"MoreGames\" }",
         {"not valid JSON", "line 2"}},
        {"empty", "", {"not valid JSON"}},
        {"not an object", "[\"https://a.example\"]", {"expected an object"}},
        {"unknown name",
         "{ \"RateUs\": \"https://a.example\", \"Promo5\": \"https://b.example\" }",
         {"unknown link \"Promo5\"", "Promo4"}},
        {"not a text", "{ \"RateUs\": 5 }", {"\"RateUs\" must be a text"}},
        {"unsafe address",
         "{ \"RateUs\": \"file:///etc/passwd\" }",
         {"\"RateUs\" is not an http or https address"}},
        {"privacy as an address",
         "{ \"PrivacyPolicy\": \"https://a.example/privacy\" }",
         {"\"PrivacyPolicy\" takes no address", "privacy.html"}},
        {"title not a text",
         "{ \"Promo1\": { \"address\": \"https://a.example\", \"title\": 3 } }",
         {"the title of \"Promo1\" must be a text"}},
        {"unknown key",
         "{ \"Promo1\": { \"address\": \"\", \"icon\": \"x\" } }",
         {"unknown key \"icon\" in \"Promo1\""}},
        {"no address", "{ \"Promo2\": { \"title\": \"TWO\" } }", {"\"Promo2\" has no \"address\""}},
    };
    TempDir dir;
    const auto file = dir.path() / "links.json";
    for (const auto& c : cases) {
        write_file(file, c.text);
        std::string error;
        Links::load(file, source_dir() / "assets", error);
        // The message names the file whatever the problem is, so that a user knows which one to
        // mend.
        EXPECT_THAT(error, HasSubstr(file.string())) << c.name;
        for (const auto& part : c.expected)
            EXPECT_THAT(error, HasSubstr(part)) << c.name;
    }

    std::string error;
    Links::load(dir.path() / "missing.json", source_dir() / "assets", error);
    EXPECT_THAT(error, HasSubstr((dir.path() / "missing.json").string()));
    EXPECT_THAT(error, HasSubstr("missing"));

    // An empty object is valid settings, so the only thing left to report is the page: the
    // temporary folder serves as the assets folder and holds no privacy.html.
    write_file(file, "{}");
    const Links links = Links::load(file, dir.path(), error);
    EXPECT_THAT(error, HasSubstr((dir.path() / "privacy.html").string()));
    EXPECT_FALSE(links.available(Links::privacy_policy));
    RecordingOpener opener;
    std::string refusal;
    EXPECT_FALSE(links.open(Links::privacy_policy, opener, &refusal));
    EXPECT_THAT(refusal, HasSubstr("privacy policy page is missing"));
    EXPECT_THAT(opener.opened, IsEmpty());
}

// A links file that is a named pipe, a device or a folder, or one far too large, is refused with
// a message before it is read: the start neither waits on the pipe nor fills its memory.
TEST(Links, LoadRefusesWhatIsNoLinksFileWithoutReadingIt) {
    TempDir dir;
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a load
    // that opened it that way would hang the test.
    const auto pipe = dir.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const auto zero = dir.path() / "zero.json";
    // /dev/zero never reaches an end. It is tried through a symlink and directly, as the type that
    // counts is that of the link's target.
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto folder = dir.path() / "folder.json";
    std::filesystem::create_directory(folder);
    const auto huge = dir.path() / "huge.json";
    // Two MiB of blanks between braces is still valid JSON, so only the size can be the reason for
    // refusing it.
    write_file(huge, "{" + std::string(2u << 20, ' ') + "}");
    struct Case {
        std::filesystem::path file;
        const char* expected;
    };
    const Case cases[] = {
        {pipe, "a named pipe, not a file"},
        {zero, "a device, not a file"},
        {"/dev/zero", "a device, not a file"},
        {folder, "a folder, not a file"},
        {huge, "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        std::string error;
        const Links links = Links::load(c.file, source_dir() / "assets", error);
        EXPECT_THAT(error, HasSubstr(c.file.string() + ": the links file could not be read"))
            << c.file;
        EXPECT_THAT(error, HasSubstr(c.expected)) << c.file;
        // A refused file still yields a usable Links object, just without addresses.
        EXPECT_FALSE(links.available("RateUs")) << c.file;
    }
}

TEST(Links, LoadKeepsGoodLinksAndLeavesMissingOnesEmpty) {
    TempDir dir;
    const auto file = dir.path() / "links.json";
    // The unknown name is reported in error, but it does not cost the file its good link.
    write_file(file, "{ // comments are fine\n \"RateUs\": \"https://a.example/store\", \"Nope\": "
                     "\"https://b.example\" }");
    std::string error;
    const Links links = Links::load(file, source_dir() / "assets", error);
    EXPECT_THAT(error, HasSubstr("Nope"));
    EXPECT_EQ(links.address("RateUs"), "https://a.example/store");
    EXPECT_EQ(links.address("MoreGames"), "");
    // An unknown name reads as empty, just like the known MoreGames that the file leaves out.
    EXPECT_EQ(links.address("Nope"), "");

    write_file(file, "{ \"Promo1\": { \"address\": \"https://a.example/one\", \"title\": "
                     "\"ONE\" }, \"Promo2\": \"https://a.example/two\" }");
    // The error string still holds the message about Nope from the load above, so this load has to
    // empty it. Promo1 uses the object form with a title, Promo2 the short form, whose title stays
    // empty.
    const Links titled = Links::load(file, source_dir() / "assets", error);
    EXPECT_THAT(error, IsEmpty()) << "a name left out is not an error";
    EXPECT_EQ(titled.address("Promo1"), "https://a.example/one");
    EXPECT_EQ(titled.title("Promo1"), "ONE");
    EXPECT_EQ(titled.address("Promo2"), "https://a.example/two");
    EXPECT_EQ(titled.title("Promo2"), "");
    EXPECT_FALSE(titled.available("Promo3"));
}

TEST(Links, ThePrivacyPageIsOnlyARegularFileInsideTheAssetsFolder) {
    TempDir dir;
    const auto assets = dir.path() / "assets";
    std::filesystem::create_directories(assets / "sub");
    write_file(assets / "privacy.html", "inside");
    write_file(assets / "sub" / "page.html", "inside too");
    write_file(dir.path() / "outside.html", "outside");
    std::filesystem::create_symlink(dir.path() / "outside.html", assets / "link.html");
    std::filesystem::create_symlink(assets / "privacy.html", assets / "good_link.html");
    // As plain text this path begins with the path of the assets folder, so a comparison by string
    // prefix would wrongly take it as lying inside.
    std::filesystem::create_directories(dir.path() / "assets-other");
    write_file(dir.path() / "assets-other" / "privacy.html", "a folder sharing the prefix");
    struct Case {
        std::filesystem::path file;
        bool taken;
    };
    // What decides is where a path leads once links and ".." are resolved: sub/../privacy.html and
    // good_link.html end inside, link.html and ../outside.html do not. Folders are refused even
    // when they are inside, and so is the assets folder itself.
    const Case cases[] = {
        {assets / "privacy.html", true},
        {assets / "sub" / "page.html", true},
        {assets / "good_link.html", true},
        {assets / "sub" / ".." / "privacy.html", true},
        {assets / ".." / "outside.html", false},
        {assets / "link.html", false},
        {dir.path() / "assets-other" / "privacy.html", false},
        {assets / "sub", false},
        {assets, false},
        {assets / "missing.html", false},
    };
    for (const auto& c : cases) {
        Links links;
        EXPECT_EQ(links.set_privacy_file(assets, c.file), c.taken) << c.file;
        EXPECT_EQ(links.available(Links::privacy_policy), c.taken) << c.file;
    }

    Links links;
    ASSERT_TRUE(links.set_privacy_file(assets, assets / "privacy.html"));
    // The page was accepted a moment ago; open has to look at the file again instead of relying on
    // that earlier check.
    std::filesystem::remove(assets / "privacy.html");
    RecordingOpener opener;
    EXPECT_FALSE(links.open(Links::privacy_policy, opener)) << "gone since it was found";
    EXPECT_THAT(opener.opened, IsEmpty());
}

TEST(FileUrl, EncodesEverythingButPlainPathCharacters) {
    EXPECT_EQ(file_url("/usr/share/kerbside/assets/privacy.html"),
              "file:///usr/share/kerbside/assets/privacy.html");
    // Each byte outside the plain set becomes % and two hex digits, so the two bytes of é give
    // %C3%A9. Slash, tilde, underscore, dash and dot stay as they are.
    EXPECT_EQ(file_url("/home/a b/#x%y/\"q'\n/caf\xC3\xA9~_-.html"),
              "file:///home/a%20b/%23x%25y/%22q%27%0A/caf%C3%A9~_-.html");
    // A file URL needs an absolute path, so a relative one gives an empty string.
    EXPECT_EQ(file_url("relative/privacy.html"), "");
}

TEST(LoggingOpener, LogsWhatItWouldOpenAndRefusesWhatXdgOpenerRefuses) {
    DiagnosticLog log;
    LoggingOpener opener(log);
    EXPECT_TRUE(opener.open_url("https://kerbside.example/store"));
    EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
    EXPECT_FALSE(opener.open_url("-https://kerbside.example"));
    // One line for three calls: a refused address returns false and leaves nothing in the log.
    EXPECT_THAT(log.lines(), ElementsAre("would open https://kerbside.example/store"));

    TempDir dir;
    write_file(dir.path() / "privacy.html", "page");
    EXPECT_TRUE(opener.open_file(dir.path() / "privacy.html"));
    // A folder, a missing file and a relative path are each refused, so only the page adds a line.
    EXPECT_FALSE(opener.open_file(dir.path()));
    EXPECT_FALSE(opener.open_file(dir.path() / "missing.html"));
    EXPECT_FALSE(opener.open_file("privacy.html"));
    EXPECT_THAT(log.lines(), ElementsAre("would open https://kerbside.example/store",
                                         "would open " + file_url(dir.path() / "privacy.html")));
}

TEST(XdgOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    TempDir dir;
    const auto program = dir.path() / "fake-open";
    const auto out = dir.path() / "argv.txt";
    // The script prints the number of its arguments and then each argument, all followed by a bar,
    // so one argument gives "1|...|". It writes to a temporary name and renames it, so the output
    // file appears only when complete.
    write_file(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out.string() +
                            ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" + out.string() + "\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const auto pwned = dir.path() / "pwned";
    // A shell would run the parts in $( ) and backquotes and create the file "pwned". ${IFS} takes
    // the place of a blank, because an address containing a blank would be refused before any
    // program started.
    const std::string url =
        "https://kerbside.example/?a=1&b=$(touch${IFS}" + pwned.string() + ")';\"`id`";

    XdgOpener opener(program.string());
    ASSERT_TRUE(opener.open_url(url));
    // The program runs as a process of its own, so its output can be read only after this wait.
    opener.wait_finished();
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(read_file(out), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(pwned));

    // Removed so that the file can exist later only if a program was started again.
    std::filesystem::remove(out);
    EXPECT_FALSE(opener.open_url("-https://kerbside.example"));
    EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
    EXPECT_EQ(opener.reap_finished(), 0u) << "refused addresses start nothing";
    // Waiting before the check gives a program started by mistake the time to write its file.
    opener.wait_finished();
    EXPECT_FALSE(std::filesystem::exists(out)) << "refused addresses start nothing";

    // The blank in the name is encoded as %20 in the URL, and the page still arrives as one
    // argument.
    const auto page = dir.path() / "a page.html";
    write_file(page, "page");
    ASSERT_TRUE(opener.open_file(page));
    opener.wait_finished();
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(read_file(out), "1|" + file_url(page) + "|");
    std::filesystem::remove(out);
    EXPECT_FALSE(opener.open_file(dir.path()));
    EXPECT_FALSE(opener.open_file("a page.html"));
    EXPECT_EQ(opener.reap_finished(), 0u);
    opener.wait_finished();
    EXPECT_FALSE(std::filesystem::exists(out));

    XdgOpener missing((dir.path() / "no-such-program").string());
    // The address is fine here; false comes from the program that cannot be started, so the caller
    // learns of that too.
    EXPECT_FALSE(missing.open_url("https://kerbside.example"));
}

} // namespace
} // namespace kerbside
