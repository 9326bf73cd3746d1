// The Bullet side of the physics: the world, bodies, colliders, the events, the raycast vehicle and
// the character's capsule. This is the only file that includes Bullet.
//
// Level geometry and fixed zones are never in the dynamics world's object list: their proxies go
// straight into the broadphase, so Bullet's per-step loops over its objects never see them and a
// thousand untouched zones cost nothing. Only bodies, the triggers they carry and characters are
// world objects.
#include "platform/physics/physics.hpp"

#include "platform/physics/character.hpp"
#include "platform/physics/vehicle.hpp"
#include "platform/runtime/components.hpp"
#include "platform/runtime/engine.hpp"

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kerbside {

namespace physics_detail {

// Collision groups; a pair is considered only when each one's mask holds the other's group.
enum Group : int {
    kDynamic = 1,
    kStatic = 2,
    kKinematic = 4,
    kTrigger = 16, // a fixed zone
    kCharacter = 32,
    kRider = 64,  // a trigger carried by a body
    kQuery = 128, // rays and sweeps that look for solid things
    kQueryTrigger = 256,
};
// The dynamic group appears in its own mask, so bodies collide with each other. Listing kCharacter
// makes no contacts by itself, because kCharacterMask has no solid group; it is there so that
// sweep_capsule, which asks under the kCharacter group, can find bodies.
constexpr int kDynamicMask =
    kDynamic | kStatic | kKinematic | kTrigger | kRider | kCharacter | kQuery;
// Without kStatic and kKinematic here, a body moved by code makes no contacts with level geometry
// or with another such body. It still pushes dynamic bodies and sets off zones.
constexpr int kKinematicMask = kDynamic | kTrigger | kRider | kCharacter | kQuery;
// Static geometry does not pair with itself or with zones. kCharacter has to stay: sweep_capsule
// uses that group, and without the bit a swept capsule would pass through level geometry.
constexpr int kStaticMask = kDynamic | kCharacter | kQuery;
// Zones answer kQueryTrigger but not kQuery, so a ray meets them only when the caller asked for
// triggers. Leaving out kTrigger means two fixed zones make no pair, however much they overlap.
constexpr int kTriggerMask = kDynamic | kKinematic | kCharacter | kRider | kQueryTrigger;
// Unlike a fixed zone, a carried one pairs with its own kind and with fixed zones. Two triggers on
// the same body are still kept apart by OverlapFilter.
constexpr int kRiderMask = kDynamic | kKinematic | kCharacter | kTrigger | kRider | kQueryTrigger;
// No solid group is listed, so the capsule in the world yields trigger pairs and no contacts with
// walls or bodies. kQuery lets raycast hit a character.
constexpr int kCharacterMask = kTrigger | kRider | kQuery;

// The user index says what the user pointer holds: a ColliderState for kColliderTag, a BodyState
// for kBodyTag. Check the index before casting; an object with neither tag, such as fixed_body,
// has no state behind it.
constexpr int kColliderTag = 1;
constexpr int kBodyTag = 2;

// The role decides how a collider enters the world. Static gets a bare broadphase proxy, Member
// becomes a child of its body's compound, Rider is a trigger object that follows a body, and
// Character is a capsule moved by its controller.
enum class Role { Static, Member, Rider, Character };

struct BodyState;

// The state behind one collider or one character capsule. Impl::colliders owns it, while the
// component, the body's lists and Bullet's user pointers hold plain pointers to it, so it must
// leave those places before it is erased.
struct ColliderState {
    // Handed out from a rising counter and not reused. Touching pairs and events are kept by id,
    // so one that outlives its collider simply fails the lookup in live().
    std::uint64_t id = 0;
    Object* object = nullptr;
    Collider* collider = nullptr;             // null for a character
    CharacterController* character = nullptr; // set for a character's capsule
    BodyState* body = nullptr;                // Member or Rider
    Role role = Role::Static;
    // Bullet keeps plain pointers to shapes. This must outlive its use by `co` or by the body's
    // compound, which is why an object is taken out of the world before its shape is replaced.
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> co; // Static, Rider and Character
    bool in_world = false;
    btTransform rel = btTransform::getIdentity(); // Member / Rider: placement in the body's frame
    Vec3 built_scale;                             // the object's scale the shape was made for

    // A character counts as a trigger, so whatever pair it takes part in is reported with the
    // trigger events, including the stay event on later steps.
    bool trigger() const { return collider ? collider->is_trigger() : character != nullptr; }
    // Whether the collider should take part at this moment. refresh and rebuild use it to put
    // things in or leave them out, and live() uses it to drop events for something hidden or
    // disabled since the step.
    bool wanted() const {
        if (object->destroyed() || !object->shown()) return false;
        // A character stays in the zones it stands in while its controls are off.
        return collider ? collider->enabled() : true;
    }
};

// Compared exactly, without tolerance. before_step relies on that: if the object's pose differs at
// all from the one last stored, code has moved it.
struct Pose {
    Vec3 position;
    Quat rotation;
    friend bool operator==(const Pose&, const Pose&) = default;
};

// The state behind one RigidBody, owned by Impl::bodies. The btRigidBody keeps its address while
// its shape is rebuilt, so a vehicle built on it stays bound through a rebuild.
struct BodyState {
    RigidBody* rb = nullptr;
    Object* object = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderState*> members;  // solid colliders that belong to it
    // Bullet reports hits by child index, so this must stay in step with the compound. It differs
    // from `members` when some are hidden or disabled: with A, B, C and B disabled, child 1 is C.
    std::vector<ColliderState*> in_shape; // compound child i is in_shape[i]
    std::vector<ColliderState*> riders;
    bool in_world = false;
    // True from the start, and while true the body must be in Impl::dirty. mark_dirty trusts the
    // flag and will not queue a body whose flag is already set.
    bool dirty = true;
    // The mode the body last entered the world with. The step works from this rather than from the
    // component's setting, which takes effect on the next add_body.
    bool kinematic_now = false;
    Pose pose; // where the object was when last read or written
};

// Rays, exactly. Bullet's convex ray test iterates on support points and loses precision on large
// boxes (a 2 km ground slab puts wheel contacts centimetres off); boxes and spheres are solved in
// closed form here, anything else goes to Bullet.
struct RayResult {
    // Position along the ray from 0 at its start to 1 at its end. It also serves as the limit for
    // further tests, so hits have to be nearer than the best so far.
    btScalar fraction = 1;
    btVector3 normal{0, 1, 0};
    const btCollisionObject* object = nullptr;
    // The compound child that was hit, for collider_of to turn into a collider. It is -1 when the
    // object's shape is not a compound.
    int child = -1;
};

// Entering hits only: a ray that starts inside a shape passes out of it unseen.
bool ray_box(const btVector3& o, const btVector3& d, const btVector3& half, btScalar max_t,
             btScalar& t, btVector3& n) {
    // Slab test: `enter` and `leave` bound the part of the ray inside the slabs seen so far. With
    // o=(0,5,0), d=(0,-10,0) and half=(1,1,1), the y slab gives t0=0.6 and t1=0.4, which are
    // swapped; the ray enters at 0.4, at y=1, and the normal is +y.
    btScalar enter = 0, leave = max_t;
    int axis = -1;
    btScalar sign = 0;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces has no crossing to compute, and dividing by the
        // component would blow up. It misses if it runs outside the slab; otherwise the other axes
        // decide.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < -half[i] || o[i] > half[i]) return false;
            continue;
        }
        btScalar inv = 1 / d[i];
        btScalar t0 = (-half[i] - o[i]) * inv, t1 = (half[i] - o[i]) * inv;
        // With a positive direction the ray enters through the negative face, so its normal points
        // down the axis. The swap below marks the opposite case.
        btScalar s = -1;
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > enter) {
            enter = t0;
            axis = i;
            sign = s;
        }
        leave = std::min(leave, t1);
        // Since `leave` starts at max_t and `enter` at 0, this one test also drops boxes beyond
        // the limit and boxes behind the start.
        if (enter > leave) return false;
    }
    if (axis < 0) return false; // started inside
    t = enter;
    n = btVector3(0, 0, 0);
    n[axis] = sign;
    return true;
}

bool ray_sphere(const btVector3& o, const btVector3& d, btScalar r, btScalar max_t, btScalar& t,
                btVector3& n) {
    // Solves a*t^2 + 2*b*t + c = 0 for the nearer root. With o=(0,0,5), d=(0,0,-10) and r=1:
    // a=100, b=-50, c=24, disc=100, so t=(50-10)/100=0.4 and the hit is at z=1.
    btScalar a = d.length2();
    btScalar b = o.dot(d);
    btScalar c = o.length2() - r * r;
    // A start exactly on the surface counts as inside as well, and a ray of no length is refused
    // here before the division by `a`.
    if (c <= 0 || a <= 0) return false; // started inside
    btScalar disc = b * b - a * c;
    if (disc < 0) return false;
    btScalar hit = (-b - std::sqrt(disc)) / a;
    if (hit < 0 || hit > max_t) return false;
    t = hit;
    n = (o + d * hit).normalized();
    return true;
}

