/*
 * Reads the links file into a table of addresses and titles and opens an entry by name through a
 * UrlOpener. Loading gathers problems as text and keeps whatever entries it could use, so one bad
 * entry does not cost the others. The privacy policy is kept apart as a page inside the assets
 * folder and reaches the opener as a file, not an address. An address is checked when it is
 * loaded, again in Links::open and once more by the opener. One opener starts a program for each
 * request and later collects the finished child processes; the other only writes to the log.
 */
#include "platform/services/links.hpp"

#include "platform/runtime/file_io.hpp"
#include "platform/services/diagnostic_log.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

// POSIX leaves declaring this to the program; it hands the game's environment on to the started
// child.
extern char** environ;

namespace kerbside {

namespace {

// Six addresses with their titles fit in a few hundred bytes; anything near this is no links
// file.
constexpr std::uintmax_t links_file_limit = 1u << 20;

// Only a is lowered, so b must be given in lower case. ASCII letters alone are folded, whatever
// the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == y;
           });
}

std::string known_names() {
    std::string text;
    for (const auto name : Links::names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Problems are joined by line breaks, one per line, each led by the file it concerns.
void add_problem(std::string& error, const std::filesystem::path& file, std::string_view what) {
    if (!error.empty()) error += "\n";
    error += file.string();
    error += ": ";
    error += what;
}

// nlohmann's messages start with "[json.exception.parse_error.101] "; the player or author
// needs only the part after it, which has the line and column.
std::string json_message(const std::exception& e) {
    std::string_view text = e.what();
    if (text.starts_with('[')) {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

} // namespace

bool is_openable_url(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return false;
    const auto scheme = url.substr(0, separator);
    if (!equals_ignoring_case(scheme, "http") && !equals_ignoring_case(scheme, "https"))
        return false;
    const auto rest = url.substr(separator + 3);
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        // As a signed char, a UTF-8 byte such as 0xC3 would be negative and count as a control
        // character; unsigned, it passes. Spaces, control characters and DEL are refused anywhere
        // in the address.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::string file_url(const std::filesystem::path& file) {
    if (!file.is_absolute()) return {};
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : file.generic_string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0x0f];
        }
    }
    return url;
}

namespace {

// With the error_code overload, a path that cannot be examined counts as no page instead of
// throwing.
bool is_shipped_page(const std::filesystem::path& file) {
    std::error_code ec;
    return file.is_absolute() && std::filesystem::is_regular_file(file, ec);
}

} // namespace

XdgOpener::XdgOpener(std::string program) : program_(std::move(program)) {}

// Collects only children that have already ended, so destroying the opener never waits for one
// that is still running.
XdgOpener::~XdgOpener() {
    reap_finished();
}

bool XdgOpener::open_url(const std::string& url) {
    // Children from earlier calls are collected here, so ended ones do not pile up as zombies
    // while the game runs.
    reap_finished();
    if (!is_openable_url(url)) return false;
    return start(url);
}

bool XdgOpener::open_file(const std::filesystem::path& file) {
    reap_finished();
    if (!is_shipped_page(file)) return false;
    return start(file_url(file));
}

