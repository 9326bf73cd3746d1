// The guide line: drawn every frame from the chosen car through the route points.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/runtime/line.hpp"

#include <vector>

namespace kerbside {

class LineController final : public Behaviour {
public:
    std::vector<Object*> Carline;        // per car number - 1: where the line leaves the car
    std::vector<Object*> _carTransforms; // the line's points; entry 0 becomes the car's point
    Line* _lineRenderer = nullptr;       // the line of this object, taken at start

    static void describe(Schema<LineController>& s) {
        s.field("Carline", &LineController::Carline, at_least(5));
        s.field("_carTransforms", &LineController::_carTransforms, at_least(2));
    }

    void start() override;
    void update() override;
};

} // namespace kerbside
