#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kerbside {

// Hands an address to the system's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open_url(const std::string& url) = 0;
};

// True for an http:// or https:// address (scheme in any case) with a host part and no spaces
// or control characters. Nothing else is ever handed to the system: a file: or javascript:
// address could run something, and one starting with '-' would read as an option.
bool is_openable_url(std::string_view url);

// Opens addresses with xdg-open, started directly with the address as its one argument (no
// shell in between), in its own process group so that a Ctrl-C aimed at the game leaves the
// browser alone. It does not wait for the program: finished ones are reaped, without blocking,
// at the next open_url, at reap_finished() and on destruction; any still running then are
// reaped by the system when the game ends. Refuses addresses is_openable_url rejects.
class XdgOpener final : public UrlOpener {
public:
    explicit XdgOpener(std::string program = "xdg-open");
    ~XdgOpener() override;
    XdgOpener(const XdgOpener&) = delete;
    XdgOpener& operator=(const XdgOpener&) = delete;

    bool open_url(const std::string& url) override;
    // Reaps the openers that have finished; returns how many are still running.
    std::size_t reap_finished();

private:
    std::string program_;
    std::vector<pid_t> running_;
};

class DiagnosticLog;

// For runs that must stay inside the process (the headless runner: tests, CI): opens nothing and
// writes "would open ADDRESS" to the diagnostic log instead. Refuses what XdgOpener refuses.
class LoggingOpener final : public UrlOpener {
public:
    explicit LoggingOpener(DiagnosticLog& log) : log_(log) {}
    bool open_url(const std::string& url) override;

private:
    DiagnosticLog& log_;
};

// For tests: keeps every address it is asked to open and answers `result`.
class RecordingOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool result = true;

    bool open_url(const std::string& url) override {
        opened.push_back(url);
        return result;
    }
};

// The game's outside addresses, read from config/links.json: an object of name -> address,
// comments allowed, for example { "RateUs": "https://kerbside.example/store" }.
class Links {
public:
    // RateUs: the game's store page; MoreGames: the maker's page; PrivacyPolicy; Promo1..4: store
    // pages of four other titles.
    static constexpr std::array<std::string_view, 7> names = {
        "RateUs", "MoreGames", "PrivacyPolicy", "Promo1", "Promo2", "Promo3", "Promo4"};

    // Loads the settings file. Returns what could be read and fills `error` (empty when all is
    // well) with every problem found, one line each, each starting with the file's path:
    // missing or unreadable file, malformed JSON (with line and column), an unknown name, an
    // address that is not a text or not http/https. A name the file leaves out is not an error;
    // that link is empty.
    static Links load(const std::filesystem::path& file, std::string& error);

    // "" for a name that is unknown or not set.
    std::string address(std::string_view name) const;
    // Sets one address (tests, tools); false for an unknown name.
    bool set_address(std::string_view name, std::string address);

    // Opens the named link through the opener. Only addresses is_openable_url accepts are
    // opened; anything else is refused and returns false, with the reason in `refusal`. Also
    // false (with a reason) when the opener reports failure.
    bool open(std::string_view name, UrlOpener& opener, std::string* refusal = nullptr) const;

private:
    static std::size_t index_of(std::string_view name);

    std::array<std::string, names.size()> addresses_;
};

} // namespace kerbside
