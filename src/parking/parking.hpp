// A park button that completes a course at once once the car has reached the finish bay.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class PARKING final : public Behaviour {
public:
    static void describe(Schema<PARKING>& s) {
        s.operation("parking_button", &PARKING::parking_button);
    }
    void parking_button();
};

} // namespace kerbside
