// The camera's view of a car while the character stands at it. Sits on a car's stop zone: when
// the character that the follow camera follows walks in, the camera swings round to `Eye` and
// looks at the car past the character, so that the car and its signs are what the player sees;
// walking out gives the camera back to the character.
#pragma once

#include "platform/physics/character.hpp"
#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class CarView final : public Behaviour {
public:
    FollowCamera* Camera = nullptr; // the camera that follows the character
    Object* Eye = nullptr;          // where the camera stands to show the car
    Object* Car = nullptr;          // what it looks at
    float LookHeight = 0.6f;        // this far above the car's origin

    static void describe(Schema<CarView>& s) {
        s.field("Camera", &CarView::Camera);
        s.field("Eye", &CarView::Eye);
        s.field("Car", &CarView::Car);
        s.field("LookHeight", &CarView::LookHeight, optional());
    }

    void wake() override;
    void on_trigger_enter(Object& other) override;
    void on_trigger_exit(Object& other) override;
    void on_disable() override;

private:
    // The camera as a handle, so that a zone hidden after the camera is gone touches nothing.
    Weak<FollowCamera> camera_;
};

} // namespace kerbside
