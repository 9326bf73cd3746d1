// The commit journal of the save harnesses: a child run of the game reports every commit of its
// progress store to a file, before and after it is in the save, so that the parent can tell
// after a kill what the save must hold.
#pragma once

#include "platform/services/progress_store.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside::harness {

inline std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string unhex(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    return out;
}

// One journal block per commit: "W <n>" then n rows "<hex key> i|t <hex value>", then "C" once
// it is in the file. A block goes out in one write(2), so a kill never leaves half a block.
inline std::string journal_block(SqliteProgressStore::CommitStage stage,
                                 const ProgressValues& rows) {
    if (stage == SqliteProgressStore::CommitStage::Committed) return "C\n";
    if (stage == SqliteProgressStore::CommitStage::Unfinished) return {};
    std::string block = "W " + std::to_string(rows.size()) + "\n";
    for (const auto& [key, value] : rows) {
        block += hex(key);
        if (const auto* number = std::get_if<std::int32_t>(&value)) {
            block += " i " + hex(std::to_string(*number)) + "\n";
        } else {
            block += " t " + hex(std::get<std::string>(value)) + "\n";
        }
    }
    return block;
}

struct Commit {
    ProgressValues rows;
    bool confirmed = false;
    std::int64_t confirmed_ns = 0; // steady-clock time of the confirmation, when told ("C <ns>")
};

// The confirmation line with its time on the steady clock (the same clock in every process).
inline std::string confirmation_at(std::int64_t ns) {
    return "C " + std::to_string(ns) + "\n";
}

// The commits of a journal. A line "R 1" / "R 0" after a kill inside a commit records that the
// check found it in the file, or not.
inline std::vector<Commit> read_journal(const std::filesystem::path& file) {
    std::vector<Commit> commits;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "C" || line.rfind("C ", 0) == 0) {
            if (!commits.empty()) {
                commits.back().confirmed = true;
                if (line.size() > 2) commits.back().confirmed_ns = std::stoll(line.substr(2));
            }
            continue;
        }
        if (line == "R 1" && !commits.empty()) commits.back().confirmed = true;
        if (line == "R 0" && !commits.empty() && !commits.back().confirmed) commits.pop_back();
        if (line.rfind("R ", 0) == 0) continue;
        if (line.rfind("W ", 0) != 0) continue;
        Commit commit;
        const int count = std::stoi(line.substr(2));
        for (int i = 0; i < count && std::getline(in, line); ++i) {
            std::istringstream words(line);
            std::string key, kind, value;
            words >> key >> kind >> value;
            if (kind == "i") {
                commit.rows.insert_or_assign(unhex(key),
                                             static_cast<std::int32_t>(std::stol(unhex(value))));
            } else {
                commit.rows.insert_or_assign(unhex(key), unhex(value));
            }
        }
        commits.push_back(std::move(commit));
    }
    return commits;
}

// True when the store holds exactly `value` under `key`, of the same kind.
inline bool same(const ProgressStore& store, const std::string& key, const ProgressValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return !store.holds_text(key) && store.get_int(key) == *number;
    return store.holds_text(key) && store.get_text(key) == std::get<std::string>(value);
}

inline std::string shown(const ProgressValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
    return '"' + std::get<std::string>(value) + '"';
}

} // namespace kerbside::harness
