/*
 * Passes each write to the sink, if one is set, and then to a bounded history in which repeats are
 * folded into the newest line.
 */
#include "platform/services/diagnostic_log.hpp"

#include <utility>

namespace kerbside {

DiagnosticLog::DiagnosticLog(std::size_t capacity) : history_(capacity) {}

void DiagnosticLog::write(std::string_view text) {
    std::string line(text);
    if (sink_) sink_(line);
    // Writing "0" three times leaves one line that reads "0", then "0 (×2)", then "0 (×3)";
    // run_text_ stays without the count so the next write still compares equal.
    if (run_count_ > 0 && line == run_text_) {
        ++run_count_;
        history_.amend_last(run_text_ + " (\u00d7" + std::to_string(run_count_) + ")");
        return;
    }
    run_text_ = line;
    run_count_ = 1;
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
    run_text_.clear();
    run_count_ = 0;
}

} // namespace kerbside
