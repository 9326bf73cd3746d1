// Outside links from a whole game: the window hands them to the desktop's opener, a headless run
// only logs them. An opener of the test's own shows what the game handed over; a stand-in
// "xdg-open" first on PATH shows that the window's default opener starts it.
#include "app/core/scenario.hpp"
#include "platform/services/links.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kerbside {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The wait of 1.5 s goes past the splash to the garage's menu, where the button is. Printing the
// log puts its lines into the output that the tests search.
const char* kTapRateUs = "set store GetInfo 1\nwait 1.5\ntap button:MAINMENU.RateUs\nprint log\n";
const char* kTapPrivacy = "set store GetInfo 1\nwait 1.5\ntap button:MAINMENU.pp\nprint log\n";

class LinksRunTest : public ::testing::Test {
protected:
    LinksRunTest() {
        dir_ = fs::temp_directory_path() /
               ("kerbside-links-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "data");
        // The game's own assets beside a links file of this test's own.
        fs::create_directories(dir_ / "game" / "config");
        // A link saves copying the assets and gives them a new neighbour, game/config. Resolving
        // the link would lead back to the source tree and its own neighbours.
        fs::create_directory_symlink(fs::path(KERBSIDE_SOURCE_DIR) / "assets",
                                     dir_ / "game" / "assets");
        std::ofstream(dir_ / "game" / "config" / "links.json")
            << R"({ "RateUs": "https://links.example/store", "MoreGames": "" })";
        opened_ = dir_ / "opened.txt";
        fs::path opener = dir_ / "bin" / "xdg-open";
        // The address is written under a temporary name and then renamed. A rename within one
        // folder happens in one step, so once opened.txt exists it holds the whole address.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << opened_.string()
                              << ".tmp\"\nmv \"" << opened_.string() << ".tmp\" \""
                              << opened_.string() << "\"\n";
        ::chmod(opener.c_str(), 0755);
        const char* path = std::getenv("PATH");
        // getenv gives null when PATH is unset, and a string must not be built from null. The copy
        // is made before setenv, which may invalidate the pointer.
        saved_path_ = path ? path : "";
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + saved_path_).c_str(), 1);
    }
    ~LinksRunTest() override {
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    // Plays the script against a game host, windowed (as the window runs it) or headless, with
    // the shipped links file or this test's own, and the opener given (null: the game's own).
    // Any program the opener started has finished when it returns.
    std::string play(bool headless, const std::string& script, bool own_links = false,
                     std::unique_ptr<UrlOpener> opener = nullptr) {
        Options o;
        o.headless = headless;
        o.data_dir = dir_ / "data";
        o.assets = own_links ? dir_ / "game" / "assets" : fs::path(KERBSIDE_SOURCE_DIR) / "assets";
        std::ostringstream out;
        GameHost host(o, out, nullptr, std::move(opener));
        host.start();
        Scenario scenario(host, out);
        std::istringstream in(script);
        scenario.run(in, "script");
        if (headless) {
            EXPECT_NE(dynamic_cast<LoggingOpener*>(&host.opener()), nullptr)
                << "a headless run can only log a link";
        }
        if (auto* xdg = dynamic_cast<XdgOpener*>(&host.opener())) xdg->wait_finished();
        return out.str();
    }

    fs::path dir_;
    fs::path opened_; // what the stand-in was asked to open
    std::string saved_path_;
};

// An opener of the test's own: what the game handed it outlives the game.
class HandedTo final : public UrlOpener {
public:
    explicit HandedTo(std::vector<std::string>& handed) : handed_(handed) {}
    bool open_url(const std::string& url) override {
        handed_.push_back(url);
        return true;
    }
    bool open_file(const fs::path& file) override {
        handed_.push_back(file_url(file));
        return true;
    }

private:
    std::vector<std::string>& handed_;
};

std::string privacy_page_url() {
    return file_url(fs::canonical(fs::path(KERBSIDE_SOURCE_DIR) / "assets" / "privacy.html"));
}

TEST_F(LinksRunTest, AHeadlessRunLogsTheLinkAndStartsNothing) {
    std::vector<std::string> handed;
    std::string out =
        play(true, kTapRateUs, /*own_links=*/true, std::make_unique<HandedTo>(handed));
    EXPECT_THAT(out, HasSubstr("log would open https://links.example/store\n"));
    out = play(true, kTapPrivacy, false, std::make_unique<HandedTo>(handed));
    EXPECT_THAT(out, HasSubstr("log would open " + privacy_page_url() + "\n"));
    EXPECT_THAT(handed, IsEmpty()) << "not even an opener it was given";
    out = play(true, kTapRateUs, /*own_links=*/true);
    EXPECT_THAT(out, HasSubstr("log would open https://links.example/store\n"));
    EXPECT_FALSE(fs::exists(opened_));
}

TEST_F(LinksRunTest, TheShippedLinksLeaveTheStoreButtonsOut) {
    std::string out = play(true, "set store GetInfo 1\nwait 1.5\nprint shown /UI/MainPanel/RateUs\n"
                                 "print shown /UI/MainPanel/MoreGames\n"
                                 "print shown /UI/MainPanel/Games/Lessons\n");
    EXPECT_THAT(out, HasSubstr("shown /UI/MainPanel/RateUs false\n"));
    EXPECT_THAT(out, HasSubstr("shown /UI/MainPanel/MoreGames false\n"));
    // A button of the same panel that is shown proves the menu was up, so the two "false" answers
    // above are not merely those of a hidden panel.
    EXPECT_THAT(out, HasSubstr("shown /UI/MainPanel/Games/Lessons true\n"));
}

TEST_F(LinksRunTest, TheWindowedGameHandsTheLinkToTheDesktopOpener) {
    struct Case {
        const char* script;
        bool own_links;
        std::string address;
    };
    const Case cases[] = {{kTapRateUs, true, "https://links.example/store"},
                          {kTapPrivacy, false, privacy_page_url()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        std::vector<std::string> handed;
        std::string out = play(false, c.script, c.own_links, std::make_unique<HandedTo>(handed));
        EXPECT_THAT(out, Not(HasSubstr("would open")));
        EXPECT_THAT(handed, ElementsAre(c.address));

        // The window's own opener: the desktop's xdg-open, given the address.
        fs::remove(opened_);
        out = play(false, c.script, c.own_links);
        EXPECT_THAT(out, Not(HasSubstr("would open")));
        ASSERT_TRUE(fs::exists(opened_));
        std::ifstream in(opened_);
        std::string address((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(address, c.address);
    }
}

} // namespace
} // namespace kerbside