// The closest hit of the ray from `a` to `b` on one shape placed at `xf`.
void ray_shape(const btVector3& a, const btVector3& b, const btCollisionObject* co,
               const btCollisionShape* shape, const btTransform& xf, int child, RayResult& best) {
    // Recurses with the child's index, so the result names the part that was hit. `best` is shared
    // across the children, and each hit shortens the ray for those that follow.
    if (shape->isCompound()) {
        auto* cs = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < cs->getNumChildShapes(); ++i)
            ray_shape(a, b, co, cs->getChildShape(i), xf * cs->getChildTransform(i), i, best);
        return;
    }
    // Box and sphere are solved in the shape's own frame. The transform holds rotation and
    // position but no scale, since scale is built into the shapes, so a fraction found there is
    // the same fraction in the world.
    btTransform inv = xf.inverse();
    btVector3 o = inv * a, d = inv.getBasis() * (b - a);
    btScalar t = 0;
    btVector3 n;
    bool hit = false;
    int type = shape->getShapeType();
    if (type == BOX_SHAPE_PROXYTYPE) {
        // Bullet stores a box shrunk by its collision margin. Asking for the extents with margin
        // gives back the full size that make_shape passed in.
        hit = ray_box(o, d, static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin(),
                      best.fraction, t, n);
    } else if (type == SPHERE_SHAPE_PROXYTYPE) {
        hit = ray_sphere(o, d, static_cast<const btSphereShape*>(shape)->getRadius(), best.fraction,
                         t, n);
    } else {
        btCollisionWorld::ClosestRayResultCallback cb(a, b);
        // Starting from the best fraction makes Bullet ignore anything farther than a hit already
        // found on another object or child.
        cb.m_closestHitFraction = best.fraction;
        btTransform from(btQuaternion::getIdentity(), a), to(btQuaternion::getIdentity(), b);
        btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(co), shape, xf,
                                        cb);
        if (cb.hasHit() && cb.m_closestHitFraction < best.fraction)
            best = {cb.m_closestHitFraction, cb.m_hitNormalWorld.normalized(), co, child};
        return;
    }
    if (hit && t < best.fraction) best = {t, (xf.getBasis() * n).normalized(), co, child};
}

// Candidates from the broadphase, each tested exactly; `accept` filters objects.
template <class Accept>
RayResult cast_ray(btBroadphaseInterface& broadphase, const btVector3& a, const btVector3& b,
                   Accept&& accept) {
    // Gathers the objects whose bounding boxes the ray may cross; returning true keeps the search
    // going. They come in no order of distance, so cast_ray has to test them all and let `best`
    // settle which is closest.
    struct Gather final : btBroadphaseRayCallback {
        std::vector<const btCollisionObject*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
            return true;
        }
    } gather;
    btVector3 dir = b - a;
    btScalar len = dir.length();
    RayResult best;
    // A ray of no length cannot be normalised, so it counts as a miss.
    if (len <= 0) return best;
    dir /= len;
    for (int i = 0; i < 3; ++i) {
        // Bullet's tree walk needs the inverse direction and its signs filled in by the caller. A
        // zero component gets a very large number instead of a division by zero.
        gather.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
        gather.m_signs[i] = gather.m_rayDirectionInverse[i] < 0;
    }
    // In units of length, because the direction was normalised above. The exact tests work with
    // the unnormalised a-to-b vector and fractions from 0 to 1; do not mix the two.
    gather.m_lambda_max = len;
    broadphase.rayTest(a, b, gather);
    for (const btCollisionObject* co : gather.found)
        if (accept(co))
            ray_shape(a, b, co, co->getCollisionShape(), co->getWorldTransform(), -1, best);
    return best;
}

// The two-way group and mask test that pairs get, applied to a query. An object without a proxy is
// not in the broadphase and is refused.
bool group_accepts(const btCollisionObject* co, int group, int mask) {
    const btBroadphaseProxy* p = co->getBroadphaseHandle();
    return p && (p->m_collisionFilterGroup & mask) && (group & p->m_collisionFilterMask);
}

// Gives Bullet's vehicle the exact ray test instead of its stock raycaster. It keeps references to
// the world, the chassis and the fixed body, so they have to outlive it; unbind_vehicle drops it
// together with the vehicle.
class VehicleRaycaster final : public btVehicleRaycaster {
public:
    VehicleRaycaster(btCollisionWorld& world, const btCollisionObject& chassis, btRigidBody& fixed)
        : world_(world), chassis_(chassis), fixed_(fixed) {}

    // The vehicle takes a null return as a wheel in the air. A returned pointer must be a
    // btRigidBody, since that is how the vehicle treats it.
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        RayResult hit =
            cast_ray(*world_.getBroadphase(), from, to, [this](const btCollisionObject* o) {
                // The chassis is left out so the wheels do not rest on their own car. The contact
                // response test drops triggers, and the mask has no kCharacter, so a wheel does
                // not ride up on a walker.
                return o != &chassis_ && o->hasContactResponse() &&
                       group_accepts(o, kQuery, kStatic | kDynamic | kKinematic);
            });
        if (!hit.object) return nullptr;
        result.m_hitPointInWorld = from + (to - from) * hit.fraction;
        result.m_hitNormalInWorld = hit.normal;
        result.m_distFraction = hit.fraction;
        // Level geometry is no rigid body; the wheels push against a fixed one instead.
        auto* body = const_cast<btRigidBody*>(btRigidBody::upcast(hit.object));
        return body ? body : &fixed_;
    }

private:
    btCollisionWorld& world_;
    const btCollisionObject& chassis_;
    btRigidBody& fixed_;
};

// Ties a VehicleController to Bullet's vehicle. The vehicle holds a plain pointer to the
// raycaster, which is therefore declared first and so destroyed last.
struct VehicleState {
    VehicleController* vc = nullptr;
    // Null until prepare_vehicle finds an attached RigidBody on the same object, and null again
    // once that body is detached.
    BodyState* body = nullptr;
    std::unique_ptr<VehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    // Set on each step when the body is in the world and dynamic. The vehicle itself is not
    // registered with the Bullet world; fixed_step updates it directly.
    bool in_world = false;
};

// The one place that reaches into the components' fields. The accessors return references, so
// callers can clear a state or world pointer through them as well as read it.
struct Access {
    static ColliderState*& state(Collider& c) { return c.state_; }
    static BodyState*& state(RigidBody& b) { return b.state_; }
    static ColliderState*& state(CharacterController& c) { return c.state_; }
    static VehicleState*& state(VehicleController& v) { return v.state_; }
    static PhysicsWorld*& world(Collider& c) { return c.world_; }
    static PhysicsWorld*& world(RigidBody& b) { return b.world_; }
    static PhysicsWorld*& world(CharacterController& c) { return c.world_; }
    static PhysicsWorld*& world(VehicleController& v) { return v.world_; }
    static Vec3& velocity(RigidBody& b) { return b.velocity_; }
    static Vec3& angular_velocity(RigidBody& b) { return b.angular_velocity_; }
    static Vec3& force(RigidBody& b) { return b.force_; }
    static Vec3& impulse(RigidBody& b) { return b.impulse_; }
    static auto controls(VehicleController& v, double h, bool driven, const Input& in) {
        return v.controls_for_step(h, driven, in);
    }
    static void sound(VehicleController& v) { v.update_sound(); }
    static void step(CharacterController& c, double h, const Input& in) { c.step(h, in); }
};

