// The cars and the driver figure, composed of the primitive shapes.
//
// Cars: "car_1" hatchback, "car_2" saloon, "car_3" estate, "car_4" SUV, "car_5" sports coupé,
// and "car" (the saloon). Every body is 4.2 m long and 1.8 m wide, its nose at +Z, with a lamp
// line at the nose and the tail (z = +-2.1, y = 0.7 to 0.86) where a car's switchable lamps sit.
// "car_N_body" is the same car without its wheels, for a driven car whose wheels are objects of
// their own ("car_N_wheel_left" and "car_N_wheel_right": tyre and rim about the X axis, centred on
// the origin, the rim on the outer face).
// "car_N_driver_male" and "car_N_driver_female": the driver seen through that car's glass (the
// glass is see-through), in the car's own space: on the left seat under the roof's front, head,
// shoulders and arms to the wheel; the material colours the shirt. A few hundred triangles.
//
// The figure: "figure_male" and "figure_female" are the head and trunk (face, hair, hips), whose
// origin is the ground under the feet; "figure_arm" (the sleeve) hangs down from its origin at the
// shoulder to the elbow 0.3 m below, "figure_forearm" from its origin at the elbow, hand at the
// end; "figure_leg" (the thigh) hangs down from its origin at the hip to the knee 0.45 m below,
// "figure_shin" from its origin at the knee, shoe at the end. The outfit's material colours the
// shirt and the sleeves. "character" is the whole figure standing.
#pragma once

#include "render/shapes.hpp"

#include <string_view>

namespace kerbside::render {

// Null for any other name.
const Model* find_car_model(std::string_view name);

// Where a car model's wheels sit (model space, front left first) and their radius.
struct WheelPlacement {
    Vec3 centre[4];
    float radius = 0;
};
// Null for a name that is not one of the five cars.
const WheelPlacement* car_wheels(std::string_view name);

} // namespace kerbside::render
