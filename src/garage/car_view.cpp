/*
 * Lends the follow camera to a zone and takes it back on exit or disable. Only the object the
 * camera is following counts, and each call goes through the weak handle made in wake.
 */
#include "garage/car_view.hpp"

namespace kerbside {

void CarView::wake() {
    if (Camera) camera_ = Weak<FollowCamera>(Camera, Camera->object().life());
}

void CarView::on_trigger_enter(Object& other) {
    FollowCamera* camera = camera_.get();
    if (!camera || camera->target != &other || !Eye || !Car) return;
    camera->begin_view(this, Eye->world_position(), Car->world_position() + Vec3{0, LookHeight, 0});
}

void CarView::on_trigger_exit(Object& other) {
    FollowCamera* camera = camera_.get();
    if (camera && camera->target == &other) camera->end_view(this);
}

void CarView::on_disable() {
    if (FollowCamera* camera = camera_.get()) camera->end_view(this);
}

} // namespace kerbside