namespace {

btVector3 bt(Vec3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion bt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
Vec3 vec(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
Quat quat(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
btTransform bt(const Pose& p) {
    return btTransform(bt(p.rotation), bt(p.position));
}

// Tolerant comparison, used by sync to tell a part that really moved within its body from rounding
// noise. Distances are compared squared to avoid a root.
bool near(const btTransform& a, const btTransform& b) {
    constexpr float eps = 1e-5f;
    return (a.getOrigin() - b.getOrigin()).length2() < eps * eps &&
           std::fabs(std::fabs(a.getRotation().dot(b.getRotation())) - 1) < eps;
}

Pose pose_of(const Object& o) {
    Transform w = o.world();
    return {w.position, w.rotation};
}

// A mirrored object has a negative scale on some axis, which would give negative sizes in
// make_shape.
Vec3 abs_scale(const Object& o) {
    Vec3 s = o.world().scale;
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

std::unique_ptr<btCollisionShape> make_shape(const Collider& c, Vec3 scale) {
    constexpr float kMin = 0.001f;
    switch (c.shape()) {
    case ColliderShape::Box: {
        // Bullet takes half extents: a size of 2 with a scale of 1.5 gives 1.5 on that axis. The
        // kMin floor keeps a flat or zero-sized box a valid shape.
        Vec3 s = static_cast<const BoxCollider&>(c).size() * scale * 0.5f;
        return std::make_unique<btBoxShape>(
            btVector3(std::max(s.x, kMin), std::max(s.y, kMin), std::max(s.z, kMin)));
    }
    case ColliderShape::Sphere: {
        // A sphere cannot be stretched, so the largest axis wins: radius 0.5 under scale (1, 2, 1)
        // becomes 1.
        float k = std::max({scale.x, scale.y, scale.z});
        return std::make_unique<btSphereShape>(
            std::max(static_cast<const SphereCollider&>(c).radius() * k, kMin));
    }
    case ColliderShape::Capsule: {
        const auto& cap = static_cast<const CapsuleCollider&>(c);
        float r = std::max(cap.radius() * std::max(scale.x, scale.z), kMin);
        // Bullet's capsule height is the distance between the centres of the two caps, not the
        // whole length. Radius 0.4 and height 1.8 give 1.0; a capsule shorter than its two caps is
        // clamped to 0 and becomes a sphere.
        float h = std::max(cap.height() * scale.y - 2 * r, 0.0f);
        return std::make_unique<btCapsuleShape>(r, h);
    }
    }
    return nullptr;
}

// Where a collider sits in the world: its object's transform moved to its centre, unscaled.
Pose collider_pose(const Collider& c) {
    Transform w = c.object().world();
    return {w.apply(c.center()), w.rotation};
}

// Pairs the broadphase may make: groups and masks, and never two parts of one body.
struct OverlapFilter final : btOverlapFilterCallback {
    // The body an object belongs to: the body itself for a kBodyTag object, the carrying body for
    // a rider, and null for level geometry, fixed zones and characters.
    static const BodyState* owner(const btCollisionObject* o) {
        if (o->getUserIndex() == kBodyTag)
            return static_cast<const BodyState*>(o->getUserPointer());
        if (o->getUserIndex() == kColliderTag)
            return static_cast<const ColliderState*>(o->getUserPointer())->body;
        return nullptr;
    }
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
            !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
            return false;
        const BodyState* oa = owner(static_cast<const btCollisionObject*>(a->m_clientObject));
        const BodyState* ob = owner(static_cast<const btCollisionObject*>(b->m_clientObject));
        // Two objects without a body must still be able to pair, hence the null test first.
        // Without the second test a car's own trigger would report its chassis on every step.
        return !oa || oa != ob;
    }
};

// The dynamics world, able to skip the collision pass at the start of a step when nothing moved
// since the pass that ran at the end of the last one.
class World final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    bool skip_detection = false;
    void performDiscreteCollisionDetection() override {
        // The flag is used up by the one pass that stepSimulation asks for, so a skip does not
        // carry over to a later step.
        if (skip_detection) {
            skip_detection = false;
            return;
        }
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
    }
    // Goes straight to Bullet's pass, so the skip flag cannot suppress it.
    void detect_now() { btDiscreteDynamicsWorld::performDiscreteCollisionDetection(); }
};

// One touching pair. Order and equality look at the ids alone, so the same pair from two steps
// compares equal whatever its `apart` time is; collect_pairs depends on that to merge its lists.
struct PairKey {
    std::uint64_t a = 0, b = 0; // a < b
    bool trigger = false;
    double apart = 0; // a contact: seconds it has been apart while still counted as touching
    friend bool operator<(const PairKey& x, const PairKey& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    }
    friend bool operator==(const PairKey& x, const PairKey& y) { return x.a == y.a && x.b == y.b; }
};

enum class EventKind { TriggerEnter, TriggerStay, TriggerExit, ContactEnter, ContactExit };

// Holds ids, not pointers: a handler may remove a collider while events about it are still waiting
// their turn.
struct Event {
    std::uint64_t a, b;
    EventKind kind;
};

} // namespace

} // namespace physics_detail

using namespace physics_detail;

struct PhysicsWorld::Impl {
    explicit Impl(PhysicsWorld& owner) : self(owner) {
        // Bullet keeps a plain pointer to the filter, which replaces its own group test.
        // OverlapFilter therefore has to repeat the group and mask check itself.
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
        // Bullet then refreshes bounding boxes for active objects alone. Bodies, riders and
        // characters are set to DISABLE_DEACTIVATION for this reason; one that fell asleep would
        // keep a stale box when moved by code.
        world.setForceUpdateAllAabbs(false);
        world.setGravity(btVector3(0, -9.81f, 0));
        fixed_body.setMassProps(0, btVector3(0, 0, 0));
    }
    ~Impl();

    PhysicsWorld& self;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    OverlapFilter filter;
    // Declared after the parts it is given pointers to, so it is built after them and destroyed
    // before them.
    World world{&dispatcher, &broadphase, &solver, &config};
    // The massless body that VehicleRaycaster hands out when a wheel stands on level geometry. It
    // is not added to the world.
    btRigidBody fixed_body{0, nullptr, nullptr};

    // Starts at 1 because Collider::id() returns 0 for a collider that has no state.
    std::uint64_t next_id = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<ColliderState>> colliders;
    std::vector<std::unique_ptr<BodyState>> bodies; // attach order
    std::vector<std::unique_ptr<VehicleState>> vehicle_states;
    std::vector<VehicleController*> vehicles;
    std::vector<CharacterController*> characters;
    std::vector<FollowCamera*> cameras;
    // Bodies waiting for rebuild. The `dirty` flag in BodyState keeps a body from being listed
    // twice.
    std::vector<BodyState*> dirty;
    // `prev` holds the pairs counted as touching after the last step, sorted by id, and survives
    // between steps. `cur` and `next` are working lists, kept as members so their memory is
    // reused.
    std::vector<PairKey> prev, cur, next;
    std::vector<Event> events;
    bool moved = true; // something changed since the last collision pass

    // --- colliders -------------------------------------------------------------------------

    ColliderState& make_state(Object& o) {
        auto s = std::make_unique<ColliderState>();
        s->id = next_id++;
        s->object = &o;
        // The map owns the state through a pointer, so this reference stays good when the map
        // grows.
        ColliderState& ref = *s;
        colliders[ref.id] = std::move(s);
        return ref;
    }

    // Climbs from the object towards the root and returns the nearest attached body. A RigidBody
    // whose state is not set yet is passed over, so attach_body has to claim the colliders below
    // it afterwards.
    static BodyState* owner_body(Object& o) {
        for (Object* p = &o; p; p = p->parent())
            if (auto* rb = p->get<RigidBody>())
                if (BodyState* b = Access::state(*rb)) return b;
        return nullptr;
    }

    // Puts the rebuild off until flush, so changing ten parts of one body costs one rebuild.
    void mark_dirty(BodyState& b) {
        if (!b.dirty) {
            b.dirty = true;
            dirty.push_back(&b);
        }
    }

    // Gives a collider its role and enters it in its body's lists. It must be in no list yet, so
    // call unassign first when moving one. Characters do not come through here, as they have no
    // Collider to ask.
    void assign(ColliderState& s) {
        BodyState* b = owner_body(*s.object);
        s.body = b;
        if (!b) {
            s.role = Role::Static;
        } else if (s.collider->is_trigger()) {
            s.role = Role::Rider;
            b->riders.push_back(&s);
        } else {
            s.role = Role::Member;
            b->members.push_back(&s);
            mark_dirty(*b);
        }
        refresh(s);
    }

    // The collider leaves the world first, while its role still tells take_out how it went in. For
    // a lost member the body is marked, and its next rebuild makes a compound without it.
    void unassign(ColliderState& s) {
        take_out(s);
        if (BodyState* b = s.body) {
            auto drop = [&](std::vector<ColliderState*>& v) {
                v.erase(std::remove(v.begin(), v.end(), &s), v.end());
            };
            drop(b->members);
            drop(b->riders);
            if (s.role == Role::Member) mark_dirty(*b);
        }
        s.body = nullptr;
    }

    void build_shape(ColliderState& s) {
        // Remembered so that sync can see a change of scale, which needs a new shape, as opposed
        // to a plain move.
        s.built_scale = abs_scale(*s.object);
        s.shape = make_shape(*s.collider, s.built_scale);
        s.shape->setUserPointer(&s);
    }

    void ensure_object(ColliderState& s) {
        // The collision object is kept when a collider leaves the world and used again when it
        // returns; the shape is what gets built anew.
        if (!s.co) {
            s.co = std::make_unique<btCollisionObject>();
            s.co->setUserIndex(kColliderTag);
            s.co->setUserPointer(&s);
        }
    }

    // Bullet widens the boxes of its own world objects by this threshold. Static proxies bypass
    // that code, so the same margin is added here, to keep contacts from being missed when shapes
    // nearly touch.
    static void expand(btVector3& mn, btVector3& mx) {
        btVector3 m(gContactBreakingThreshold, gContactBreakingThreshold,
                    gContactBreakingThreshold);
        mn -= m;
        mx += m;
    }

