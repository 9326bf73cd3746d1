// The brake button: while held, the chosen car is slowed by its drag and shows its brake lights.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class brakes final : public Behaviour {
public:
    std::vector<Object*> Car;         // per car number - 1, each with a rigid body
    std::vector<Object*> BrakeLights; // per car number - 1

    static void describe(Schema<brakes>& s) {
        s.field("Car", &brakes::Car, at_least(5));
        s.field("BrakeLights", &brakes::BrakeLights, at_least(5));
        s.operation("BrakeStart", &brakes::BrakeStart);
        s.operation("BrakeEnd", &brakes::BrakeEnd);
    }

    void BrakeStart();
    void BrakeEnd();

private:
    void apply(float drag, bool lights);
};

} // namespace kerbside
