/*
 * Turns an object into words for where or what it is, using the level's list of named pieces. The
 * lookups first climb the parent chain to the piece, the direct child of an object with a
 * LevelInfo, then match that piece by address in the list.
 */
#include "shell/places.hpp"

#include "platform/runtime/level.hpp"
#include "platform/runtime/object.hpp"

#include <limits>

namespace kerbside {

namespace {

const LevelInfo* level_holding(const Object& piece) {
    return piece.parent() ? piece.parent()->get<LevelInfo>() : nullptr;
}

// The result points into the level's own list, so it is good only while that entry stays in place.
const std::string* place_name(const Object& piece) {
    if (const LevelInfo* level = level_holding(piece))
        for (auto& [name, p] : level->places)
            if (p == &piece) return &name;
    return nullptr;
}

} // namespace

// Starts at the object itself, so a piece is its own answer, and the innermost level wins if
// levels are nested.
const Object* piece_of(const Object& obj) {
    for (const Object* o = &obj; o; o = o->parent())
        if (level_holding(*o)) return o;
    return nullptr;
}

std::string place_of(const Object& obj) {
    const Object* piece = piece_of(obj);
    const std::string* name = piece ? place_name(*piece) : nullptr;
    return name ? *name : std::string();
}

std::string place_near(const Object& obj) {
    const Object* piece = piece_of(obj);
    if (!piece) return "";
    if (const std::string* own = place_name(*piece)) return *own;
    Vec3 at = obj.world_position();
    float best = std::numeric_limits<float>::max();
    std::string nearest;
    // The level cannot be null here, since piece_of returns only objects whose parent has one.
    for (auto& [name, p] : level_holding(*piece)->places) {
        if (!p) continue;
        Vec3 d = p->world_position() - at;
        // Height is left out, and the squared distance orders pieces as the real one would: an
        // offset of (3, 10, 4) gives 25. On a tie the earlier entry stays.
        float ground = d.x * d.x + d.z * d.z;
        if (ground < best) best = ground, nearest = name;
    }
    return nearest;
}

std::string what_is(const Object& obj) {
    const Object* piece = piece_of(obj);
    if (!piece) return obj.name();
    if (const std::string* own = place_name(*piece)) return *own;
    // "<piece> <n>": the piece's template name, its words joined by '_', and a number.
    std::string kind = piece->name();
    if (auto space = kind.rfind(' '); space != std::string::npos) kind.resize(space);
    // "course_" is 7 characters long.
    if (kind.starts_with("course_")) kind.erase(0, 7);
    for (char& ch : kind)
        if (ch == '_') ch = ' ';
    // A name such as "course_ 2" is stripped to nothing, hence the fallback.
    return kind.empty() ? obj.name() : kind;
}

std::string rule_at(std::string_view rule, std::string_view place) {
    std::string text(rule);
    if (!place.empty()) {
        text += " \u2014 ";
        text += place;
    }
    return text;
}

} // namespace kerbside
