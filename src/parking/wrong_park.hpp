// A part of the car that must not stand in the finish bay (a bumper, the back in the back-marker
// courses). While any such part overlaps the bay the finish is refused and the wrong-park message
// shows. Every wrong-park zone of the car shares the one flag.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "shell/run_wide.hpp"

namespace kerbside {

class WrongPark final : public Behaviour, public run_wide::WrongParkValues {
public:
    Object* wrongmsg = nullptr;

    static void describe(Schema<WrongPark>& s) { s.field("wrongmsg", &WrongPark::wrongmsg); }

    void on_trigger_enter(Object& other) override;
    void on_trigger_stay(Object& other) override;
    void on_trigger_exit(Object& other) override;
};

} // namespace kerbside
