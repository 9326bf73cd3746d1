// The walking figure's limbs. Legs and arms swing about their hips and shoulders in step with the
// pace the character walks at (a slow walk swings less and slower than a run), and the body lifts
// with each step; standing still, the figure breathes and sways a little. A knee bends as its leg
// swings through (most as the foot passes under the body, a little while it bears the weight),
// an elbow is always a little bent and bends more as its arm swings forward. The limbs are the
// figure's children, each with its origin at its joint (the forearms and shins children of their
// arms and legs); the pace is that of the nearest character controller on the figure's object or
// above it.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/math.hpp"

#include <array>

namespace kerbside {

class CharacterController;

class FigureMotion final : public Behaviour {
public:
    Object* Body = nullptr; // the trunk and head: bobs with the steps, breathes when still
    Object* ArmL = nullptr;
    Object* ArmR = nullptr;
    Object* LegL = nullptr;
    Object* LegR = nullptr;
    Object* ForearmL = nullptr; // optional: a figure without them swings straight limbs
    Object* ForearmR = nullptr;
    Object* ShinL = nullptr;
    Object* ShinR = nullptr;
    float stride = 2.4f; // metres walked in one full cycle (a step with each foot)
    float swing = 26;    // degrees a leg swings either way at full pace; arms take 3/4 of it
    float knee = 55;     // degrees a knee bends at most, as its foot passes under at full pace
    float elbow = 12;    // degrees an elbow is bent standing; walking, it bends up to twice that

    static void describe(Schema<FigureMotion>& s) {
        s.field("Body", &FigureMotion::Body);
        s.field("ArmL", &FigureMotion::ArmL);
        s.field("ArmR", &FigureMotion::ArmR);
        s.field("LegL", &FigureMotion::LegL);
        s.field("LegR", &FigureMotion::LegR);
        s.field("ForearmL", &FigureMotion::ForearmL, optional());
        s.field("ForearmR", &FigureMotion::ForearmR, optional());
        s.field("ShinL", &FigureMotion::ShinL, optional());
        s.field("ShinR", &FigureMotion::ShinR, optional());
        s.field("stride", &FigureMotion::stride, optional());
        s.field("swing", &FigureMotion::swing, optional());
        s.field("knee", &FigureMotion::knee, optional());
        s.field("elbow", &FigureMotion::elbow, optional());
    }

    void wake() override;
    void on_enable() override;
    void update() override;

    // For a figure without a character controller (someone in the streets): walk at `speed`
    // m/s, `full` being a full pace. A negative speed hands the pace back to the controller.
    void walk_at(float speed, float full) {
        driven_speed_ = speed;
        driven_full_ = full;
    }

    // How far through the walking cycle (radians, 0 .. 2 pi) and how much of a full pace (0..1,
    // eased) the limbs show now.
    float phase() const { return phase_; }
    float pace() const { return pace_; }
    // How far a knee and an elbow are bent now, in degrees (0: straight), for the left or right.
    float knee_bend(bool left) const;
    float elbow_bend(bool left) const;

private:
    enum Part { kBody, kArmL, kArmR, kLegL, kLegR, kForearmL, kForearmR, kShinL, kShinR, kParts };
    std::array<Object*, kParts> parts() const {
        return {Body, ArmL, ArmR, LegL, LegR, ForearmL, ForearmR, ShinL, ShinR};
    }
    void pose();

    CharacterController* walker_ = nullptr;
    float driven_speed_ = -1, driven_full_ = 1;
    std::array<Transform, kParts> rest_{};
    float phase_ = 0, pace_ = 0, idle_ = 0;
};

} // namespace kerbside
