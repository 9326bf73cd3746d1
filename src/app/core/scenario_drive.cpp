/*
 * Turns script lines into driving, walking and key input, moves objects, and prints speed and
 * position. The input commands only write state on the engine and play no frame themselves, so
 * their effect shows when a later line runs frames. Words are checked by shared helpers that throw
 * ScenarioError, and targets are looked up through the Scenario. The file also adds a target form
 * that finds objects by tag and name.
 */
#include "app/core/scenario_drive.hpp"

#include "app/core/scenario.hpp"
#include "platform/physics/character.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/vehicle.hpp"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

namespace kerbside {

namespace {

// Accepts a word only if strtod uses all of it, so "" and "12x" are refused. The negated
// comparison also refuses NaN and infinity.
double to_number(const std::string& s, const char* what) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // A position or a heading is a float: 1e300 would be none.
    if (s.empty() || end != s.c_str() + s.size() || !(std::fabs(v) <= FLT_MAX))
        throw ScenarioError(std::string(what) + " must be a number, got \"" + s + "\"");
    return v;
}

// NaN never gets this far, since to_number refuses it, so two plain comparisons are enough for the
// range.
float unit(const std::string& s, const char* what) {
    double v = to_number(s, what);
    if (v < -1 || v > 1)
        throw ScenarioError(std::string(what) + " must be from -1 to 1, got \"" + s + "\"");
    return static_cast<float>(v);
}

// Both bounds count the command's own words: 3 to 4 for "drive" means two or three arguments,
// while 2 for "print speed" means none.
void usage(const std::vector<std::string>& w, std::size_t lo, std::size_t hi, const char* text) {
    if (w.size() < lo || w.size() > hi) throw ScenarioError(std::string("usage: ") + text);
}

// Puts an object (a car, the walking character, a body or anything else) there.
void place(Object& o, Vec3 pos, Quat rot) {
    // The controllers take a heading only, so any pitch or roll in the rotation is dropped for
    // them. They are asked before the RigidBody, so an object that has both is moved through its
    // controller.
    float yaw = rot.yaw_degrees();
    if (auto* v = o.get<VehicleController>()) {
        v->place(pos, yaw);
    } else if (auto* c = o.get<CharacterController>()) {
        c->teleport(pos, yaw);
    } else if (auto* b = o.get<RigidBody>()) {
        b->teleport(pos, rot);
    } else {
        // Starts from the current world transform so that the scale is kept; only position and
        // rotation are replaced.
        Transform w = o.world();
        w.position = pos;
        w.rotation = rot;
        o.set_world(w);
    }
    // Level geometry and zones under it follow.
    sync_physics(o);
}

} // namespace

void register_drive_commands(Engine& engine) {
    Scenario::add_command(engine, "drive",
                          [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
                              usage(w, 3, 4, "drive THROTTLE STEER [BRAKE]");
                              // The values are all read and checked before the controls are
                              // touched, so a bad word leaves the earlier ones in force.
                              float throttle = unit(w[1], "THROTTLE"), steer = unit(w[2], "STEER");
                              float brake = w.size() == 4 ? unit(w[3], "BRAKE") : 0;
                              DriveControls& s = DriveInput::of(sc.engine()).script();
                              // A negative throttle brakes (and reverses from a standstill).
                              s.throttle = std::max(throttle, 0.0f);
                              // The strongest of the two brake requests wins and the zero drops
                              // negative ones. "drive -0.5 0 0.2" gives throttle 0 and brake
                              // max(0.2, 0.5, 0) = 0.5.
                              s.brake = std::max({brake, -throttle, 0.0f});
                              s.steer = steer;
                          });
    Scenario::add_command(engine, "handbrake",
                          [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
                              usage(w, 2, 2, "handbrake on|off");
                              if (w[1] != "on" && w[1] != "off")
                                  throw ScenarioError("usage: handbrake on|off");
                              // Writes this one field, so throttle, brake and steering set by an
                              // earlier "drive" stay as they were.
                              DriveInput::of(sc.engine()).script().handbrake = w[1] == "on";
                          });
    Scenario::add_command(
        engine, "walk", [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
            usage(w, 3, 3, "walk X Z");
            DriveInput::of(sc.engine()).script_walk() = {unit(w[1], "X"), unit(w[2], "Z")};
        });
    Scenario::add_command(
        engine, "key", [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
            usage(w, 3, 3, "key NAME down|up");
            std::string name = w[1];
            // Names are stored in lower case, so "key W up" releases what "key w down" pressed.
            // The cast to unsigned char is needed because tolower is undefined for negative char
            // values.
            for (char& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (w[2] == "down")
                sc.engine().input().keys.insert(name);
            else if (w[2] == "up")
                sc.engine().input().keys.erase(name);
            else
                throw ScenarioError("usage: key NAME down|up");
        });
    Scenario::add_command(engine, "place",
                          [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
                              // Tried first because it has its own word count. Four words without
                              // "at" fall through to the usage error below.
                              if (w.size() == 4 && w[2] == "at") {
                                  Object& o = sc.target(w[1]);
                                  // A copy, so moving the object cannot shift its own destination,
                                  // even if the second target is a child of it.
                                  Transform to = sc.target(w[3]).world();
                                  place(o, to.position, to.rotation);
                                  return;
                              }
                              usage(w, 5, 6, "place TARGET at TARGET2 | place TARGET X Y Z [YAW]");
                              Object& o = sc.target(w[1]);
                              Vec3 p{static_cast<float>(to_number(w[2], "X")),
                                     static_cast<float>(to_number(w[3], "Y")),
                                     static_cast<float>(to_number(w[4], "Z"))};
                              // Without YAW the object keeps its present heading. Pitch and roll
                              // become zero in either case, so a tilted object is set upright.
                              float yaw = w.size() == 6 ? static_cast<float>(to_number(w[5], "YAW"))
                                                        : o.world().rotation.yaw_degrees();
                              place(o, p, Quat::euler_degrees({0, yaw, 0}));
                          });
    Scenario::add_command(engine, "print speed",
                          [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
                              usage(w, 2, 2, "print speed");
                              char buf[32];
                              // One fixed decimal, unlike number_text: a speed of 12 prints as
                              // "12.0", not "12".
                              std::snprintf(buf, sizeof buf, "%.1f",
                                            VehicleController::current_speed_kmh(sc.engine()));
                              sc.out() << "speed " << buf << '\n';
                          });
    Scenario::add_command(engine, "print position",
                          [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
                              usage(w, 3, 3, "print position TARGET");
                              Vec3 p = sc.target(w[2]).world_position();
                              sc.out() << "position " << w[2] << ' ' << number_text(p.x) << ' '
                                       << number_text(p.y) << ' ' << number_text(p.z) << '\n';
                          });
    // tagged:TAG:NAME — the first shown object with that tag and name, in scene order.
    Scenario::add_target_form(
        engine, "tagged:", [](Scene& scene, const std::string& rest) -> Object* {
            // Splits at the first colon, so a name may hold colons itself: "a:b:c" looks for tag
            // "a" and name "b:c". Without a colon there is no tag to look for, and null means
            // nothing was found.
            auto colon = rest.find(':');
            if (colon == std::string::npos) return nullptr;
            std::string tag = rest.substr(0, colon), name = rest.substr(colon + 1);
            for (Object* o : scene.objects_in_order())
                if (o->shown() && o->tag() == tag && o->name() == name) return o;
            return nullptr;
        });
}

} // namespace kerbside
