/*
 * Holds the lines in a vector and counts those dropped from its front, so a position minus
 * dropped_ is an index into the vector.
 */
#include "platform/services/line_history.hpp"

#include <algorithm>
#include <utility>

namespace kerbside {

LineHistory::LineHistory(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void LineHistory::push(std::string line) {
    lines_.push_back(std::move(line));
    // With a capacity of 100, the 126th held line sets off a trim: 26 go, 100 stay, and dropped_
    // grows by 26 to keep positions unchanged.
    if (lines_.size() > capacity_ + capacity_ / 4) {
        const std::size_t excess = lines_.size() - capacity_;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(excess));
        dropped_ += excess;
    }
}

void LineHistory::amend_last(std::string line) {
    if (!lines_.empty()) lines_.back() = std::move(line);
}

std::vector<std::string> LineHistory::take_since(std::size_t& cursor) const {
    const std::size_t from = std::clamp(cursor, dropped_, end_position());
    cursor = end_position();
    return {lines_.begin() + static_cast<std::ptrdiff_t>(from - dropped_), lines_.end()};
}

void LineHistory::clear() {
    dropped_ += lines_.size();
    lines_.clear();
}

} // namespace kerbside
