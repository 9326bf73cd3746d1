// Small readers for component loaders: each throws FieldError with what was expected.
#pragma once

#include "platform/runtime/schema.hpp"

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>

namespace kerbside::json_read {

// Calls each(key, value) for every key of `v`, which must be an object with only `known` keys.
template <class F>
void keys(const nlohmann::json& v, std::initializer_list<const char*> known, F&& each) {
    if (!v.is_object()) throw FieldError("expected an object, got " + describe_json(v));
    for (auto& [k, val] : v.items()) {
        bool ok = false;
        for (const char* n : known)
            ok = ok || k == n;
        if (!ok) {
            std::string list;
            for (const char* n : known)
                list += (list.empty() ? "" : ", ") + std::string(n);
            throw FieldError("unknown key \"" + k + "\" (expected " + list + ")");
        }
        each(k, val);
    }
}

inline float number(const nlohmann::json& v, const std::string& key) {
    if (!v.is_number())
        throw FieldError("\"" + key + "\" must be a number, got " + describe_json(v));
    return v.get<float>();
}

inline bool boolean(const nlohmann::json& v, const std::string& key) {
    if (!v.is_boolean())
        throw FieldError("\"" + key + "\" must be true or false, got " + describe_json(v));
    return v.get<bool>();
}

inline std::string text(const nlohmann::json& v, const std::string& key) {
    if (!v.is_string()) throw FieldError("\"" + key + "\" must be a text, got " + describe_json(v));
    return v.get<std::string>();
}

} // namespace kerbside::json_read