    void put_in(ColliderState& s) {
        // Repeated calls are harmless, which lets refresh be called after a change without
        // checking first.
        if (s.in_world) return;
        if (s.role == Role::Static) {
            build_shape(s);
            ensure_object(s);
            s.co->setCollisionShape(s.shape.get());
            s.co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                    (s.trigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            s.co->setFriction(s.collider->friction());
            s.co->setRestitution(0);
            // Nothing in Bullet's step updates this transform or the box below. If the object
            // moves later, move_static has to be told through sync.
            s.co->setWorldTransform(bt(collider_pose(*s.collider)));
            btVector3 mn, mx;
            s.shape->getAabb(s.co->getWorldTransform(), mn, mx);
            expand(mn, mx);
            bool trig = s.trigger();
            s.co->setBroadphaseHandle(broadphase.createProxy(
                mn, mx, s.shape->getShapeType(), s.co.get(), trig ? kTrigger : kStatic,
                trig ? kTriggerMask : kStaticMask, &dispatcher));
        } else if (s.role == Role::Rider) {
            // A rider waits for its body. add_body refreshes the riders once the body is in, so
            // this early return is made good there.
            if (!s.body || !s.body->in_world) return;
            build_shape(s);
            ensure_object(s);
            s.co->setCollisionShape(s.shape.get());
            s.co->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
            s.co->forceActivationState(DISABLE_DEACTIVATION);
            Pose bp = pose_of(*s.body->object);
            Pose cp = collider_pose(*s.collider);
            // The offset is taken from the objects' poses but then applied to Bullet's body
            // transform, as after_step does, so the rider stays fixed to the body that is
            // simulated.
            s.rel = bt(bp).inverse() * bt(cp);
            s.co->setWorldTransform(s.body->body->getWorldTransform() * s.rel);
            world.addCollisionObject(s.co.get(), kRider, kRiderMask);
        } else if (s.role == Role::Character) {
            // The capsule, its flags and its position were set up in
            // CharacterController::on_attach, so there is nothing to build here.
            world.addCollisionObject(s.co.get(), kCharacter, kCharacterMask);
        } else {
            return; // members go in with their body's shape
        }
        s.in_world = true;
        // Makes the next step run its opening collision pass, which would otherwise be skipped and
        // miss the newcomer.
        moved = true;
    }

    void take_out(ColliderState& s) {
        if (!s.in_world) return;
        if (s.role == Role::Static) {
            btBroadphaseProxy* proxy = s.co->getBroadphaseHandle();
            // The same order as Bullet's own object removal: the pairs and their contact manifolds
            // are cleaned out first, then the proxy goes. Reversed, pairs would refer to a proxy
            // that no longer exists.
            broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
            broadphase.destroyProxy(proxy, &dispatcher);
            s.co->setBroadphaseHandle(nullptr);
        } else {
            world.removeCollisionObject(s.co.get());
        }
        s.in_world = false;
        moved = true;
    }

    // Brings a collider's presence in line with what it should be now. Members have no object of
    // their own, so for them it only asks the body for a rebuild.
    void refresh(ColliderState& s) {
        if (s.role == Role::Member) {
            if (s.body) mark_dirty(*s.body);
            return;
        }
        bool want = s.wanted() && (s.role != Role::Rider || (s.body && s.body->in_world));
        if (want)
            put_in(s);
        else
            take_out(s);
    }

    void purge_pairs(std::uint64_t id) {
        // Forgets the pairs without sending exit events. Removal keeps the order of the rest,
        // which collect_pairs needs for its merge.
        prev.erase(std::remove_if(prev.begin(), prev.end(),
                                  [id](const PairKey& p) { return p.a == id || p.b == id; }),
                   prev.end());
    }

    void remove_state(ColliderState& s) {
        // The pairs go while the id is still at hand, then the world and the body's lists let go,
        // and the erase frees the state last. The reference `s` is dead after that.
        purge_pairs(s.id);
        unassign(s);
        colliders.erase(s.id);
    }

    // Level geometry and zones take their object's place now.
    void move_static(ColliderState& s) {
        // Not in the world: it may have to come in now, and put_in reads the current pose by
        // itself.
        if (!s.in_world) {
            refresh(s);
            return;
        }
        // Scale is part of the shape, so a change of scale needs a rebuild; a move or turn needs
        // just a new transform and box.
        if (!(abs_scale(*s.object) == s.built_scale)) {
            take_out(s);
            put_in(s);
            return;
        }
        s.co->setWorldTransform(bt(collider_pose(*s.collider)));
        btVector3 mn, mx;
        s.shape->getAabb(s.co->getWorldTransform(), mn, mx);
        expand(mn, mx);
        // Static objects are unknown to the world's loops, so the broadphase has to be given the
        // new box by hand.
        broadphase.setAabb(s.co->getBroadphaseHandle(), mn, mx, &dispatcher);
        moved = true;
    }

    // --- bodies ------------------------------------------------------------------------------

    void attach_body(RigidBody& rb) {
        auto b = std::make_unique<BodyState>();
        b->rb = &rb;
        b->object = &rb.object();
        b->compound = std::make_unique<btCompoundShape>();
        // No motion state is passed: before_step and after_step copy poses between the object and
        // Bullet themselves. The mass given here is provisional, as add_body sets mass and inertia
        // from the real shape.
        btRigidBody::btRigidBodyConstructionInfo info(rb.mass(), nullptr, b->compound.get());
        b->body = std::make_unique<btRigidBody>(info);
        b->body->setUserIndex(kBodyTag);
        b->body->setUserPointer(b.get());
        // Bullet's damping stays off because before_step applies drag on its own.
        b->body->setDamping(0, 0);
        b->body->setRestitution(0);
        BodyState& ref = *b;
        Access::state(rb) = &ref;
        bodies.push_back(std::move(b));
        ref.dirty = true;
        // Queued by hand: the flag is true from construction, so mark_dirty would take the body as
        // already listed and do nothing.
        dirty.push_back(&ref);
        // Colliders below that now belong to this body move over to it.
        std::vector<Object*> stack{&rb.object()};
        // Walks the whole subtree. owner_body decides for each collider, so those under a nested
        // body stay with that nearer body.
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            for (auto& c : o->components())
                if (auto* col = dynamic_cast<Collider*>(c.get()))
                    if (ColliderState* s = Access::state(*col);
                        s && s->body != &ref && owner_body(*o) == &ref) {
                        unassign(*s);
                        assign(*s);
                    }
            stack.insert(stack.end(), o->children().begin(), o->children().end());
        }
    }

    void detach_body(RigidBody& rb) {
        BodyState* b = Access::state(rb);
        if (!b) return;
        remove_body(*b);
        for (auto& v : vehicle_states)
            if (v->body == b) unbind_vehicle(*v);
        // Must come before the loop below. owner_body would otherwise still find this body and
        // assign the colliders straight back to it.
        Access::state(rb) = nullptr;
        // Copies, because unassign erases from the very lists being walked. Each collider then
        // goes to a body further up, or becomes Static if there is none.
        auto members = b->members;
        auto riders = b->riders;
        members.insert(members.end(), riders.begin(), riders.end());
        for (ColliderState* s : members) {
            unassign(*s);
            assign(*s);
        }
        // Unassigning the members may just have marked this body dirty again, so it is dropped
        // from the queue before it is freed; flush would otherwise follow a dead pointer.
        dirty.erase(std::remove(dirty.begin(), dirty.end(), b), dirty.end());
        bodies.erase(
            std::remove_if(bodies.begin(), bodies.end(),
                           [b](const std::unique_ptr<BodyState>& p) { return p.get() == b; }),
            bodies.end());
    }

    void remove_body(BodyState& b) {
        if (!b.in_world) return;
        // Riders follow the body's transform and may be in the world only while it is.
        for (ColliderState* r : b.riders)
            take_out(*r);
        world.removeRigidBody(b.body.get());
        b.in_world = false;
        moved = true;
    }

    void add_body(BodyState& b) {
        if (b.in_world) return;
        RigidBody& rb = *b.rb;
        btRigidBody& body = *b.body;
        // Records the mode now, since the rest of the step reads this field and not the component.
        b.kinematic_now = rb.kinematic();
        // Both flags are cleared first because the body may be coming back in the other mode; a
        // leftover kinematic flag would keep a released body from falling.
        int flags = body.getCollisionFlags() &
                    ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (rb.kinematic()) {
            body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
            body.setMassProps(0, btVector3(0, 0, 0));
        } else {
            body.setCollisionFlags(flags);
            // Bullet treats zero mass as immovable, so a dynamic body gets at least a gram.
            float mass = std::max(rb.mass(), 0.001f);
            btVector3 inertia(0, 0, 0);
            if (b.compound->getNumChildShapes() > 0)
                b.compound->calculateLocalInertia(mass, inertia);
            if (inertia.isZero()) inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
            body.setMassProps(mass, inertia);
            body.updateInertiaTensor();
        }
        body.forceActivationState(DISABLE_DEACTIVATION);
        // Set before the body is added, because Bullet assigns the world's gravity on adding
        // unless this flag is present.
        body.setFlags(rb.use_gravity() ? (body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                                       : (body.getFlags() | BT_DISABLE_WORLD_GRAVITY));
        b.pose = pose_of(*b.object);
        btTransform t = bt(b.pose);
        body.setWorldTransform(t);
        // Bullet derives a kinematic body's speed from the gap between this transform and the
        // world one. Setting both alike means entering the world implies no movement.
        body.setInterpolationWorldTransform(t);
        const auto& fr = rb.freeze_rotation();
        body.setAngularFactor(
            btVector3(fr[0] ? 0.0f : 1.0f, fr[1] ? 0.0f : 1.0f, fr[2] ? 0.0f : 1.0f));
        world.addRigidBody(&body, rb.kinematic() ? kKinematic : kDynamic,
                           rb.kinematic() ? kKinematicMask : kDynamicMask);
        // Comes after the mass is set, because Bullet stores gravity as a force worked out from
        // the mass. The zero also clears gravity left from an earlier stay in the world.
        body.setGravity(rb.use_gravity() && !rb.kinematic() ? world.getGravity()
                                                            : btVector3(0, 0, 0));
        if (rb.kinematic()) {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
        } else {
            // The component's fields hold the speed while a body is out of the world: rebuild
            // saves it there, and set_velocity writes there too.
            body.setLinearVelocity(bt(Access::velocity(rb)));
            body.setAngularVelocity(bt(Access::angular_velocity(rb)));
        }
        body.setInterpolationLinearVelocity(body.getLinearVelocity());
        body.setInterpolationAngularVelocity(body.getAngularVelocity());
        b.in_world = true;
        moved = true;
        // Runs after in_world is set, since refresh and put_in both refuse a rider whose body is
        // out.
        for (ColliderState* r : b.riders)
            refresh(*r);
    }

    // Rebuilds the body's shape from its shown, enabled members and puts it in or out of the world.
    void rebuild(BodyState& b) {
        b.dirty = false;
        if (b.in_world) {
            // Keep what it was doing.
            Access::velocity(*b.rb) = vec(b.body->getLinearVelocity());
            Access::angular_velocity(*b.rb) = vec(b.body->getAngularVelocity());
            remove_body(b);
        }
        auto compound = std::make_unique<btCompoundShape>();
        b.in_shape.clear();
        Pose bp = pose_of(*b.object);
        // Children are placed relative to the object's pose as it is now, the same pose add_body
        // gives the body.
        btTransform inv = bt(bp).inverse();
        float friction = -1;
        for (ColliderState* s : b.members) {
            if (!s->wanted()) continue;
            build_shape(*s);
            s->rel = inv * bt(collider_pose(*s->collider));
            compound->addChildShape(s->rel, s->shape.get());
            b.in_shape.push_back(s);
            // A body has a single friction value, taken from its first active member. With none
            // active it falls back to 0.5.
            if (friction < 0) friction = s->collider->friction();
        }
        // The body is pointed at the new compound before the next line frees the old one.
        b.body->setCollisionShape(compound.get());
        b.compound = std::move(compound);
        b.body->setFriction(friction < 0 ? 0.5f : friction);
        if (!b.object->destroyed() && b.object->shown()) add_body(b);
    }

    void flush() {
        if (dirty.empty()) return;
        // The list is taken away before the loop, so a body marked during a rebuild would queue
        // for the next flush instead of changing the list being walked.
        auto list = std::move(dirty);
        dirty.clear();
        for (BodyState* b : list)
            rebuild(*b);
    }

    void set_kinematic(BodyState& b) {
        // Out of the world and in again with the new flags: the way Bullet takes the change. A
        // body let go starts at rest, not with the speed its last push by code implied.
        if (b.in_world) {
            Access::velocity(*b.rb) = {};
            Access::angular_velocity(*b.rb) = {};
            remove_body(b);
            // The compound is unchanged, so no rebuild is needed. A body that is out of the world
            // needs nothing here: add_body reads the setting when it goes in.
            add_body(b);
        }
    }

    // --- vehicles ---------------------------------------------------------------------------

    void unbind_vehicle(VehicleState& v) {
        v.in_world = false;
        // The vehicle goes before the raycaster it points to.
        v.vehicle.reset();
        v.raycaster.reset();
        v.body = nullptr;
    }

    void build_vehicle(VehicleState& v) {
        VehicleController& vc = *v.vc;
        BodyState& b = *v.body;
        v.raycaster = std::make_unique<VehicleRaycaster>(world, *b.body, fixed_body);
        btRaycastVehicle::btVehicleTuning tuning;
        float k = vc.suspension_stiffness;
        tuning.m_suspensionStiffness = k;
        // About 0.35 and 0.25 of critical damping for a quarter of the car.
        tuning.m_suspensionCompression = 0.35f * 2 * std::sqrt(k) * 0.5f;
        tuning.m_suspensionDamping = 0.5f * 2 * std::sqrt(k) * 0.5f;
        tuning.m_frictionSlip = vc.friction_slip;
        // In centimetres: a rest length of 0.3 allows 45, one and a half times the rest length.
        tuning.m_maxSuspensionTravelCm = vc.suspension_rest * 100 * 1.5f;
        // A cap per wheel. At 1200 kg it is 48000, about four times the weight of the whole car,
        // which leaves room for hard landings.
        tuning.m_maxSuspensionForce = std::max(b.rb->mass(), 1.0f) * 40;
        v.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.body.get(), v.raycaster.get());
        // Axis numbers for right, up and forward: x, y and z.
        v.vehicle->setCoordinateSystem(0, 1, 2);
        std::vector<Vec3> wheels = vc.wheel_positions;
        // Four wheels are assumed throughout, in the commands, the wheel objects and the loops, so
        // a list of another length is replaced by the defaults.
        if (wheels.size() != 4) wheels = default_wheels(b, vc);
        for (int i = 0; i < 4; ++i) {
            btWheelInfo& w =
                v.vehicle->addWheel(bt(wheels[i]), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                    vc.suspension_rest, vc.wheel_radius, tuning, i < 2);
            // A low value applies side forces nearer the height of the centre of mass, so the car
            // leans less and is harder to tip over in turns.
            w.m_rollInfluence = 0.1f;
        }
        v.vehicle->resetSuspension();
    }

