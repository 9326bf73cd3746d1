// Saying where on a level something happened, from the names its level file gives the pieces:
// "Quay St lights", "Mill Ln turn". Everything outside a level, or in a piece the file leaves
// unnamed, has no place ("").
#pragma once

#include <string>
#include <string_view>

namespace kerbside {

class Object;

// The piece of a level that holds `obj` (a child of the level's object), or null.
const Object* piece_of(const Object& obj);
// The name the level file gives the piece holding `obj`; "" for an unnamed piece.
std::string place_of(const Object& obj);
// The place of `obj`'s own piece when it has one, else the name of the named piece nearest to it
// on the ground; "" when the level names no piece.
std::string place_near(const Object& obj);
// What `obj` is, in a player's words: the place of its piece, else the piece's kind from its
// name ("course_parked_car 3" reads "parked car"), else the object's own name.
std::string what_is(const Object& obj);
// "Red light — Quay St lights", or the rule alone when there is no place.
std::string rule_at(std::string_view rule, std::string_view place);

} // namespace kerbside
