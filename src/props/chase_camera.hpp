// The camera behind the car while driving: its follow camera takes the car chosen in the garage
// as its target. The scene's follow camera names any car; this one picks the right one.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class ChaseCamera final : public Behaviour {
public:
    std::vector<Object*> Cars; // per car number - 1

    static void describe(Schema<ChaseCamera>& s) {
        s.field("Cars", &ChaseCamera::Cars, at_least(5));
    }

    void on_enable() override;
    void start() override;

private:
    void follow_chosen_car();
};

} // namespace kerbside