    std::vector<Vec3> default_wheels(const BodyState& b, const VehicleController& vc) {
        // The corners of the body's first box, in the body's frame.
        for (ColliderState* s : b.in_shape) {
            if (s->collider->shape() != ColliderShape::Box) continue;
            auto* box = static_cast<btBoxShape*>(s->shape.get());
            btVector3 h = box->getHalfExtentsWithMargin();
            Vec3 c = vec(s->rel.getOrigin());
            // Wheels sit 0.2 in from the sides and at 65% of the half length. Half extents (0.9,
            // 0.5, 2) centred at (0, 0.7, 0) with wheel radius 0.35 give x=0.7, z=1.3 and y=0.55.
            // The box's own rotation is not considered.
            float x = std::max(h.x() - 0.2f, 0.1f), z = h.z() * 0.65f;
            float y = c.y - h.y() + vc.wheel_radius;
            return {{c.x - x, y, c.z + z},
                    {c.x + x, y, c.z + z},
                    {c.x - x, y, c.z - z},
                    {c.x + x, y, c.z - z}};
        }
        float y = vc.wheel_radius;
        return {{-0.8f, y, 1.3f}, {0.8f, y, 1.3f}, {-0.8f, y, -1.3f}, {0.8f, y, -1.3f}};
    }

    VehicleState* vehicle_state_of(VehicleController& vc) {
        for (auto& v : vehicle_states)
            if (v->vc == &vc) return v.get();
        return nullptr;
    }

    void prepare_vehicle(VehicleState& v) {
        // Looked up on each step until found, so the vehicle and its RigidBody may be attached in
        // either order.
        if (!v.body) {
            if (auto* rb = v.vc->object().get<RigidBody>()) v.body = Access::state(*rb);
            if (!v.body) return;
        }
        bool want = v.body->in_world && !v.body->kinematic_now;
        if (want && !v.vehicle) build_vehicle(v);
        // Coming back after a pause, the wheels start from the rest length and not from the
        // compression they had when they left.
        if (want && !v.in_world) v.vehicle->resetSuspension();
        v.in_world = want;
    }

    // --- the step -----------------------------------------------------------------------------

    void before_step(BodyState& b, double h) {
        RigidBody& rb = *b.rb;
        btRigidBody& body = *b.body;
        Pose now = pose_of(*b.object);
        // after_step stores the pose it wrote, so a difference here means code moved the object in
        // between.
        if (!(now == b.pose)) {
            // Moved by its object: a kinematic body follows, a dynamic one is put there.
            btTransform t = bt(now);
            body.setWorldTransform(t);
            // For a kinematic body the old interpolation transform is left in place: Bullet turns
            // the difference into a speed, and that is how a moving platform pushes what it
            // touches. A dynamic body is put down without any such speed.
            if (!b.kinematic_now) body.setInterpolationWorldTransform(t);
            b.pose = now;
            moved = true;
        }
        if (b.kinematic_now) return;
        // Implicit drag: with drag 2 and h 0.02 the speed is multiplied by 1/1.04, about 0.96.
        // However large the drag, the factor stays above zero and cannot reverse the motion.
        float lin = 1.0f / (1.0f + std::max(rb.drag, 0.0f) * static_cast<float>(h));
        float ang = 1.0f / (1.0f + std::max(rb.angular_drag, 0.0f) * static_cast<float>(h));
        if (lin != 1.0f) body.setLinearVelocity(body.getLinearVelocity() * lin);
        // Frozen axes stay frozen whatever code set the spin to.
        body.setAngularVelocity(body.getAngularVelocity() * ang * body.getAngularFactor());
        Vec3 f = rb.constant_force + Access::force(rb);
        if (!(f == Vec3{})) body.applyCentralForce(bt(f));
        if (!(Access::impulse(rb) == Vec3{})) body.applyCentralImpulse(bt(Access::impulse(rb)));
        // Forces and impulses added since the last step are spent once; constant_force is left and
        // applies again next step.
        Access::force(rb) = {};
        Access::impulse(rb) = {};
    }

    void after_step(BodyState& b) {
        const btTransform& t = b.body->getWorldTransform();
        if (!b.kinematic_now) {
            // Starts from the object's current transform so that its scale survives.
            Transform w = b.object->world();
            w.position = vec(t.getOrigin());
            w.rotation = quat(t.getRotation());
            b.object->set_world(w);
            // Read back rather than copied from Bullet, because writing through a parent's
            // transform can round the values. Storing the raw pose could make before_step see a
            // move that nobody made.
            b.pose = pose_of(*b.object);
        }
        // Also done for kinematic bodies. It has to precede detect_now, so that carried triggers
        // are tested where their body now is.
        for (ColliderState* r : b.riders)
            if (r->in_world) r->co->setWorldTransform(t * r->rel);
    }

    static ColliderState* collider_of(const btCollisionObject* o, int index) {
        if (o->getUserIndex() == kColliderTag)
            return static_cast<ColliderState*>(o->getUserPointer());
        if (o->getUserIndex() != kBodyTag) return nullptr;
        auto* b = static_cast<BodyState*>(o->getUserPointer());
        // For a compound, the contact point or ray result carries the child index.
        if (index >= 0 && static_cast<std::size_t>(index) < b->in_shape.size())
            return b->in_shape[index];
        // Without a usable index the answer is clear only if the body has a single part. With
        // several it is null, and callers must cope with that.
        return b->in_shape.size() == 1 ? b->in_shape[0] : nullptr;
    }

