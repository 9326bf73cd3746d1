// The walking figure's limbs. Legs and arms swing about their hips and shoulders in step with the
// pace the character walks at (a slow walk swings less and slower than a run), and the body lifts
// with each step; standing still, the figure breathes and sways a little. The limbs are the
// figure's children, each with its origin at its joint; the pace is that of the nearest
// character controller on the figure's object or above it.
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
    float stride = 2.4f; // metres walked in one full cycle (a step with each foot)
    float swing = 26;    // degrees a leg swings either way at full pace; arms take 3/4 of it

    static void describe(Schema<FigureMotion>& s) {
        s.field("Body", &FigureMotion::Body);
        s.field("ArmL", &FigureMotion::ArmL);
        s.field("ArmR", &FigureMotion::ArmR);
        s.field("LegL", &FigureMotion::LegL);
        s.field("LegR", &FigureMotion::LegR);
        s.field("stride", &FigureMotion::stride, optional());
        s.field("swing", &FigureMotion::swing, optional());
    }

    void wake() override;
    void on_enable() override;
    void update() override;

    // How far through the walking cycle (radians, 0 .. 2 pi) and how much of a full pace (0..1,
    // eased) the limbs show now.
    float phase() const { return phase_; }
    float pace() const { return pace_; }

private:
    enum Part { kBody, kArmL, kArmR, kLegL, kLegR, kParts };
    std::array<Object*, kParts> parts() const { return {Body, ArmL, ArmR, LegL, LegR}; }
    void pose();

    CharacterController* walker_ = nullptr;
    std::array<Transform, kParts> rest_{};
    float phase_ = 0, pace_ = 0, idle_ = 0;
};

} // namespace kerbside
