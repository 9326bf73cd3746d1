/*
 * Drives the car along the shown level's route, to a named point or for a number of seconds. A
 * command line is checked in full before the first frame, then a loop feeds the traffic to the
 * pilot, writes the pilot's controls into the scripted input and plays one frame. The pilot lives
 * in an engine service and outlasts the command, so successive lines continue one drive with its
 * progress and its served stop signs.
 */
#include "app/core/scenario_autopilot.hpp"

#include "app/core/scenario.hpp"
#include "autopilot/autopilot.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace kerbside {

namespace {

// Takes the first object in scene order that is shown and carries a LevelInfo, so hidden levels
// are passed over. Returns null when there is none, which the command reports as an error.
LevelInfo* shown_level(Scene& scene) {
    for (Object* o : scene.objects_in_order())
        if (auto* info = o->get<LevelInfo>(); info && o->shown()) return info;
    return nullptr;
}

// The route point a script names: "end", a place of the level, or "P3".
std::size_t point_index(const LevelInfo& level, const std::string& name) {
    // The numbering matches Autopilot::point_distance, where index 0 is the start. So route[i] is
    // point i + 1, and with three route points the end is 4.
    std::size_t last = level.route.size() + 1;
    if (name == "end") return last;
    for (std::size_t i = 0; i < level.route.size(); ++i)
        if (level.route[i] && level.route[i]->name() == name) return i + 1;
    // A place is an object beside the route list, so it is matched by position: the first route
    // point less than 0.5 away stands for it. A known place that the route misses gets its own
    // message, apart from an unknown name.
    for (auto& [place, obj] : level.places) {
        if (place != name || !obj) continue;
        for (std::size_t i = 0; i < level.route.size(); ++i)
            if (level.route[i] &&
                length(level.route[i]->world_position() - obj->world_position()) < 0.5f)
                return i + 1;
        throw ScenarioError("the route of " + level.file + " does not pass \"" + name + "\"");
    }
    std::string known;
    for (auto& [place, obj] : level.places)
        known += (known.empty() ? "" : ", ") + place;
    throw ScenarioError("no place \"" + name + "\" in " + level.file + " (its places: " + known +
                        "; or end, P1..P" + std::to_string(level.route.size()) + ")");
}

// One driver per level shown, kept from command to command (for each engine), so that it
// remembers the stops it has made.
struct Current {
    Weak<Object> level; // reads empty once its scene is gone
    std::unique_ptr<Autopilot> pilot;
};

} // namespace

void register_autopilot_command(Engine& engine) {
    // autopilot SPEED to PLACE [ignoring lights|stops|rules]
    Scenario::add_command(
        engine, "autopilot",
        [](Scenario& sc, const std::vector<std::string>& w, const std::string&) {
            const char* use =
                "usage: autopilot SPEED to PLACE|end [ignoring lights|stops|rules], or autopilot "
                "SPEED for SECONDS [ignoring ...]";
            if ((w.size() != 4 && w.size() != 6) || (w[2] != "to" && w[2] != "for") ||
                (w.size() == 6 &&
                 (w[4] != "ignoring" || (w[5] != "lights" && w[5] != "stops" && w[5] != "rules"))))
                throw ScenarioError(use);
            char* end = nullptr;
            double speed = std::strtod(w[1].c_str(), &end);
            // The number must fill the whole word, so "50km" is refused. The negated range also
            // turns away NaN, which strtod accepts and which fails both comparisons.
            if (w[1].empty() || *end != '\0' || !(speed > 0 && speed <= 200))
                throw ScenarioError("SPEED must be km/h from 1 to 200, got \"" + w[1] + "\"");
            Scene* scene = sc.engine().scene();
            VehicleController* car = scene ? VehicleController::driven_vehicle(*scene) : nullptr;
            if (!car) throw ScenarioError("autopilot: no car is driven in this scene");
            LevelInfo* level = shown_level(*scene);
            if (!level) throw ScenarioError("autopilot: no level is shown in this scene");
            bool timed = w[2] == "for";
            double seconds = timed ? std::strtod(w[3].c_str(), &end) : 0;
            if (timed && (*end != '\0' || !(seconds >= 0 && seconds <= 600)))
                throw ScenarioError("SECONDS must be from 0 to 600, got \"" + w[3] + "\"");
            std::size_t goal = timed ? 0 : point_index(*level, w[3]);

            Autopilot::Settings s;
            s.speed_kmh = static_cast<float>(speed);
            // "rules" switches off both lights and stops; with only four words both are obeyed.
            s.obey_lights = !(w.size() == 6 && (w[5] == "lights" || w[5] == "rules"));
            s.obey_stops = !(w.size() == 6 && (w[5] == "stops" || w[5] == "rules"));
            Current& cur = sc.engine().service<Current>();
            // A new pilot starts with no progress and no remembered stops, so it is built only
            // when the level differs or the handle has gone empty.
            if (cur.level.get() != &level->object() || !cur.pilot) {
                cur = {level->object().handle(), std::make_unique<Autopilot>(*level, s)};
            } else {
                // Only the settings change here. Rebuilding the pilot would make it stop again at
                // a sign it has already served.
                cur.pilot->set_settings(s);
            }
            Autopilot& pilot = *cur.pilot;
            // The raw car pointer does not tell when its object is gone. The loop therefore tests
            // this handle before it touches the car.
            Weak<Object> car_object = car->object().handle();
            const double limit = 240; // seconds of game time
            double t = 0;
            while (true) {
                // The lesson may end under it (a third heart): the car is hidden, the drive is
                // over.
                if (sc.engine().scene() != scene || !car_object || !car->object().shown()) return;
                bool done = false;
                // Three endings: a timed drive stops on the clock, with a small tolerance because
                // summed steps may land just under the target and cost an extra frame. The end
                // needs the car standing near it. A point on the way is only passed: one at 40
                // along the line counts from 39.5, with the car still moving.
                if (timed)
                    done = t >= seconds - 1e-9;
                else if (goal > level->route.size())
                    done = pilot.arrived(*car);
                else
                    done = pilot.progress() >= pilot.point_distance(goal) - 0.5f;
                // Tested before the frame, so a goal already reached plays no frame at all.
                if (done) return;
                if (t > limit)
                    throw ScenarioError("autopilot did not reach \"" + w[3] + "\" within " +
                                        number_text(limit) + " s");
                // The traffic must be handed over before drive(), which works out the gap to other
                // cars from it.
                pilot.see(seen_traffic(*scene));
                DriveInput::of(sc.engine()).script() = pilot.drive(*car, sc.step());
                sc.frames(1);
                t += sc.step();
            }
        });
}

} // namespace kerbside
