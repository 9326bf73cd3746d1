#include "lessons/line_controller.hpp"

#include "lessons/scene_refs.hpp"
#include "shell/run_wide.hpp"

namespace kerbside {

void LineController::start() {
    // A car number outside the cars leaves the scene's first point in place.
    if (Object* car_point = lessons::entry(Carline, run_wide::car_index()))
        _carTransforms[0] = car_point;
    _lineRenderer = object().get<Line>();
}

void LineController::update() {
    if (!_lineRenderer) return;
    _lineRenderer->set_point_count(static_cast<long long>(_carTransforms.size()));
    for (std::size_t i = 0; i < _carTransforms.size(); ++i)
        _lineRenderer->set_point(i, _carTransforms[i]->world_position());
}

} // namespace kerbside
