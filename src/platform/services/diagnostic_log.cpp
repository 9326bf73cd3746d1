/*
 * Passes each line to the sink, if one is set, and then stores it in a bounded history that
 * readers follow with their own cursors.
 */
#include "platform/services/diagnostic_log.hpp"

#include <utility>

namespace kerbside {

DiagnosticLog::DiagnosticLog(std::size_t capacity) : history_(capacity) {}

void DiagnosticLog::write(std::string_view text) {
    std::string line(text);
    // The sink must run before the move below, while line still holds its text.
    if (sink_) sink_(line);
    history_.push(std::move(line));
}

void DiagnosticLog::write(std::int64_t number) {
    write(std::to_string(number));
}

std::vector<std::string> DiagnosticLog::take_since(std::size_t& cursor) const {
    return history_.take_since(cursor);
}

void DiagnosticLog::set_sink(std::function<void(const std::string&)> sink) {
    sink_ = std::move(sink);
}

void DiagnosticLog::clear() {
    history_.clear();
}

} // namespace kerbside
