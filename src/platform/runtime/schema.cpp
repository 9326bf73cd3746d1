/*
 * Turns JSON values into typed field values and run-wide text into variables, and looks up
 * behaviours, components and run-wide values by name. The JSON parsers throw FieldError with
 * describe_json's account of the offending value, whereas integer_in and the parse_run_wide
 * overloads report failure by returning false. Lookups return null for an unknown name, so callers
 * must test the result. Registry builds on the BehaviourType lookups to reach values declared by a
 * behaviour.
 */
#include "platform/runtime/schema.hpp"

#include "platform/runtime/registry.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kerbside {

using nlohmann::json;

std::string describe_json(const json& v) {
    switch (v.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return v.get<bool>() ? "true" : "false";
    case json::value_t::string:
        return "the text \"" + v.get<std::string>() + "\"";
    case json::value_t::array:
        return "an array of " + std::to_string(v.size());
    case json::value_t::object:
        return "an object";
    default: {
        // The remaining types are mainly numbers; dump() prints them as JSON would, so 2.5 gives
        // "the number 2.5".
        std::string s = v.dump();
        return "the number " + s;
    }
    }
}

bool integer_in(const json& v, long long lo, long long hi, long long& out) {
    long long x = 0;
    // The parser stores non-negative whole numbers as unsigned, and is_number_integer() is true
    // for those too, so this test must come first. Otherwise a value above LLONG_MAX would be read
    // as signed and come out negative.
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(LLONG_MAX)) return false;
        x = static_cast<long long>(u);
    } else if (v.is_number_integer()) {
        x = v.get<std::int64_t>();
    } else {
        return false;
    }
    // `out` is written only on success, so a caller's value survives a failed call.
    if (x < lo || x > hi) return false;
    out = x;
    return true;
}

Color parse_color(const json& v) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            // Alpha starts at 255, so a six-digit colour is opaque.
            unsigned vals[4] = {0, 0, 0, 255};
            bool ok = true;
            for (std::size_t i = 0; i < (s.size() - 1) / 2; ++i) {
                // Reads two hex digits per channel: in "#ff8000", i = 1 covers characters 3 and 4,
                // "80", giving 128. The end pointer check rejects a pair such as "8g", where
                // from_chars would stop after one digit and still report success.
                auto r = std::from_chars(s.data() + 1 + 2 * i, s.data() + 3 + 2 * i, vals[i], 16);
                ok = ok && r.ec == std::errc() && r.ptr == s.data() + 3 + 2 * i;
            }
            if (ok)
                return Color::rgba8(
                    static_cast<std::uint8_t>(vals[0]), static_cast<std::uint8_t>(vals[1]),
                    static_cast<std::uint8_t>(vals[2]), static_cast<std::uint8_t>(vals[3]));
        }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        float c[4] = {1, 1, 1, 1};
        bool ok = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            ok = ok && v[i].is_number();
            // Once an entry is not a number the rest are skipped, because get<float>() on a text
            // would throw the JSON library's own exception instead of the FieldError below.
            if (ok) c[i] = v[i].get<float>();
        }
        if (ok) return {c[0], c[1], c[2], c[3]};
    }
    throw FieldError(
        "expected a colour (\"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a] from 0 to 1), got " +
        describe_json(v));
}

Vec3 parse_vec3(const json& v) {
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number()) {
        Vec3 r{v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        // 1e300 reads as an infinite float, which no transform or body can hold.
        if (std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z)) return r;
    }
    throw FieldError("expected [x, y, z] of numbers a float can hold, got " + describe_json(v));
}

Curve parse_curve(const json& v) {
    // [[t, v], ...] or {"keys": [[t, v], ...], "mode": "smooth" | "linear" | "step"}
    const json* keys = &v;
    Curve::Mode mode = Curve::Mode::Smooth;
    if (v.is_object()) {
        if (!v.contains("keys"))
            throw FieldError("expected a curve {\"keys\": [[time, value], ...]}");
        // Points into `v` rather than copying, so both accepted forms share the checks that
        // follow.
        keys = &v["keys"];
        std::string m = v.value("mode", "smooth");
        if (m == "linear")
            mode = Curve::Mode::Linear;
        else if (m == "step")
            mode = Curve::Mode::Step;
        else if (m != "smooth")
            throw FieldError("expected a curve mode smooth, linear or step, got \"" + m + "\"");
    }
    if (!keys->is_array() || keys->empty())
        throw FieldError("expected a curve: an array of [time, value] keys, got " +
                         describe_json(*keys));
    // Keys are kept in the order written; one malformed key rejects the whole curve.
    std::vector<Curve::Key> out;
    for (auto& k : *keys) {
        if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
            throw FieldError("expected a curve key [time, value], got " + describe_json(k));
        out.push_back({k[0].get<float>(), k[1].get<float>()});
    }
    return Curve(std::move(out), mode);
}

namespace detail {

bool parse_run_wide(std::string_view text, bool& out) {
    if (text == "true" || text == "1")
        out = true;
    else if (text == "false" || text == "0")
        out = false;
    else
        return false;
    return true;
}
// The whole text must be used up: "12x" parses as 12 but leaves the pointer short of the end, so
// it fails and `out` keeps its value. A number too large for int fails through r.ec.
bool parse_run_wide(std::string_view text, int& out) {
    int v = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = v;
    return true;
}
bool parse_run_wide(std::string_view text, double& out) {
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    std::string s(text);
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // For an empty text strtod stops where it began, which is also the end, so emptiness needs its
    // own test.
    if (s.empty() || end != s.c_str() + s.size()) return false;
    out = v;
    return true;
}
bool parse_run_wide(std::string_view text, float& out) {
    double d;
    if (!parse_run_wide(text, d)) return false;
    out = static_cast<float>(d);
    return true;
}
bool parse_run_wide(std::string_view text, std::string& out) {
    out = std::string(text);
    return true;
}

} // namespace detail

// A linear search; the first entry of that name wins. The pointer refers into the vector, so it
// holds only while no further fields are added.
const FieldInfo* BehaviourType::field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const OperationInfo* BehaviourType::operation(std::string_view n) const {
    for (auto& o : operations)
        if (o.name == n) return &o;
    return nullptr;
}
const RunWideInfo* BehaviourType::run_wide_value(std::string_view n) const {
    for (auto& r : run_wide)
        if (r.name == n) return &r;
    return nullptr;
}

const BehaviourType* Registry::behaviour(std::string_view name) const {
    auto it = behaviours_.find(name);
    return it == behaviours_.end() ? nullptr : it->second;
}

const ComponentLoader* Registry::component(std::string_view key) const {
    auto it = components_.find(key);
    return it == components_.end() ? nullptr : &it->second;
}

// Values registered under the full name take precedence. Otherwise the name is split at its first
// dot: "Store.CarNo" looks for the behaviour "Store" and its value "CarNo".
const RunWideInfo* Registry::run_wide(std::string_view qualified) const {
    if (auto it = run_wide_.find(qualified); it != run_wide_.end()) return &it->second;
    auto dot = qualified.find('.');
    if (dot == std::string_view::npos) return nullptr;
    const BehaviourType* t = behaviour(qualified.substr(0, dot));
    return t ? t->run_wide_value(qualified.substr(dot + 1)) : nullptr;
}

// Can be const because the reset functions write to variables outside the registry. Covers both
// sources that run_wide() searches.
void Registry::reset_run_wide() const {
    for (auto& [name, r] : run_wide_)
        r.reset();
    for (auto& [name, t] : behaviours_)
        for (auto& r : t->run_wide)
            r.reset();
}

} // namespace kerbside
