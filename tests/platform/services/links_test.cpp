#include "platform/services/links.hpp"

#include "platform/services/diagnostic_log.hpp"

#include "temp_dir.hpp"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace kerbside {
namespace {

using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::filesystem::path source_dir() {
#ifdef KERBSIDE_SOURCE_DIR
    return KERBSIDE_SOURCE_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
#endif
}

TEST(OpenableUrl, OnlyPlainHttpAndHttpsAddresses) {
    for (const char* url :
         {"http://kerbside.example", "https://kerbside.example/store?id=1&x=%20y#top",
          "HTTPS://Kerbside.example/", "HtTp://a", "https://kerbside.example/caf\xC3\xA9"}) {
        EXPECT_TRUE(is_openable_url(url)) << url;
    }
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
    links.set_address("Promo1", "javascript:alert(1)");
    links.set_address("Promo2", "-https://kerbside.example");
    links.set_address("Promo3", "file:///etc/passwd");
    RecordingOpener opener;
    std::string refusal;

    EXPECT_TRUE(links.open("RateUs", opener, &refusal));
    EXPECT_THAT(refusal, IsEmpty());
    for (const char* name : {"Promo1", "Promo2", "Promo3", "Promo4", "Unknown", "rateus"}) {
        refusal.clear();
        EXPECT_FALSE(links.open(name, opener, &refusal)) << name;
        EXPECT_THAT(refusal, HasSubstr(name));
    }
    EXPECT_THAT(opener.opened, ElementsAre("https://kerbside.example/store"));

    opener.result = false;
    EXPECT_FALSE(links.open("RateUs", opener, &refusal));
    EXPECT_THAT(refusal, HasSubstr("could not open"));
    EXPECT_FALSE(links.set_address("Promo9", "https://x.example"));
}

TEST(Links, TheShippedSettingsFileHasEverySafeAddress) {
    std::string error;
    const Links links = Links::load(source_dir() / "config" / "links.json", error);
    EXPECT_THAT(error, IsEmpty());
    RecordingOpener opener;
    for (const auto name : Links::names)
        EXPECT_TRUE(links.open(name, opener)) << name;
    EXPECT_EQ(opener.opened.size(), Links::names.size());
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
    };
    TempDir dir;
    const auto file = dir.path() / "links.json";
    for (const auto& c : cases) {
        write_file(file, c.text);
        std::string error;
        Links::load(file, error);
        EXPECT_THAT(error, HasSubstr(file.string())) << c.name;
        for (const auto& part : c.expected)
            EXPECT_THAT(error, HasSubstr(part)) << c.name;
    }

    std::string error;
    Links::load(dir.path() / "missing.json", error);
    EXPECT_THAT(error, HasSubstr((dir.path() / "missing.json").string()));
    EXPECT_THAT(error, HasSubstr("missing"));
}

TEST(Links, LoadKeepsGoodLinksAndLeavesMissingOnesEmpty) {
    TempDir dir;
    const auto file = dir.path() / "links.json";
    write_file(file, "{ // comments are fine\n \"RateUs\": \"https://a.example/store\", \"Nope\": "
                     "\"https://b.example\" }");
    std::string error;
    const Links links = Links::load(file, error);
    EXPECT_THAT(error, HasSubstr("Nope"));
    EXPECT_EQ(links.address("RateUs"), "https://a.example/store");
    EXPECT_EQ(links.address("MoreGames"), "");
    EXPECT_EQ(links.address("Nope"), "");

    write_file(file, "{ \"PrivacyPolicy\": \"https://a.example/privacy\" }");
    EXPECT_EQ(Links::load(file, error).address("PrivacyPolicy"), "https://a.example/privacy");
    EXPECT_THAT(error, IsEmpty()) << "a name left out is not an error";
}

// Waits (bounded) for a started program to do its part; the opener itself never waits.
template <class Done>
bool eventually(Done done) {
    for (int i = 0; i < 500; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(LoggingOpener, LogsWhatItWouldOpenAndRefusesWhatXdgOpenerRefuses) {
    DiagnosticLog log;
    LoggingOpener opener(log);
    EXPECT_TRUE(opener.open_url("https://kerbside.example/store"));
    EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
    EXPECT_FALSE(opener.open_url("-https://kerbside.example"));
    EXPECT_THAT(log.lines(), ElementsAre("would open https://kerbside.example/store"));
}

TEST(XdgOpener, PassesTheAddressAsOneArgumentWithoutAShell) {
    TempDir dir;
    const auto program = dir.path() / "fake-open";
    const auto out = dir.path() / "argv.txt";
    write_file(program, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out.string() +
                            ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" + out.string() + "\"\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const auto pwned = dir.path() / "pwned";
    const std::string url =
        "https://kerbside.example/?a=1&b=$(touch${IFS}" + pwned.string() + ")';\"`id`";

    XdgOpener opener(program.string());
    ASSERT_TRUE(opener.open_url(url));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out); }));
    EXPECT_EQ(read_file(out), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(pwned));
    EXPECT_TRUE(eventually([&] { return opener.reap_finished() == 0; }));

    std::filesystem::remove(out);
    EXPECT_FALSE(opener.open_url("-https://kerbside.example"));
    EXPECT_FALSE(opener.open_url("file:///etc/passwd"));
    EXPECT_EQ(opener.reap_finished(), 0u) << "refused addresses start nothing";

    XdgOpener missing((dir.path() / "no-such-program").string());
    EXPECT_FALSE(missing.open_url("https://kerbside.example"));
}

} // namespace
} // namespace kerbside