// True means the program was started, not that it showed the page; its exit status is not looked
// at.
bool XdgOpener::start(const std::string& url) {
    // The game may have blocked or ignored signals (SDL does); the browser should start with a
    // clean slate.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 gives the child a process group of its own, so Ctrl+C in the game's terminal does
    // not reach it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, default signals and group set above take effect only when their flags are set
    // here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                              POSIX_SPAWN_SETPGROUP);

    // The argument array takes pointers to non-const char, hence the copies. No shell is involved,
    // so characters such as & or ; in an address reach the program unchanged.
    std::string program = program_;
    std::string address = url;
    char* arguments[] = {program.data(), address.data(), nullptr};
    pid_t child = 0;
    const int result =
        posix_spawnp(&child, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return false;
    running_.push_back(child);
    return true;
}

std::size_t XdgOpener::reap_finished() {
    std::erase_if(running_, [](pid_t child) {
        int status = 0;
        // WNOHANG makes waitpid return 0 for a child that is still running, which keeps it in the
        // list; an interrupted call keeps it too, for the next round.
        const pid_t result = waitpid(child, &status, WNOHANG);
        // ECHILD: someone else reaped it (or SIGCHLD is ignored); either way it is gone.
        return result == child || (result < 0 && errno != EINTR);
    });
    return running_.size();
}

// Blocks until every started child has ended. A wait cut short by a signal is repeated; any other
// error means there is nothing left to wait for.
void XdgOpener::wait_finished() {
    for (pid_t child : running_) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    running_.clear();
}

// Applies the same check as XdgOpener, so an address refused there is refused here and not logged.
bool LoggingOpener::open_url(const std::string& url) {
    if (!is_openable_url(url)) return false;
    log_.write("would open " + url);
    return true;
}

bool LoggingOpener::open_file(const std::filesystem::path& file) {
    if (!is_shipped_page(file)) return false;
    log_.write("would open " + file_url(file));
    return true;
}

// Never gives up on the first bad entry: error ends up empty or with one problem per line, and the
// returned Links is usable either way. Only a links file that is missing, unreadable, not JSON or
// not an object ends the loading early, and by then the privacy page is already set.
Links Links::load(const std::filesystem::path& file, const std::filesystem::path& assets,
                  std::string& error) {
    error.clear();
    Links links;
    const auto privacy = assets / privacy_file_name;
    if (!links.set_privacy_file(assets, privacy)) {
        add_problem(error, privacy,
                    "the privacy policy page is missing (or is no file inside the assets folder)");
    }

    std::error_code status_error;
    if (!std::filesystem::exists(file, status_error)) {
        add_problem(error, file, "the links file is missing");
        return links;
    }
    std::string text, why;
    if (!read_regular_file(file, links_file_limit, text, why)) {
        add_problem(error, file, "the links file could not be read: " + why);
        return links;
    }

    nlohmann::json root;
    try {
        // The arguments after the text mean no callback, exceptions on bad input, and comments
        // allowed.
        root = nlohmann::json::parse(text, nullptr, true, true);
    } catch (const std::exception& e) {
        add_problem(error, file, "not valid JSON: " + json_message(e));
        return links;
    }
    if (!root.is_object()) {
        add_problem(error, file, "expected an object of link name -> address");
        return links;
    }

    for (const auto& [name, value] : root.items()) {
        if (name == privacy_policy) {
            add_problem(error, file,
                        "\"" + name + "\" takes no address: the privacy policy is the page " +
                            std::string(privacy_file_name) + " shipped with the game");
            continue;
        }
        const std::size_t index = index_of(name);
        if (index == names.size()) {
            add_problem(error, file,
                        "unknown link \"" + name + "\" (known: " + known_names() + ")");
            continue;
        }
        // An entry is either a plain text or an object with "address" and an optional "title"; the
        // pointer lets both forms share the checks below.
        const nlohmann::json* address_value = &value;
        if (value.is_object()) {
            for (const auto& [key, part] : value.items()) {
                if (key == "address") continue;
                if (key == "title" && part.is_string()) {
                    links.titles_[index] = part.get<std::string>();
                } else if (key == "title") {
                    add_problem(error, file, "the title of \"" + name + "\" must be a text");
                } else {
                    add_problem(error, file,
                                "unknown key \"" + key + "\" in \"" + name +
                                    "\" (expected address, title)");
                }
            }
            const auto found = value.find("address");
            if (found == value.end()) {
                add_problem(error, file, "\"" + name + "\" has no \"address\"");
                continue;
            }
            address_value = &*found;
        }
        if (!address_value->is_string()) {
            add_problem(error, file, "the address of \"" + name + "\" must be a text");
            continue;
        }
        auto address = address_value->get<std::string>();
        // An empty address is accepted without a message and leaves the link without a target. One
        // of the wrong kind is reported but still stored; open() refuses it later.
        if (!address.empty() && !is_openable_url(address)) {
            add_problem(error, file,
                        "the address of \"" + name + "\" is not an http or https address: \"" +
                            address + "\"");
        }
        links.addresses_[index] = std::move(address);
    }
    return links;
}

// An unknown name gives an empty text, the same as a known link without an address.
std::string Links::address(std::string_view name) const {
    if (name == privacy_policy) return file_url(privacy_file_);
    const std::size_t index = index_of(name);
    return index < addresses_.size() ? addresses_[index] : std::string();
}

std::string Links::title(std::string_view name) const {
    const std::size_t index = index_of(name);
    return index < titles_.size() ? titles_[index] : std::string();
}

// Replaces the title along with the address, so leaving out the title clears it. The address is
// not checked here; open() does that.
bool Links::set_address(std::string_view name, std::string address, std::string title) {
    const std::size_t index = index_of(name);
    if (index >= addresses_.size()) return false;
    addresses_[index] = std::move(address);
    titles_[index] = std::move(title);
    return true;
}

bool Links::set_privacy_file(const std::filesystem::path& assets,
                             const std::filesystem::path& file) {
    // Cleared first, so every failure below leaves no page set rather than the previous one.
    privacy_file_.clear();
    std::error_code ec;
    // canonical resolves symbolic links and ".." and fails for paths that do not exist, so a link
    // inside the folder that points outside is judged by its real place.
    const auto folder = std::filesystem::canonical(assets, ec);
    if (ec) return false;
    const auto page = std::filesystem::canonical(file, ec);
    if (ec || !std::filesystem::is_regular_file(page, ec)) return false;
    // Inside the folder: the folder's parts are the page's first parts.
    const auto [folder_end, page_at] =
        std::mismatch(folder.begin(), folder.end(), page.begin(), page.end());
    if (folder_end != folder.end() || page_at == page.end()) return false;
    privacy_file_ = page;
    return true;
}

// Returns false with the reason in refusal, or true with refusal emptied; refusal may be null.
bool Links::open(std::string_view name, UrlOpener& opener, std::string* refusal) const {
    const auto refuse = [&](std::string reason) {
        if (refusal != nullptr) *refusal = std::move(reason);
        return false;
    };
    if (name == privacy_policy) {
        std::error_code ec;
        // Looked at again on each opening, since the page can vanish after set_privacy_file
        // accepted it.
        if (privacy_file_.empty() || !std::filesystem::is_regular_file(privacy_file_, ec))
            return refuse("the privacy policy page is missing");
        if (!opener.open_file(privacy_file_))
            return refuse("the system could not open " + file_url(privacy_file_));
        if (refusal != nullptr) refusal->clear();
        return true;
    }
    const std::size_t index = index_of(name);
    if (index >= addresses_.size()) return refuse("unknown link \"" + std::string(name) + "\"");
    const std::string& address = addresses_[index];
    if (address.empty()) return refuse("link \"" + std::string(name) + "\" has no address");
    if (!is_openable_url(address)) {
        return refuse("link \"" + std::string(name) +
                      "\" was not opened: only http and https addresses are opened");
    }
    if (!opener.open_url(address)) return refuse("the system could not open " + address);
    if (refusal != nullptr) refusal->clear();
    return true;
}

// Matches names exactly, including case, and returns names.size() for an unknown one; callers must
// test for that before indexing.
std::size_t Links::index_of(std::string_view name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return static_cast<std::size_t>(found - names.begin());
}

} // namespace kerbside
