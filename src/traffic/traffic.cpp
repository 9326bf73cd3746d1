/*
 * Puts a lesson's cars and people on the shown level, moves them in the fixed step and charges the
 * player for hits, for not giving way and for leaving the road. update() waits for a shown level
 * and calls set_up() once, which gathers the ground surfaces and builds sim_ and walkers_ from the
 * level's lanes and walkways. After that fixed() reads the player's car, judges the ground, steps
 * the people, then the cars, judges contacts and draws. Positions stay in the level's own frame
 * and become world positions for drawing and for seen().
 */
#include "traffic/traffic.hpp"

#include "garage/figure_motion.hpp"
#include "lessons/game_controller.hpp"
#include "lessons/player_script.hpp"
#include "platform/physics/physics.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"
#include "platform/runtime/level.hpp"
#include "platform/runtime/scene.hpp"
#include "platform/services/diagnostic_log.hpp"
#include "platform/services/progress_store.hpp"
#include "props/traffic_light.hpp"
#include "shell/places.hpp"
#include "shell/progress.hpp"

#include <algorithm>
#include <cmath>

namespace kerbside {

namespace {

// Steps the traffic in the scene's fixed step, after the physics (added after it).
class TrafficStepper final : public SceneSystem {
public:
    explicit TrafficStepper(Weak<Traffic> t) : traffic_(std::move(t)) {}
    void fixed_step(double h) override {
        // The Traffic is held weakly, so a stepper that outlives it finds null here and does
        // nothing.
        if (Traffic* t = traffic_.get(); t && t->live()) t->fixed(h);
    }

private:
    Weak<Traffic> traffic_;
};

// The fine for hitting a car or a pedestrian and for not giving way at a crossing.
constexpr int kBumpCoins = 100;
// A wheel on the pavement costs what leaving a stop sign early does.
constexpr int kKerbCoins = 50;
// Back on the road this long (two seconds) before the next time on the pavement counts.
constexpr int kBackOnRoadSteps = 120;

// Indexed by a car's model number less one, as the numbers run from 1 to 5.
const char* kModels[] = {"car_1", "car_2", "car_3", "car_4", "car_5"};

// Accepts null, so callers can pass the result of find_child() unchecked. set_active() is called
// only on a change, since draw() comes through here for the same objects every step.
void set_shown(Object* o, bool shown) {
    if (o && o->active() != shown) o->set_active(shown);
}

} // namespace

// A forced amount wins over the saved one, and 0 counts as forced. Any number other than 1 or 2,
// from either source, means Off.
Traffic::Amount Traffic::amount(const ProgressStore& store) {
    int v = forced >= 0 ? forced : store.get_int(keys::Traffic);
    if (v == 1) return Amount::Light;
    if (v == 2) return Amount::Normal;
    return Amount::Off;
}

// The level's number is clamped first, so a negative one gives no cars. Light rounds up: 5 cars
// become 3, and a level with a single car keeps it.
int Traffic::cars_for(int level_cars, Amount amount) {
    level_cars = std::clamp(level_cars, 0, kMaxLevelTraffic);
    switch (amount) {
    case Amount::Off:
        return 0;
    case Amount::Light:
        return (level_cars + 1) / 2;
    case Amount::Normal:
        return level_cars;
    }
    // Reached only by a value outside the enum.
    return 0;
}

// Looks at the levels on each update until one is shown that has a LevelInfo.
void Traffic::update() {
    if (!tried_ && levels) {
        for (Object* lv : levels->children())
            if (lv->shown())
                if (const LevelInfo* info = lv->get<LevelInfo>()) {
                    // Set before set_up(), which may return early without traffic: the level is
                    // still not set up a second time, which would add another stepper and collect
                    // the surfaces twice.
                    tried_ = true;
                    set_up(*lv, *info);
                    break;
                }
    }
}

// Hides the pools but keeps the simulation and the counts. A later draw() finds the objects
// inactive and dresses and places them as if shown for the first time.
void Traffic::on_disable() {
    for (Object* c : cars)
        set_shown(c, false);
    for (Object* p : people)
        set_shown(p, false);
}

// Walks the object tree and keeps each flat box of grass or pavement as a rectangle. An inactive
// child is left out together with everything below it. Material names must match exactly.
void Traffic::collect_surfaces(Object& o) {
    static const char* const kPavements[] = {"Pavement", "PavingBlock", "PavingCorner",
                                             "PavingStrip", "Kerb"};
    if (auto* mesh = o.get<Mesh>(); mesh && mesh->shape == Shape::Box && mesh->material) {
        bool grass = mesh->material->name == "Grass";
        bool pavement = std::any_of(std::begin(kPavements), std::end(kPavements),
                                    [&](const char* n) { return mesh->material->name == n; });
        Transform w = o.world();
        // Only what lies flat on the ground: not a wall, a sign or a roof.
        if ((grass || pavement) && w.position.y < 0.4f) {
            // Stored in the level's frame, the same one player_state() uses, so judge_surfaces()
            // can compare the two without a transform.
            Transform lw = level_->world();
            Quat inv = lw.rotation.conjugate();
            Surface sf;
            sf.centre = inv.rotate(w.position - lw.position);
            sf.centre.y = 0;
            Quat r = inv * w.rotation;
            // The box's axes are laid flat on the ground and made unit length again, so that
            // distances measured along them are true even for a slightly tilted slab.
            sf.axis_x = normalized(Vec3{r.rotate({1, 0, 0}).x, 0, r.rotate({1, 0, 0}).z});
            sf.axis_z = normalized(Vec3{r.rotate({0, 0, 1}).x, 0, r.rotate({0, 0, 1}).z});
            // Half the size less 0.9 for the car: a slab 4 wide leaves 1.1 to each side of its
            // centre. One of 1.8 or less leaves nothing and is dropped below, so a narrow kerb by
            // itself does not count.
            sf.half_x = std::abs(w.scale.x) / 2 - 0.9f;
            sf.half_z = std::abs(w.scale.z) / 2 - 0.9f;
            sf.grass = grass;
            if (sf.half_x > 0 && sf.half_z > 0) surfaces_.push_back(sf);
        }
    }
    for (Object* c : o.children())
        if (c->active()) collect_surfaces(*c);
}

namespace {

// Depth first, with `o` itself included. Inactive objects are found too, unlike in
// collect_surfaces().
void find_tagged(Object& o, const std::string& tag, std::vector<Object*>& out) {
    if (o.tag() == tag) out.push_back(&o);
    for (Object* c : o.children())
        find_tagged(*c, tag, out);
}

} // namespace

// Must run before the layouts are moved into the network. It only lowers limits, so neither the
// order of the stretches nor an overlap between them matters.
void Traffic::limit_by_stretches(Object& level, std::vector<traffic::LaneLayout>& lanes) const {
    // A street between a stretch's start and its end keeps the stretch's limit, both ways.
    struct Kind {
        const char* start;
        const char* end;
        float kmh;
    };
    const Kind kinds[] = {{"SpeedLimitstart", "SpeedLimitend", 25},
                          {"SpeedLimitstart50", "SpeedLimitend50", 50},
                          {"SpeedLimitstart100", "SpeedLimitend100", 100}};
    Transform lw = level.world();
    Quat inv = lw.rotation.conjugate();
    // Markers are brought into the frame of the lane points, with height dropped.
    auto in_level = [&](Object* o) {
        Vec3 p = inv.rotate(o->world_position() - lw.position);
        return Vec3{p.x, 0, p.z};
    };
    for (const Kind& k : kinds) {
        std::vector<Object*> starts, ends;
        find_tagged(level, k.start, starts);
        find_tagged(level, k.end, ends);
        for (Object* st : starts) {
            Vec3 a = in_level(st);
            Object* nearest = nullptr;
            // A start pairs with the nearest end of its own kind less than 200 away, and is
            // ignored if there is none. One end may serve several starts.
            float best = 200;
            for (Object* e : ends)
                if (float d = length(in_level(e) - a); d < best) best = d, nearest = e;
            if (!nearest) continue;
            Vec3 b = in_level(nearest), ab = b - a;
            // Keeps the division below defined when start and end lie on the same spot.
            float len2 = std::max(dot(ab, ab), 1e-6f);
            for (auto& lane : lanes) {
                // Lanes with a stop, yield or light rule keep their own limit, and a lane of fewer
                // than two points has no middle to test.
                if (lane.rule != traffic::Rule::None || lane.points.size() < 2) continue;
                Vec3 mid = lerp(lane.points.front(), lane.points.back(), 0.5f);
                // `t` is how far along the stretch the lane's middle lies, and `aside` its
                // distance from the line. For a stretch from z 0 to z 100 and a middle at x 3, z
                // 40, `t` is 0.4 and `aside` 3, so the lane takes the limit.
                float t = dot(mid - a, ab) / len2;
                float aside = length(mid - (a + ab * t));
                if (t >= 0 && t <= 1 && aside <= 5)
                    lane.limit_kmh = std::min(lane.limit_kmh, k.kmh);
            }
        }
    }
}

// Called once by update(). The order matters: light numbers are given out while lanes and walkways
// are read, and the limits are settled before the network takes the layouts.
void Traffic::set_up(Object& level, const LevelInfo& info) {
    level_ = &level;
    info_ = &info;
    // The surfaces and the stepper come before the early return below, so driving off the road is
    // judged even in a level without cars.
    collect_surfaces(level);
    scene().add_system<TrafficStepper>(self<Traffic>());
    // No more cars than the pool can draw, whatever the level asks for.
    int n = std::min(cars_for(info.traffic, amount(store())), static_cast<int>(cars.size()));
    if (n <= 0 || info.lanes.empty()) return;
    std::vector<traffic::LaneLayout> layouts;
    for (const LevelLane& l : info.lanes) {
        traffic::LaneLayout layout;
        layout.points = l.points;
        layout.stop = l.stop;
        layout.turn = l.turn;
        layout.limit_kmh = l.limit_kmh;
        layout.place = l.place;
        switch (l.rule) {
        case LevelLane::Rule::None:
            layout.rule = traffic::Rule::None;
            break;
        case LevelLane::Rule::Stop:
            layout.rule = traffic::Rule::Stop;
            break;
        case LevelLane::Rule::Yield:
            layout.rule = traffic::Rule::Yield;
            break;
        case LevelLane::Rule::Light: {
            TrafficLight* light = l.light ? l.light->get<TrafficLight>() : nullptr;
            if (!light) {
                // A light lane whose object holds no light: the cars treat it as a stop sign.
                log().write("traffic: the light of a lane at \"" + l.place +
                            "\" has no TrafficLight; its cars stop as at a stop sign");
                layout.rule = traffic::Rule::Stop;
                break;
            }
            layout.rule = traffic::Rule::Light;
            // Lanes under the same light share one number. For a new light, `it` is the end, so
            // the difference is the index it is about to get: with two lights held, 2. It is taken
            // before push_back(), which may invalidate the iterator.
            auto it = std::find(lights_.begin(), lights_.end(), light);
            layout.light = static_cast<int>(it - lights_.begin());
            if (it == lights_.end()) lights_.push_back(light);
            break;
        }
        }
        layouts.push_back(std::move(layout));
    }
    limit_by_stretches(level, layouts);
    // Counted after the stretches have been applied, so the log shows the limits the cars will
    // drive by.
    long slow = std::count_if(layouts.begin(), layouts.end(),
                              [](const traffic::LaneLayout& l) { return l.limit_kmh < 50; });
    log().write("traffic: " + std::to_string(n) + " cars on " + std::to_string(layouts.size()) +
                " lanes, " + std::to_string(slow) + " of them below 50 km/h");
    net_ = std::make_unique<traffic::Network>(std::move(layouts));
    sim_ = std::make_unique<traffic::Sim>(*net_, info.traffic_starts, n, engine().random());
    // Three people on foot for each car, on the walkways of the level's pieces; the crossings at
    // the lights go with the light of the cars they cross.
    std::vector<traffic::WalkwayLayout> ways;
    for (const LevelWalkway& lw : info.walkways) {
        traffic::WalkwayLayout layout;
        layout.points = lw.points;
        layout.place = lw.place;
        layout.crossing =
            lw.crossing == LevelWalkway::Crossing::Zebra   ? traffic::CrossingKind::Zebra
            : lw.crossing == LevelWalkway::Crossing::Light ? traffic::CrossingKind::Light
                                                           : traffic::CrossingKind::None;
        if (layout.crossing == traffic::CrossingKind::Light) {
            TrafficLight* light = lw.light ? lw.light->get<TrafficLight>() : nullptr;
            if (!light) {
                log().write("traffic: the light of a crossing at \"" + lw.place +
                            "\" has no TrafficLight; people cross it as a zebra");
                layout.crossing = traffic::CrossingKind::Zebra;
            } else {
                // The same list as for the lanes, so a crossing and the lanes under one light read
                // the same phase.
                auto it = std::find(lights_.begin(), lights_.end(), light);
                layout.light = static_cast<int>(it - lights_.begin());
                if (it == lights_.end()) lights_.push_back(light);
            }
        }
        ways.push_back(std::move(layout));
    }
    if (!ways.empty()) {
        // As many as the figures drawn: nobody walks unseen.
        int count = std::min(3 * n, static_cast<int>(people.size()));
        walkers_ = std::make_unique<traffic::Walkers>(std::move(ways), count, engine().random());
        // One entry for each walkway, pavements included, so that a walkway's number can be used
        // as the index directly.
        crossing_fined_.assign(static_cast<std::size_t>(walkers_->ways()), 0);
        // The cars are given a plain pointer to the people; walkers_ keeps the ownership.
        sim_->set_walkers(walkers_.get());
        log().write("traffic: " + std::to_string(walkers_->walkers().size()) + " people on foot, " +
                    std::to_string(walkers_->crossings().size()) + " crossings");
    }
    // Places everything at once, so the cars and people are in view before the first fixed step.
    draw();
}

// The chosen car in the level's frame, with height dropped. Without a shown car or a level the
// result is returned before `present` is set, and the judges go by that flag before they use the
// position.
traffic::Player Traffic::player_state() const {
    traffic::Player p;
    auto* gc = GameController::instance.get();
    Object* car = gc ? gc->chosen_car() : nullptr;
    if (!car || !car->shown() || !level_) return p;
    Transform lw = level_->world();
    Quat inv = lw.rotation.conjugate();
    Transform cw = car->world();
    p.present = true;
    p.position = inv.rotate(cw.position - lw.position);
    p.position.y = 0;
    p.forward = inv.rotate(cw.rotation.rotate({0, 0, 1}));
    p.forward.y = 0;
    // A car without a body keeps the default velocity.
    if (auto* body = car->get<RigidBody>()) {
        p.velocity = inv.rotate(body->velocity());
        p.velocity.y = 0;
    }
    return p;
}

// One step for the whole street. The player is read once at the start, so the people, the cars and
// the judges all work from the same position.
void Traffic::fixed(double h) {
    if (!level_) return;
    clock_ += h;
    traffic::Player player = player_state();
    // Done before the test of sim_, because the ground is judged without traffic too.
    // judge_surfaces() counts on this interval of six.
    if (++fixed_steps_ % 6 == 0) judge_surfaces(player);
    if (!sim_) return;
    auto phase = [this](int i) { return light_phase(i); };
    if (walkers_) {
        // People at a kerb look at the cars as they are before the cars move on.
        std::vector<traffic::Mover> movers;
        for (const traffic::Car& c : sim_->cars())
            if (c.active) movers.push_back({c.position, c.forward * c.v, c.forward});
        // The player's car goes in with the rest, so people at a kerb wait for it as they do for
        // traffic.
        if (player.present) movers.push_back({player.position, player.velocity, player.forward});
        walkers_->step(h, movers, phase);
    }
    sim_->step(h, player, phase);
    // Contacts are judged after the cars have moved and before they are drawn.
    judge_contacts(player);
    if (walkers_) judge_walkers(player);
    draw();
}

// Turns an index into lights_ into the simulation's own phase. An index outside the list, such as
// -1, reads as red.
traffic::Light Traffic::light_phase(int i) const {
    if (i < 0 || i >= static_cast<int>(lights_.size())) return traffic::Light::Red;
    switch (lights_[static_cast<std::size_t>(i)]->phase()) {
    case TrafficLight::Phase::Red:
        return traffic::Light::Red;
    case TrafficLight::Phase::Green:
        return traffic::Light::Green;
    case TrafficLight::Phase::Amber:
        return traffic::Light::Amber;
    }
    return traffic::Light::Red;
}

// Charges for two things: touching a person, and driving over a crossing while someone is close by
// on it. Both count in bumps_ even when the car has no PlayerScript to take the coins.
void Traffic::judge_walkers(const traffic::Player& player) {
    auto* gc = GameController::instance.get();
    Object* car = gc ? gc->chosen_car() : nullptr;
    PlayerScript* ps = car ? car->get<PlayerScript>() : nullptr;
    traffic::Mover me{player.position, player.velocity, player.forward};
    std::vector<int> touching;
    // With no player the list stays empty but is still handed to walker_contacts_, which is thus
    // told of every step.
    if (player.present) touching = walkers_->touching(me, 0.05f);
    for (int who : walker_contacts_.step(touching)) {
        ++bumps_;
        if (ps)
            ps->bump(
                kBumpCoins,
                rule_at("Hit a pedestrian",
                        place_near(walkers_->walkers()[static_cast<std::size_t>(who)].position)));
    }
    // Over a crossing while someone on it is within half a street of the car: once
    // per crossing, again only after the car has left it.
    for (int way : walkers_->crossings()) {
        int& fined = crossing_fined_[static_cast<std::size_t>(way)];
        bool over = player.present && walkers_->covers(me, way);
        if (!over) {
            // Leaving the crossing, or having no car, clears the mark, so the next drive over it
            // can be charged again.
            fined = 0;
            continue;
        }
        // busy() reads a ready count, so the search through all the walkers is made only for a
        // crossing with someone in the road.
        if (fined || !walkers_->busy(way)) continue;
        bool near = false;
        for (const traffic::Walker& w : walkers_->walkers())
            if (w.way == way && walkers_->in_road(w) &&
                std::hypot(w.position.x - player.position.x, w.position.z - player.position.z) <
                    4.5f)
                near = true;
        if (!near) continue;
        fined = 1;
        ++bumps_;
        const std::string& place = walkers_->way(way).place;
        if (ps)
            ps->bump(kBumpCoins, rule_at("Did not give way",
                                         place.empty() ? place_near(player.position) : place));
    }
}

// The name of the named place nearest to a position in the level's frame, measured on the ground.
// Empty if there is no level or no place with an object; at equal distance the earlier place wins.
std::string Traffic::place_near(Vec3 at) const {
    if (!info_ || !level_) return "";
    std::string best;
    float best_d = 1e9f;
    Transform lw = level_->world();
    Quat inv = lw.rotation.conjugate();
    for (auto& [name, obj] : info_->places) {
        if (!obj) continue;
        Vec3 p = inv.rotate(obj->world_position() - lw.position);
        float d = std::hypot(p.x - at.x, p.z - at.z);
        if (d < best_d) {
            best_d = d;
            best = name;
        }
    }
    return best;
}

// contacts_ picks out the touches that are to be charged. Each costs a bump of its own, so two
// cars hit in the same step are charged twice.
void Traffic::judge_contacts(const traffic::Player& player) {
    for (int car_index : contacts_.step(sim_->touching(player, 0.05f))) {
        (void)car_index;
        ++bumps_;
        auto* gc = GameController::instance.get();
        Object* car = gc ? gc->chosen_car() : nullptr;
        if (PlayerScript* ps = car ? car->get<PlayerScript>() : nullptr)
            ps->bump(kBumpCoins, rule_at("Hit a car", place_near(player.position)));
    }
}

// Charges when the car comes onto a surface after long enough on the road. off_road_steps_ is -1
// when a new charge is due, 0 while on a surface, and counts up once back on the road.
void Traffic::judge_surfaces(const traffic::Player& player) {
    // Looked at every sixth step: parked a while off the road, a car is judged once.
    if (!player.present) return;
    const Surface* on = nullptr;
    for (const Surface& sf : surfaces_) {
        Vec3 d = player.position - sf.centre;
        // A lawn laid over a paved block is what the wheels are on.
        if (std::abs(dot(d, sf.axis_x)) <= sf.half_x && std::abs(dot(d, sf.axis_z)) <= sf.half_z &&
            (!on || (sf.grass && !on->grass)))
            on = &sf;
    }
    if (on) {
        // A car that returns to the pavement before the count has run out goes back to 0 below
        // without a new charge.
        if (off_road_steps_ < 0) {
            ++kerbs_;
            auto* gc = GameController::instance.get();
            Object* car = gc ? gc->chosen_car() : nullptr;
            if (PlayerScript* ps = car ? car->get<PlayerScript>() : nullptr)
                ps->bump(kKerbCoins, rule_at(on->grass ? "On the grass" : "On the pavement",
                                             place_near(player.position)));
        }
        off_road_steps_ = 0;
    } else if (off_road_steps_ >= 0 && (off_road_steps_ += 6) > kBackOnRoadSteps) {
        off_road_steps_ = -1;
    }
}

// A snapshot in world coordinates: the active cars first, then the people in the road. Empty while
// no traffic runs.
std::vector<Traffic::Seen> Traffic::seen() const {
    std::vector<Seen> out;
    if (!sim_ || !level_) return out;
    Transform lw = level_->world();
    const auto& all = sim_->cars();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const traffic::Car& c = all[i];
        if (!c.active) continue;
        Vec3 f = lw.rotation.rotate(c.forward);
        // A car let into a junction shows its whole way through it.
        bool committed = c.grant >= 0;
        // Otherwise three seconds of driving, held between 8 and 20: a car at 5 shows 15 of its
        // way, one standing still shows 8.
        float reach = committed ? 30.0f : std::clamp(c.v * 3, 8.0f, 20.0f);
        std::vector<Vec3> way = sim_->way_ahead(static_cast<int>(i), reach);
        for (Vec3& p : way)
            p = lw.apply(p);
        out.push_back({lw.apply(c.position), f, f * c.v, std::move(way)});
    }
    if (walkers_) {
        // Someone on a crossing, with the rest of their way over it: a driver waits until they
        // are over.
        for (const traffic::Walker& w : walkers_->walkers()) {
            if (!walkers_->in_road(w)) continue;
            std::vector<Vec3> way;
            float inset = walkers_->params().kerb_inset;
            // The far edge of the road in the direction of walking. With a length of 10, an inset
            // of 2 and someone at 4 going forward, the end is 8 and the loop gives five points,
            // one apart. They lie on a straight line from the person.
            float end = w.dir > 0 ? walkers_->way_length(w.way) - inset : inset;
            Vec3 f = w.forward;
            for (float d = 0; d <= std::abs(end - w.s); d += 1)
                way.push_back(lw.apply(w.position + f * d));
            out.push_back(
                {lw.apply(w.position), lw.rotation.rotate(f), Vec3{}, std::move(way), true});
        }
    }
    return out;
}

