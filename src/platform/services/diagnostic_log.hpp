#pragma once

#include "platform/services/line_history.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kerbside {

// The game's diagnostic texts and numbers, one line per write. Tests read the lines; the
// runner's --log prints every write through the sink as it comes.
//
// A run of identical writes is held as one line with its count, "0 (×4337)", so that a value
// written every frame cannot push everything else out: the line is rewritten in its place as the
// run grows, and a reader that has already taken it does not get it again.
//
// Memory stays bounded: at least the newest `capacity` lines are kept (at most capacity * 5/4
// before the oldest are trimmed). Cursors count every line held, so take_since never hands out a
// line twice or skips one that is still held, across trims and clear().
class DiagnosticLog {
public:
    explicit DiagnosticLog(std::size_t capacity = LineHistory::default_capacity);

    void write(std::string_view text);
    void write(std::int64_t number); // the decimal text

    const std::vector<std::string>& lines() const { return history_.lines(); }
    // Lines after cursor; moves cursor to the end. Start a reader's cursor at 0.
    std::vector<std::string> take_since(std::size_t& cursor) const;
    // A cursor that takes only what is written from now on (not lines().size(): once old lines
    // are trimmed, positions run ahead of the lines held).
    std::size_t end() const { return history_.end_position(); }
    void set_sink(std::function<void(const std::string&)> sink);
    void clear();

private:
    LineHistory history_;
    std::function<void(const std::string&)> sink_;
    // The text of the newest held line as written, and how many times in a row; 0 when the
    // newest line is no longer held (cleared).
    std::string run_text_;
    std::size_t run_count_ = 0;
};

} // namespace kerbside
