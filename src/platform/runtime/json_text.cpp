/*
 * Turns scene and settings text into JSON documents, and any failure into a LoadError that starts
 * with the caller's label. The path is read_text_file, then parse_json_text, which drives the
 * library's event parser into Builder; Builder assembles the document and stops at the first
 * fault. The events for brackets and numbers carry no position, so for those faults Builder's
 * message walks the text again with scan to find the line and column. That works only while scan
 * skips the same strings and comments as the parser.
 */
#include "platform/runtime/json_text.hpp"

#include "platform/runtime/file_io.hpp"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace kerbside {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Walks `text` as the parser reads it, skipping strings and comments, and calls `at(i)` for every
// other byte; stops when it returns true and gives that offset.
template <class F>
std::size_t scan(const std::string& text, F&& at) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '"') {
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string; i stops on the closing quote and the outer loop steps past it.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && next == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '/' && next == '*') {
            std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) break;
            // On the closing slash, which the outer loop then steps past.
            i = end + 1;
        } else if (at(i)) {
            return i;
        }
    }
    return text.size();
}

bool number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The bracket that opens level `limit + 1`.
std::size_t depth_position(const std::string& text, int limit) {
    // Counts as Builder::open does: with a limit of 2, "[[[" gives offset 2, the third bracket.
    int depth = 0;
    return scan(text, [&](std::size_t i) {
        char c = text[i];
        if (c == '[' || c == '{') return ++depth > limit;
        if (c == ']' || c == '}') --depth;
        return false;
    });
}

// The start of the n-th number (from 1); outside strings and comments every digit belongs to one.
std::size_t number_position(const std::string& text, std::size_t n) {
    std::size_t seen = 0;
    return scan(text, [&](std::size_t i) {
        char c = text[i];
        // A sign or digit right after another number character continues that number, so the
        // second minus in -3e-4 starts nothing. In "[12, -3e-4]" the second number is found at
        // offset 5.
        bool starts = (c == '-' || (c >= '0' && c <= '9')) && (i == 0 || !number_char(text[i - 1]));
        return starts && ++seen == n;
    });
}

// "[json.exception.parse_error.101] parse error at line 3, column 7: syntax error ..." ->
// "syntax error ...": the message already says where.
std::string strip_prefix(const std::string& s) {
    std::string_view text = s;
    // Both cuts are made only when their prefix is there, so a message of another shape keeps its
    // wording.
    if (auto p = text.find("] "); text.starts_with('[') && p != std::string_view::npos)
        text.remove_prefix(p + 2);
    if (auto p = text.find(": "); text.starts_with("parse error") && p != std::string_view::npos)
        text.remove_prefix(p + 2);
    return std::string(text);
}

// Builds the document like the library's own parser, with a depth limit and a float check, and
// keeps where the parser stopped.
class Builder {
public:
    explicit Builder(json& root) : root_(root) {}

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return ++numbers_, put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return ++numbers_, put(v); }
    bool number_float(json::number_float_t v, const json::string_t& token) {
        // Counted before the check, so that on a refusal numbers_ is the refused number's place
        // from 1, which number_position needs.
        ++numbers_;
        // Values are read as float elsewhere: 1e39 fits a double but not a float, so it is refused
        // here. The negated test refuses NaN as well.
        if (!(std::fabs(v) <= FLT_MAX)) {
            too_large_ = token;
            return false;
        }
        return put(v);
    }
    bool string(json::string_t& v) { return put(std::move(v)); }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& k) {
        // Held until the value's event arrives; put uses it before a nested object can overwrite
        // it.
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t byte, const std::string&, const json::exception& e) {
        error_byte_ = byte;
        error_ = strip_prefix(e.what());
        return false;
    }

    std::string message(const std::string& text) const {
        // Parsing ends at the first fault, so one of these three causes is set at a time.
        if (!error_.empty())
            return "not valid JSON at " + line_col(text, error_byte_) + ": " + error_;
        if (too_deep_)
            return "arrays and objects nest more than " + std::to_string(kJsonDepthLimit) +
                   " deep, at " + line_col(text, depth_position(text, kJsonDepthLimit));
        if (!too_large_.empty())
            return "the number " + too_large_ + " at " +
                   line_col(text, number_position(text, numbers_)) +
                   " is larger than any value the game reads";
        return "not valid JSON";
    }

private:
    // Places a value in the innermost open container, or makes it the root when none is open, and
    // returns its address. That is never null, so the event methods can return it as true to let
    // the parser go on.
    template <class V>
    json* put(V&& v) {
        if (stack_.empty()) {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(json(std::forward<V>(v)));
            return &top.back();
        }
        // A repeated key finds the existing slot, so the last value wins.
        json& slot = top[key_];
        slot = json(std::forward<V>(v));
        return &slot;
    }
    bool open(json container) {
        // The stack holds the containers now open, so at the limit one more is refused before it
        // is added.
        if (stack_.size() >= static_cast<std::size_t>(kJsonDepthLimit)) {
            too_deep_ = true;
            return false;
        }
        // The stored pointers stay valid because only the innermost container receives values: an
        // array cannot grow, and so move its elements, while one of them is still open.
        stack_.push_back(put(std::move(container)));
        return true;
    }
    bool close() {
        // The parser reports an end only for a container it has started, so the stack is not empty
        // here.
        stack_.pop_back();
        return true;
    }

    json& root_;
    std::vector<json*> stack_;
    json::string_t key_;
    std::size_t numbers_ = 0;
    std::string too_large_;
    bool too_deep_ = false;
    std::size_t error_byte_ = 0;
    std::string error_;
};

} // namespace

// With no dots or slashes allowed, a name stays a single path component and the caller adds the
// extension: "level-2" passes, "a/b" and "a.json" do not.
bool plain_file_name(const std::string& name) {
    if (name.empty() || name.size() > 100) return false;
    // Taken as unsigned char because isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') return false;
    return true;
}

std::string line_col(const std::string& text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

json parse_json_text(const std::string& text, const std::string& label) {
    json doc;
    Builder builder(doc);
    bool ok = false;
    try {
        // The last two arguments make the parser refuse anything after the document and skip
        // comments.
        ok = json::sax_parse(text, &builder, json::input_format_t::json, true, true);
    } catch (const json::exception& e) {
        // The parser reports through parse_error(); anything else it throws is still this file's.
        throw LoadError(label + ": not valid JSON: " + strip_prefix(e.what()));
    }
    if (!ok) throw LoadError(label + ": " + builder.message(text));
    return doc;
}

std::string read_text_file(const fs::path& file, const std::string& label) {
    std::string text, why;
    // The size limit is applied while reading, so an oversized file is refused before any parsing.
    if (!read_regular_file(file, kJsonFileLimit, text, why))
        throw LoadError(label + ": cannot be read (" + why + ")");
    return text;
}

json read_json_file(const fs::path& file, const std::string& label) {
    return parse_json_text(read_text_file(file, label), label);
}

} // namespace kerbside