// Figure i draws walker i, and figures beyond the last walker are hidden. Without walkers_ the
// empty list hides them all.
void Traffic::draw_people() {
    Transform lw = level_->world();
    const std::vector<traffic::Walker> none;
    const auto& all = walkers_ ? walkers_->walkers() : none;
    for (std::size_t i = 0; i < people.size(); ++i) {
        Object* obj = people[i];
        if (!obj) continue;
        if (i >= all.size()) {
            set_shown(obj, false);
            continue;
        }
        const traffic::Walker& w = all[i];
        // The heading in degrees, with 0 along +z and 90 along +x, the same reckoning as for the
        // cars in draw().
        float yaw = std::atan2(w.forward.x, w.forward.z) * 57.2957795f;
        Transform t;
        t.position = lw.apply(w.position);
        // On the pavement's top, not in it; the road is lower than the kerb.
        t.position.y =
            lw.position.y +
            (walkers_->way(w.way).crossing == traffic::CrossingKind::None || w.wait_for >= 0
                 ? 0.14f
                 : 0.04f);
        t.rotation = lw.rotation * Quat::euler_degrees({0, yaw, 0});
        obj->set_world(t);
        Object* male = obj->find_child("Male");
        Object* female = obj->find_child("Female");
        Object* shown = w.figure == 0 ? male : female;
        // Figure and clothes are chosen only as the object comes into view, while it is still
        // hidden. If the scene has no material of that name, the figure keeps what it wears.
        if (!obj->active()) {
            set_shown(male, w.figure == 0);
            set_shown(female, w.figure != 0);
            if (shown) {
                std::string outfit = "WalkerOutfit" + std::to_string(w.paint);
                if (Material* m = scene().material(outfit))
                    for (const char* part : {"Body", "ArmL", "ArmR"})
                        if (Object* o = shown->find_child(part))
                            if (auto* mesh = o->get<Mesh>()) mesh->material = m;
            }
            set_shown(obj, true);
        }
        if (auto* motion = shown ? shown->get<FigureMotion>() : nullptr)
            motion->walk_at(w.moving ? w.speed : 0, 1.4f);
    }
}