    void collect_pairs(double h) {
        cur.clear();
        int n = dispatcher.getNumManifolds();
        for (int i = 0; i < n; ++i) {
            btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            int points = m->getNumContacts();
            // A manifold may exist just because two bounding boxes overlap; without points nothing
            // touches.
            if (points == 0) continue;
            const btCollisionObject* o0 = m->getBody0();
            const btCollisionObject* o1 = m->getBody1();
            for (int j = 0; j < points; ++j) {
                const btManifoldPoint& p = m->getContactPoint(j);
                // Bullet keeps points for shapes that are close but still apart, and those do not
                // count as touching.
                if (p.getDistance() > 0) continue;
                ColliderState* a = collider_of(o0, p.m_index0);
                ColliderState* b = collider_of(o1, p.m_index1);
                if (!a || !b || a == b) continue;
                // Smaller id first, so a pair has the same key whichever object Bullet lists
                // first.
                PairKey k{std::min(a->id, b->id), std::max(a->id, b->id),
                          a->trigger() || b->trigger()};
                // Cheap removal of repeats within one manifold. The sort and unique below catch
                // the same pair found through different manifolds.
                if (!cur.empty() && cur.back() == k) continue;
                cur.push_back(k);
            }
        }
        std::sort(cur.begin(), cur.end());
        cur.erase(std::unique(cur.begin(), cur.end()), cur.end());

        events.clear();
        next.clear();
        // Merges two sorted lists. With trigger pairs prev={1-2, 3-4} and cur={1-2, 2-5}: 1-2 is
        // in both and stays, 2-5 is new and enters, 3-4 is gone and exits. The output comes out
        // sorted, ready to be the next `prev`.
        std::size_t i = 0, j = 0;
        while (i < prev.size() || j < cur.size()) {
            if (j == cur.size() || (i < prev.size() && prev[i] < cur[j])) {
                PairKey p = prev[i++];
                // A contact not found this step holds on until it has been apart long enough.
                if (!p.trigger && (p.apart += h) < PhysicsWorld::kContactParting - 1e-9) {
                    next.push_back(p);
                    continue;
                }
                events.push_back(
                    {p.a, p.b, p.trigger ? EventKind::TriggerExit : EventKind::ContactExit});
            } else if (i == prev.size() || cur[j] < prev[i]) {
                const PairKey& p = cur[j++];
                next.push_back(p);
                events.push_back(
                    {p.a, p.b, p.trigger ? EventKind::TriggerEnter : EventKind::ContactEnter});
            } else {
                // The fresh key is kept, with `apart` at zero, so touching again restarts the
                // parting time in full.
                const PairKey& p = cur[j++];
                ++i;
                next.push_back(p);
                if (p.trigger) events.push_back({p.a, p.b, EventKind::TriggerStay});
            }
        }
        prev.swap(next);
        // Every pair that ended is told before any that began: a walker moved from one zone
        // into a touching one leaves the first before it arrives in the second, whatever the
        // order the colliders were made in.
        std::stable_partition(events.begin(), events.end(), [](const Event& e) {
            return e.kind == EventKind::TriggerExit || e.kind == EventKind::ContactExit;
        });
    }

    // Finds a collider by id and rejects one that is gone, hidden or disabled, so an event about
    // it is dropped, exits included.
    ColliderState* live(std::uint64_t id) {
        auto it = colliders.find(id);
        if (it == colliders.end()) return nullptr;
        ColliderState* s = it->second.get();
        return s->wanted() ? s : nullptr;
    }

    static void deliver(Object& to, EventKind kind, Object& other) {
        // A handler may add behaviours or hide things: walk a copy, check before each call.
        auto list = to.behaviours();
        for (Behaviour* b : list) {
            if (to.destroyed() || other.destroyed() || !b->live()) continue;
            switch (kind) {
            case EventKind::TriggerEnter:
                b->on_trigger_enter(other);
                break;
            case EventKind::TriggerStay:
                b->on_trigger_stay(other);
                break;
            case EventKind::TriggerExit:
                b->on_trigger_exit(other);
                break;
            case EventKind::ContactEnter:
                b->on_collision_enter(other);
                break;
            case EventKind::ContactExit:
                b->on_collision_exit(other);
                break;
            }
        }
    }

    void dispatch() {
        if (events.empty()) return;
        // Taken out of the member first, so nothing a handler causes can change the list being
        // walked.
        auto list = std::move(events);
        events.clear();
        for (const Event& e : list) {
            ColliderState* a = live(e.a);
            ColliderState* b = live(e.b);
            // Something an earlier handler switched off takes no further part.
            if (!a || !b) continue;
            // Weak handles, because any of the calls below may destroy one of the objects; each is
            // checked again just before it is used.
            Weak<Object> oa = a->object->handle(), ob = b->object->handle();
            // A collider on a child object also reports to the body's object. Null when the two
            // are the same object, which would otherwise hear the event twice.
            Object* body_a = a->body && a->body->object != a->object ? a->body->object : nullptr;
            Object* body_b = b->body && b->body->object != b->object ? b->body->object : nullptr;
            Weak<Object> ba = body_a ? body_a->handle() : Weak<Object>();
            Weak<Object> bb = body_b ? body_b->handle() : Weak<Object>();
            // Both sides are told, each side's collider object before its body's object. What is
            // passed is the object holding the other collider, not the other body's.
            if (oa && ob) deliver(*oa.get(), e.kind, *ob.get());
            if (ba && ob) deliver(*ba.get(), e.kind, *ob.get());
            if (ob && oa) deliver(*ob.get(), e.kind, *oa.get());
            if (bb && oa) deliver(*bb.get(), e.kind, *oa.get());
        }
    }

    // --- queries ------------------------------------------------------------------------------

    static Object* object_of(const btCollisionObject* o, int index, Collider** collider) {
        ColliderState* s = collider_of(o, index);
        if (!s) {
            // Several parts and no usable index: the object is still known, so the body's object
            // is reported with a null collider.
            if (o->getUserIndex() == kBodyTag) {
                auto* b = static_cast<const BodyState*>(o->getUserPointer());
                *collider = nullptr;
                return b->object;
            }
            return nullptr;
        }
        *collider = s->collider;
        return s->object;
    }
};

// Members are destroyed in reverse order, so the bodies and colliders would go while `world` and
// the broadphase still pointed at them. Vehicles are unbound first, since they point at bodies.
PhysicsWorld::Impl::~Impl() {
    // Whatever is still in: out before Bullet's world goes.
    for (auto& v : vehicle_states)
        unbind_vehicle(*v);
    for (auto& [id, s] : colliders)
        take_out(*s);
    for (auto& b : bodies)
        remove_body(*b);
}

// --- PhysicsWorld ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {}

// Runs while impl_ is still alive. The on_detach methods test these pointers, so a component
// detached later finds them null and leaves the dead world alone.
PhysicsWorld::~PhysicsWorld() {
    // Components that are still attached forget this world.
    for (auto& [id, s] : impl_->colliders) {
        if (s->collider) {
            Access::state(*s->collider) = nullptr;
            Access::world(*s->collider) = nullptr;
        }
        if (s->character) {
            Access::state(*s->character) = nullptr;
            Access::world(*s->character) = nullptr;
        }
    }
    for (auto& b : impl_->bodies) {
        Access::state(*b->rb) = nullptr;
        Access::world(*b->rb) = nullptr;
    }
    for (auto& v : impl_->vehicle_states) {
        Access::state(*v->vc) = nullptr;
        Access::world(*v->vc) = nullptr;
    }
}

Vec3 PhysicsWorld::gravity() const {
    return vec(impl_->world.getGravity());
}

void PhysicsWorld::set_gravity(Vec3 g) {
    impl_->world.setGravity(bt(g));
    // Keeps the bodies already in the world in step. Those outside it pick up the new value from
    // the world in add_body.
    for (auto& b : impl_->bodies)
        if (b->in_world && b->rb->use_gravity() && !b->kinematic_now) b->body->setGravity(bt(g));
}

const std::vector<VehicleController*>& PhysicsWorld::vehicles() const {
    return impl_->vehicles;
}
const std::vector<CharacterController*>& PhysicsWorld::characters() const {
    return impl_->characters;
}

// One step in fixed order: rebuild changed bodies, take in poses and forces from the objects,
// drive the vehicles, move the characters, step Bullet, write poses back, then detect contacts and
// send events. Handlers run last, so they see finished poses.
void PhysicsWorld::fixed_step(double h) {
    Impl& I = *impl_;
    I.flush();
    const Input& input = scene_.engine().input();
    for (auto& b : I.bodies)
        if (b->in_world) I.before_step(*b, h);
    // Passed down as a flag, so a parked vehicle still gets its commands computed for the step,
    // just not as the driven one.
    VehicleController* driven = VehicleController::driven_vehicle(scene_);
    for (auto& v : I.vehicle_states) {
        I.prepare_vehicle(*v);
        if (!v->in_world) continue;
        auto cmds = Access::controls(*v->vc, h, v->vc == driven, input);
        for (int i = 0; i < 4; ++i) {
            v->vehicle->applyEngineForce(cmds[i].engine, i);
            v->vehicle->setBrake(cmds[i].brake, i);
            v->vehicle->setSteeringValue(cmds[i].steer, i);
        }
        // Wheels push before the step rather than as an action inside it, so that the chassis
        // velocity read after the step has the suspension and gravity both in it.
        v->vehicle->updateVehicle(static_cast<btScalar>(h));
    }
    // A copy, since a controller's step may lead to characters being attached or detached.
    auto characters = I.characters;
    for (CharacterController* c : characters) {
        ColliderState* s = Access::state(*c);
        if (!s || !s->in_world) continue;
        Access::step(*c, h, input);
        // The order of the tests matters: detaching clears the controller's state and frees `s`,
        // so `s` may be read only while that state is still set.
        if (!Access::state(*c) || !s->in_world) continue;
        Vec3 feet = c->object().world_position();
        // The object stands at its feet while the capsule is placed by its centre: height 1.8 puts
        // it 0.9 above the feet.
        btTransform t(btQuaternion::getIdentity(), bt(feet + Vec3{0, c->height * 0.5f, 0}));
        if (!(t == s->co->getWorldTransform())) {
            s->co->setWorldTransform(t);
            I.moved = true;
        }
    }

    // If nothing moved since the detect_now of the last step, its contacts still hold and
    // repeating the pass would give the same ones. Code that changes a pose or the set of objects
    // must set `moved`.
    I.world.skip_detection = !I.moved;
    // With 0 substeps Bullet advances by exactly h once, with no time stored up and no
    // interpolation of its own.
    I.world.stepSimulation(static_cast<btScalar>(h), 0, static_cast<btScalar>(h));
    ++steps_;
    for (auto& b : I.bodies)
        if (b->in_world) I.after_step(*b);
    // The pass the next step would start with, run now so that events match the poses just
    // written.
    I.world.detect_now();
    // Cleared after the pass but before the handlers run, so what they move counts for the next
    // step.
    I.moved = false;
    I.collect_pairs(h);
    if (VehicleController* d = VehicleController::driven_vehicle(scene_))
        DriveInput::of(scene_.engine()).publish_speed(d->speed_kmh());
    else
        DriveInput::of(scene_.engine()).publish_speed(0);
    I.dispatch();
}

void PhysicsWorld::frame_update(double dt) {
    Impl& I = *impl_;
    if (VehicleController* d = VehicleController::driven_vehicle(scene_))
        DriveInput::of(scene_.engine()).publish_speed(d->speed_kmh());
    else
        DriveInput::of(scene_.engine()).publish_speed(0);
    for (auto& v : I.vehicle_states) {
        if (!v->in_world) continue;
        VehicleController& vc = *v->vc;
        Access::sound(vc);
        for (int i = 0; i < 4; ++i) {
            Object* w = vc.wheel_objects[i];
            // A wheel without a visual, or whose visual was destroyed, is still simulated; there
            // is just nothing to place.
            if (!w || w->destroyed()) continue;
            // False asks for the chassis transform as simulated, not one interpolated through a
            // motion state.
            v->vehicle->updateWheelTransform(i, false);
            const btTransform& t = v->vehicle->getWheelTransformWS(i);
            Transform wt = w->world();
            wt.position = vec(t.getOrigin());
            wt.rotation = quat(t.getRotation());
            w->set_world(wt);
        }
    }
    // After the wheels are placed, and over a copy, so a camera attached or detached meanwhile
    // does not disturb the loop.
    auto cams = I.cameras;
    for (FollowCamera* c : cams)
        c->follow(dt);
}

// Call this after code has moved objects that carry colliders. Static ones in particular have no
// other way to learn of a move, as the step does not look at their objects.
void PhysicsWorld::sync(Object& root) {
    Impl& I = *impl_;
    std::vector<Object*> stack{&root};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components())
            if (auto* col = dynamic_cast<Collider*>(c.get()))
                if (ColliderState* s = Access::state(*col)) {
                    if (s->role == Role::Static)
                        I.move_static(*s);
                    else if (s->role == Role::Member && s->body) {
                        // Only a part that moved within its body needs the body's shape rebuilt.
                        btTransform rel =
                            bt(pose_of(*s->body->object)).inverse() * bt(collider_pose(*col));
                        if (!near(rel, s->rel) || !(abs_scale(*o) == s->built_scale))
                            I.mark_dirty(*s->body);
                    } else if (s->role == Role::Rider && s->body && s->in_world) {
                        Pose bp = pose_of(*s->body->object);
                        // A rider is cheap to shift, as it is an object of its own: just its
                        // offset and transform change.
                        s->rel = bt(bp).inverse() * bt(collider_pose(*col));
                        s->co->setWorldTransform(s->body->body->getWorldTransform() * s->rel);
                        I.moved = true;
                    }
                }
        stack.insert(stack.end(), o->children().begin(), o->children().end());
    }
}

