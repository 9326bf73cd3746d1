#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kerbside {

// A growing list of text lines (log lines, recorded calls) with bounded memory.
//
// Positions count every line ever added, so a cursor kept by a reader stays meaningful after
// old lines are dropped or the list is cleared: it never points at a different line.
// Once more than capacity + capacity / 4 lines are held, the oldest are dropped so that the
// newest `capacity` remain; trimming in batches keeps adding a line cheap.
class LineHistory {
public:
    static constexpr std::size_t default_capacity = 10000;

    explicit LineHistory(std::size_t capacity = default_capacity);

    void push(std::string line);
    // Rewrites the newest held line in its place (its position stays); nothing when none is held.
    void amend_last(std::string line);

    // The lines still held, oldest first.
    const std::vector<std::string>& lines() const { return lines_; }
    // How many lines were ever added (the position after the newest line).
    std::size_t end_position() const { return dropped_ + lines_.size(); }
    // Position of lines().front(); lines before it were dropped.
    std::size_t first_position() const { return dropped_; }

    // Lines from position `cursor` on that are still held; moves the cursor to the end.
    // A cursor that points at dropped lines gets what remains after them.
    std::vector<std::string> take_since(std::size_t& cursor) const;

    // Drops every held line; positions go on counting from where they were.
    void clear();

private:
    std::size_t capacity_;
    std::size_t dropped_ = 0;
    std::vector<std::string> lines_;
};

} // namespace kerbside