// Needs sim_ and level_, so it is called only once set_up() has built the cars. Pool object i
// stands for car i throughout, which lets the model and paint be set once for each showing.
void Traffic::draw() {
    if (walkers_ || !people.empty()) draw_people();
    const auto& all = sim_->cars();
    Transform lw = level_->world();
    // Half a second on and half a second off, from one clock, so all indicators blink together.
    bool blink_on = std::fmod(clock_, 1.0) < 0.5;
    for (std::size_t i = 0; i < cars.size(); ++i) {
        Object* obj = cars[i];
        if (!obj) continue;
        if (i >= all.size() || !all[i].active) {
            set_shown(obj, false);
            continue;
        }
        const traffic::Car& c = all[i];
        float yaw = std::atan2(c.forward.x, c.forward.z) * 57.2957795f;
        Transform t;
        t.position = lw.apply(c.position);
        t.rotation = lw.rotation * Quat::euler_degrees({0, yaw, 0});
        obj->set_world(t);
        if (!obj->active()) {
            if (Object* model = obj->find_child("Model"))
                if (auto* mesh = model->get<Mesh>()) {
                    // The clamp keeps the index inside the table: model 1 gives entry 0, and a
                    // number above 5 gives the last one.
                    mesh->model = kModels[std::clamp(c.model, 1, 5) - 1];
                    std::string paint = "TrafficPaint" + std::to_string(c.paint);
                    if (Material* m = scene().material(paint)) mesh->material = m;
                }
            set_shown(obj, true);
            // The physics body is put at the new pose as the car appears, since it may have been
            // left elsewhere while hidden.
            if (auto* body = obj->get<RigidBody>()) body->teleport(t.position, t.rotation);
        }
        set_shown(obj->find_child("Brake"), c.braking);
        // The sign of `signal` picks the side, and 0 leaves both dark.
        set_shown(obj->find_child("Left"), c.signal < 0 && blink_on);
        set_shown(obj->find_child("Right"), c.signal > 0 && blink_on);
    }
}

} // namespace kerbside