std::optional<RayHit> PhysicsWorld::raycast(Vec3 from, Vec3 direction, float max_distance,
                                            bool hit_triggers) {
    Impl& I = *impl_;
    // Brings in changes made since the last step, so a ray sees a body altered just before the
    // call.
    I.flush();
    Vec3 d = normalized(direction);
    // Written as a negated comparison so that a NaN distance is refused along with zero and
    // negative ones.
    if (length(d) == 0 || !(max_distance > 0)) return std::nullopt;
    btVector3 a = bt(from), b = bt(from + d * max_distance);
    // Triggers answer the kQueryTrigger bit alone, so both the group and the mask have to be
    // widened to hit them. Characters are in the mask either way.
    int group = hit_triggers ? (kQuery | kQueryTrigger) : kQuery;
    int mask =
        kStatic | kDynamic | kKinematic | kCharacter | (hit_triggers ? (kTrigger | kRider) : 0);
    RayResult r = cast_ray(I.broadphase, a, b, [&](const btCollisionObject* o) {
        return group_accepts(o, group, mask);
    });
    if (!r.object) return std::nullopt;
    RayHit hit;
    hit.object = Impl::object_of(r.object, r.child, &hit.collider);
    if (!hit.object) return std::nullopt;
    hit.point = from + d * (r.fraction * max_distance);
    hit.normal = vec(r.normal);
    // The direction has length 1, so the fraction times the maximum is the real distance: 0.25 of
    // 40 is 10.
    hit.distance = r.fraction * max_distance;
    return hit;
}

std::optional<SweepHit> PhysicsWorld::sweep_capsule(float radius, float height, Vec3 from, Vec3 to,
                                                    const Object* ignore) {
    Impl& I = *impl_;
    I.flush();
    Vec3 motion = to - from;
    // Too short to give a usable direction for the surface test below, so it counts as
    // unobstructed.
    if (length(motion) < 1e-6f) return std::nullopt;
    float r = std::max(radius, 0.01f);
    btCapsuleShape shape(r, std::max(height - 2 * r, 0.0f));
    struct Callback final : btCollisionWorld::ClosestConvexResultCallback {
        Callback(const btVector3& a, const btVector3& b, const Object* skip, btVector3 dir)
            : ClosestConvexResultCallback(a, b), skip_(skip), dir_(dir) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!o->hasContactResponse()) return false;
            Collider* c = nullptr;
            const Object* obj = Impl::object_of(o, -1, &c);
            // Skips `ignore` together with everything beneath it, so a character does not run into
            // its own parts. With a null `ignore` the loop ends without a match and nothing is
            // skipped.
            for (const Object* p = obj; p; p = p->parent())
                if (p == skip_) return false;
            return true;
        }
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                                 bool world_normal) override {
            btVector3 n = world_normal ? r.m_hitNormalLocal
                                       : r.m_hitCollisionObject->getWorldTransform().getBasis() *
                                             r.m_hitNormalLocal;
            // Surfaces it moves away from (or along) do not stop it.
            if (n.dot(dir_) > -1e-4f) return 1;
            return ClosestConvexResultCallback::addSingleResult(r, world_normal);
        }
        const Object* skip_;
        btVector3 dir_;
    };
    btVector3 a = bt(from), b = bt(to);
    Callback cb(a, b, ignore, bt(normalized(motion)));
    // Asks as a character, matching the kCharacter bit in the solid masks. Triggers and other
    // characters are outside the mask and do not stop a sweep.
    cb.m_collisionFilterGroup = kCharacter;
    cb.m_collisionFilterMask = kStatic | kDynamic | kKinematic;
    btTransform ta(btQuaternion::getIdentity(), a), tb(btQuaternion::getIdentity(), b);
    I.world.convexSweepTest(&shape, ta, tb, cb, 0.0f);
    if (!cb.hasHit()) return std::nullopt;
    SweepHit hit;
    hit.fraction = cb.m_closestHitFraction;
    hit.point = vec(cb.m_hitPointWorld);
    hit.normal = vec(cb.m_hitNormalWorld.normalized());
    Collider* c = nullptr;
    hit.object = Impl::object_of(cb.m_hitCollisionObject, -1, &c);
    return hit;
}

// Creates the physics system the first time something needs it; later calls return the same one.
PhysicsWorld& physics_of(Scene& scene) {
    if (auto* w = scene.system<PhysicsWorld>()) return *w;
    return scene.add_system<PhysicsWorld>(scene);
}

void sync_physics(Object& root) {
    if (root.destroyed()) return;
    physics_of(root.scene()).sync(root);
}

// --- RigidBody ---------------------------------------------------------------------------------

void RigidBody::on_attach() {
    if (state_) return;
    world_ = &physics_of(scene());
    world_->impl().attach_body(*this);
}

void RigidBody::on_shown_changed(bool) {
    // Hiding and showing both go through rebuild, which leaves the body out when its object is
    // hidden. The change therefore shows after the next flush, not at once.
    if (state_) world_->impl().mark_dirty(*state_);
}

void RigidBody::on_detach() {
    if (!state_ || !world_) return;
    world_->impl().detach_body(*this);
    state_ = nullptr;
}

bool RigidBody::simulated() const {
    return state_ && state_->in_world;
}

void RigidBody::set_mass(float kg) {
    // Zero, negative, infinite and NaN values leave the old mass. The rebuild is needed because
    // the inertia depends on the mass, and it keeps the current speed.
    mass_ = kg > 0 && std::isfinite(kg) ? kg : mass_;
    if (state_) world_->impl().mark_dirty(*state_);
}

void RigidBody::set_kinematic(bool on) {
    // Not just a shortcut: going through the change again would set a moving body's speed to zero.
    if (kinematic_ == on) return;
    kinematic_ = on;
    if (state_) world_->impl().set_kinematic(*state_);
}

void RigidBody::set_use_gravity(bool on) {
    gravity_ = on;
    // Out of the world there is nothing to adjust, as add_body reads the setting when the body
    // goes in.
    if (!state_ || !state_->in_world) return;
    btRigidBody& b = *state_->body;
    b.setFlags(on ? (b.getFlags() & ~BT_DISABLE_WORLD_GRAVITY)
                  : (b.getFlags() | BT_DISABLE_WORLD_GRAVITY));
    b.setGravity(on && !kinematic_ ? world_->impl().world.getGravity() : btVector3(0, 0, 0));
}

