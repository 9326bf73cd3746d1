/*
 * Holds the store logic that needs no database: clamped adding, nested write groups, the in-memory
 * map and the choice of data folder. A group counts its nesting in the base class and calls the
 * derived store's hooks at the outermost level only, so stores need not track nesting. In the
 * memory store, integer and text writes end in the same map, which is how a key changes kind.
 */
#include "platform/services/progress_store.hpp"

#include <cstdlib>
#include <exception>
#include <limits>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace kerbside {

// With a and b both 2000000000, the room left is 147483647, less than b, so the result is
// 2147483647.
std::int32_t saturating_add(std::int32_t a, std::int64_t b) {
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int32_t>::max();
    // Compare against the room left rather than adding: a + b itself can leave even 64 bits.
    if (b > highest - a) return static_cast<std::int32_t>(highest);
    if (b < lowest - a) return static_cast<std::int32_t>(lowest);
    return static_cast<std::int32_t>(a + b);
}

// A key holding a text reads as 0 here, so the text is replaced by `delta` alone, held to the
// range.
std::int32_t ProgressStore::add_int(std::string_view key, std::int64_t delta) {
    const std::int32_t value = saturating_add(get_int(key), delta);
    set_int(key, value);
    return value;
}

void ProgressStore::transaction(const std::function<void()>& writes) {
    // Ended from a destructor, so that the hooks run while an exception is still on its way
    // (std::uncaught_exceptions tells a cancelled group from a finished one).
    struct Depth {
        ProgressStore& store;
        // Counted at entry, so a group started while another exception is unwinding still ends
        // normally when its own writes succeed.
        int exceptions = std::uncaught_exceptions();
        explicit Depth(ProgressStore& s) : store(s) {
            if (store.group_depth_++ == 0) store.begin_group();
        }
        ~Depth() {
            // The depth drops before a hook runs, so in_group() is already false inside it. An
            // inner group that throws returns here without cancelling; if the outer `writes`
            // catches the exception, the inner writes stay in the outer group.
            if (--store.group_depth_ != 0) return;
            if (std::uncaught_exceptions() > exceptions) {
                store.cancel_group();
            } else {
                store.end_group();
            }
        }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(*this);
    writes();
}

std::int32_t MemoryProgressStore::get_int(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return 0;
    const auto* value = std::get_if<std::int32_t>(&found->second);
    return value == nullptr ? 0 : *value;
}

void MemoryProgressStore::set_int(std::string_view key, std::int32_t value) {
    set(key, value);
}

std::string MemoryProgressStore::get_text(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return {};
    const auto* value = std::get_if<std::string>(&found->second);
    return value == nullptr ? std::string() : *value;
}

bool MemoryProgressStore::holds_text(std::string_view key) const {
    const auto found = values_.find(key);
    return found != values_.end() && std::holds_alternative<std::string>(found->second);
}

void MemoryProgressStore::set_text(std::string_view key, std::string_view value) {
    set(key, std::string(value));
}

void MemoryProgressStore::set(std::string_view key, ProgressValue value) {
    const auto found = values_.find(key);
    // Looking up by view first means a string is built only for a new key.
    if (found != values_.end()) {
        found->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
}

void MemoryProgressStore::erase(std::string_view key) {
    const auto found = values_.find(key);
    if (found != values_.end()) values_.erase(found);
}

std::filesystem::path default_data_dir() {
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && *data_home != '\0' &&
        std::filesystem::path(data_home).is_absolute()) {
        return std::filesystem::path(data_home) / "kerbside";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "kerbside";
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // A missing user gives 0 with `found` null, so both are tested. An entry too big for `buffer`
    // fails and falls through to the relative folder. pw_dir points into `buffer`, so the path is
    // built before returning.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return std::filesystem::path(found->pw_dir) / ".local" / "share" / "kerbside";
    }
    return "kerbside-data";
}

std::filesystem::path progress_file(const std::filesystem::path& data_dir) {
    return data_dir / "progress.db";
}

} // namespace kerbside
