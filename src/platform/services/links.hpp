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
    // Opens a page the game ships (the privacy policy) by its file:// address. Only Links
    // calls it, with a file it has found inside the assets folder.
    virtual bool open_file(const std::filesystem::path& file) = 0;
};

// True for an http:// or https:// address (scheme in any case) with a host part and no spaces
// or control characters. Nothing else from outside is ever handed to the system: a file: or
// javascript: address could run something, and one starting with '-' would read as an option.
bool is_openable_url(std::string_view url);

// The file:// address of an absolute path, every byte outside letters, digits, "-._~/"
// percent-encoded, so that the address holds no space, quote or control character. "" for a
// relative path.
std::string file_url(const std::filesystem::path& file);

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
    // Hands file_url(file) to the program; refuses a file that is not an absolute path to a
    // regular file.
    bool open_file(const std::filesystem::path& file) override;
    // Reaps the openers that have finished; returns how many are still running.
    std::size_t reap_finished();
    // Waits for every opener started so far to finish, for a caller that must see what it did.
    void wait_finished();

private:
    bool start(const std::string& address);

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
    bool open_file(const std::filesystem::path& file) override;

private:
    DiagnosticLog& log_;
};

// For tests: keeps every address it is asked to open (a file as its file:// address) and
// answers `result`.
class RecordingOpener final : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool result = true;

    bool open_url(const std::string& url) override {
        opened.push_back(url);
        return result;
    }
    bool open_file(const std::filesystem::path& file) override {
        opened.push_back(file_url(file));
        return result;
    }
};

// The game's outside links. The addresses come from config/links.json: an object of name ->
// address, or name -> { "address": ..., "title": ... } where a title goes with it (the name of
// another title of ours on its tile); comments allowed, for example
// { "RateUs": "https://store.example/kerbside" }. An empty address means the link is not there:
// its button is hidden. The privacy policy is no address: it is a page shipped in the assets
// folder (privacy.html) and always opens as that local file.
class Links {
public:
    // RateUs: the game's store page; MoreGames: the maker's page; Promo1..4: store pages of
    // four other titles.
    static constexpr std::array<std::string_view, 6> names = {"RateUs", "MoreGames", "Promo1",
                                                              "Promo2", "Promo3",    "Promo4"};
    static constexpr std::string_view privacy_policy = "PrivacyPolicy";
    static constexpr std::string_view privacy_file_name = "privacy.html";

    // Loads the settings file and finds the privacy page in `assets`. Returns what could be
    // read and fills `error` (empty when all is well) with every problem found, one line each,
    // each starting with the file's path: missing or unreadable file, malformed JSON (with line
    // and column), an unknown name, an address that is not a text or not http/https, a title
    // that is not a text, a privacy page that is missing or lies outside the assets folder. A
    // name the file leaves out is not an error; that link is empty.
    static Links load(const std::filesystem::path& file, const std::filesystem::path& assets,
                      std::string& error);

    // "" for a name that is unknown or not set; the privacy policy's file:// address.
    std::string address(std::string_view name) const;
    // "" when the file gave none.
    std::string title(std::string_view name) const;
    // Whether the named link has somewhere to go (its button is shown).
    bool available(std::string_view name) const { return !address(name).empty(); }
    // Sets one address (tests, tools); false for an unknown name.
    bool set_address(std::string_view name, std::string address, std::string title = {});
    // Uses `file` as the privacy page when it is a regular file inside `assets` (both as their
    // real paths, links followed); false, and no privacy page, otherwise.
    bool set_privacy_file(const std::filesystem::path& assets, const std::filesystem::path& file);

    // Opens the named link through the opener. Only addresses is_openable_url accepts are
    // opened, and the privacy page only while it is still the regular file found at load;
    // anything else is refused and returns false, with the reason in `refusal`. Also false
    // (with a reason) when the opener reports failure.
    bool open(std::string_view name, UrlOpener& opener, std::string* refusal = nullptr) const;

private:
    static std::size_t index_of(std::string_view name);

    std::array<std::string, names.size()> addresses_;
    std::array<std::string, names.size()> titles_;
    std::filesystem::path privacy_file_; // absolute, links resolved; empty when there is none
};

} // namespace kerbside