void RigidBody::set_freeze_rotation(std::array<bool, 3> axes) {
    freeze_ = axes;
    if (state_)
        state_->body->setAngularFactor(
            btVector3(axes[0] ? 0.0f : 1.0f, axes[1] ? 0.0f : 1.0f, axes[2] ? 0.0f : 1.0f));
}

Vec3 RigidBody::velocity() const {
    // In the world Bullet holds the true speed; the field is only the value kept for when the body
    // is out.
    if (state_ && state_->in_world) return vec(state_->body->getLinearVelocity());
    return velocity_;
}

void RigidBody::set_velocity(Vec3 v) {
    velocity_ = v;
    // A kinematic body's speed comes from how it is moved, so the value is not passed to Bullet in
    // that mode.
    if (state_ && state_->in_world && !state_->kinematic_now)
        state_->body->setLinearVelocity(bt(v));
}

Vec3 RigidBody::angular_velocity() const {
    if (state_ && state_->in_world) return vec(state_->body->getAngularVelocity());
    return angular_velocity_;
}

void RigidBody::set_angular_velocity(Vec3 w) {
    angular_velocity_ = w;
    if (state_ && state_->in_world && !state_->kinematic_now)
        state_->body->setAngularVelocity(bt(w));
}

void RigidBody::add_force(Vec3 f) {
    // Gathered until before_step applies the sum on the next fixed step, so several calls in
    // between add up.
    force_ += f;
}
void RigidBody::add_impulse(Vec3 j) {
    impulse_ += j;
}

void RigidBody::teleport(Vec3 position, Quat rotation) {
    Transform w = object().world();
    w.position = position;
    w.rotation = rotation;
    object().set_world(w);
    // Arrives at rest, and anything queued for the next step is dropped as well.
    velocity_ = angular_velocity_ = force_ = impulse_ = {};
    if (!state_) return;
    // Stored so that before_step does not take the jump for another move by code.
    state_->pose = pose_of(object());
    btTransform t = bt(state_->pose);
    btRigidBody& b = *state_->body;
    b.setWorldTransform(t);
    // Keeping both transforms equal stops Bullet from reading the jump of a kinematic body as an
    // enormous speed.
    b.setInterpolationWorldTransform(t);
    b.setLinearVelocity(btVector3(0, 0, 0));
    b.setAngularVelocity(btVector3(0, 0, 0));
    b.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    b.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    b.clearForces();
    for (ColliderState* r : state_->riders)
        if (r->in_world) r->co->setWorldTransform(t * r->rel);
    world_->impl().moved = true;
    // Suspension lengths measured at the old place would give a false push at the new one.
    for (auto& v : world_->impl().vehicle_states)
        if (v->body == state_ && v->vehicle) v->vehicle->resetSuspension();
}

// --- Collider ----------------------------------------------------------------------------------

Collider::~Collider() = default;

void Collider::on_attach() {
    if (state_) return;
    world_ = &physics_of(scene());
    ColliderState& s = world_->impl().make_state(object());
    // Has to be set before assign, which asks the collider whether it is a trigger.
    s.collider = this;
    state_ = &s;
    world_->impl().assign(s);
}

void Collider::on_shown_changed(bool shown) {
    if (!state_) return;
    // The pair is forgotten without an exit event. If the collider is shown again while still
    // overlapping, that counts as a new enter.
    if (!shown) world_->impl().purge_pairs(state_->id);
    world_->impl().refresh(*state_);
}

void Collider::on_detach() {
    if (!state_ || !world_) return;
    ColliderState* s = state_;
    // Cleared before the removal, which frees the state, so the component is not left with a dead
    // pointer.
    state_ = nullptr;
    world_->impl().remove_state(*s);
}

void Collider::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    if (!state_) return;
    if (!on) world_->impl().purge_pairs(state_->id);
    world_->impl().refresh(*state_);
}

void Collider::shape_changed() {
    if (!state_) return;
    auto& I = world_->impl();
    // A member's shape is part of the compound, so it waits for the body's rebuild. The other
    // roles re-enter at once, with put_in building the new shape; one outside the world gets it
    // when it goes in.
    if (state_->role == Role::Member) {
        if (state_->body) I.mark_dirty(*state_->body);
    } else if (state_->in_world) {
        I.take_out(*state_);
        I.put_in(*state_);
    }
}

void Collider::set_center(Vec3 c) {
    center_ = c;
    shape_changed();
}

void Collider::set_trigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    if (!state_) return;
    // A trigger and a solid part play different roles: take it out and place it again.
    auto& I = world_->impl();
    // A pair remembers whether it was a trigger pair, and that would now be wrong, so the old
    // pairs go before the role changes.
    I.purge_pairs(state_->id);
    I.unassign(*state_);
    I.assign(*state_);
}

void Collider::set_friction(float f) {
    friction_ = std::max(f, 0.0f);
    // Friction is copied to Bullet when a collider or body is put together, so a new value needs
    // the same path as a new shape.
    shape_changed();
}

RigidBody* Collider::attached_body() const {
    return state_ && state_->body ? state_->body->rb : nullptr;
}

std::uint64_t Collider::id() const {
    return state_ ? state_->id : 0;
}

void Collider::sync() {
    // Covers the object's whole subtree, not just this collider.
    if (state_ && world_) world_->sync(object());
}

void BoxCollider::set_size(Vec3 s) {
    size_ = s;
    shape_changed();
}
void SphereCollider::set_radius(float r) {
    radius_ = r;
    shape_changed();
}
void CapsuleCollider::set_size(float radius, float height) {
    radius_ = radius;
    height_ = height;
    shape_changed();
}

// --- Character and vehicle attachment --------------------------------------------------------

void CharacterController::on_attach() {
    if (state_) return;
    world_ = &physics_of(scene());
    auto& I = world_->impl();
    ColliderState& s = I.make_state(object());
    s.character = this;
    // Set directly instead of through assign, so a character has no body even if a parent object
    // carries one.
    s.role = Role::Character;
    float r = std::max(radius, 0.01f);
    // Height and radius are read once, here. put_in does not rebuild a character's shape, unlike
    // the other roles.
    s.shape = std::make_unique<btCapsuleShape>(r, std::max(height - 2 * r, 0.0f));
    I.ensure_object(s);
    s.co->setCollisionShape(s.shape.get());
    s.co->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
    s.co->forceActivationState(DISABLE_DEACTIVATION);
    s.co->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                        bt(object().world_position() + Vec3{0, height * 0.5f, 0})));
    state_ = &s;
    I.characters.push_back(this);
    I.refresh(s);
}

void CharacterController::on_shown_changed(bool shown) {
    if (!state_) return;
    if (!shown) world_->impl().purge_pairs(state_->id);
    world_->impl().refresh(*state_);
}

void CharacterController::on_detach() {
    if (!state_ || !world_) return;
    auto& I = world_->impl();
    // Leaves the list before its state is freed, so the next fixed step does not come across it.
    I.characters.erase(std::remove(I.characters.begin(), I.characters.end(), this),
                       I.characters.end());
    ColliderState* s = state_;
    state_ = nullptr;
    I.remove_state(*s);
}

void VehicleController::on_attach() {
    if (state_) return;
    world_ = &physics_of(scene());
    auto& I = world_->impl();
    auto v = std::make_unique<VehicleState>();
    v->vc = this;
    // The body is not looked up here; prepare_vehicle binds it on a step once the RigidBody is
    // attached.
    state_ = v.get();
    I.vehicle_states.push_back(std::move(v));
    I.vehicles.push_back(this);
}

void VehicleController::on_detach() {
    if (!state_ || !world_) return;
    auto& I = world_->impl();
    // Bullet's vehicle points at the chassis body, so it is let go before the state that holds it
    // is erased.
    I.unbind_vehicle(*state_);
    VehicleState* v = state_;
    state_ = nullptr;
    I.vehicles.erase(std::remove(I.vehicles.begin(), I.vehicles.end(), this), I.vehicles.end());
    I.vehicle_states.erase(
        std::remove_if(I.vehicle_states.begin(), I.vehicle_states.end(),
                       [v](const std::unique_ptr<VehicleState>& p) { return p.get() == v; }),
        I.vehicle_states.end());
    if (engine_sound && !engine_sound->object().destroyed()) engine_sound->stop();
}

int VehicleController::wheels_on_ground() const {
    // The contacts are those of the last updateVehicle, so a vehicle out of the simulation reports
    // no wheels down instead of an old count.
    if (!state_ || !state_->vehicle || !state_->in_world) return 0;
    int n = 0;
    for (int i = 0; i < state_->vehicle->getNumWheels(); ++i)
        n += state_->vehicle->getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

// The worst wheel decides: Bullet gives 1 for a wheel that holds and less as it slides, so 1, 1,
// 0.6 and 0.8 give 0.6. Outside the simulation it reports full grip.
float VehicleController::grip() const {
    if (!state_ || !state_->vehicle || !state_->in_world) return 1;
    float g = 1;
    for (int i = 0; i < state_->vehicle->getNumWheels(); ++i)
        g = std::min(g, static_cast<float>(state_->vehicle->getWheelInfo(i).m_skidInfo));
    return g;
}

void FollowCamera::on_attach() {
    // The world pointer doubles as the mark of being attached, so a second attach does not list
    // the camera twice.
    if (world_) return;
    world_ = &physics_of(scene());
    world_->impl().cameras.push_back(this);
}

void FollowCamera::on_detach() {
    if (!world_) return;
    auto& cams = world_->impl().cameras;
    cams.erase(std::remove(cams.begin(), cams.end(), this), cams.end());
    world_ = nullptr;
}

} // namespace kerbside
