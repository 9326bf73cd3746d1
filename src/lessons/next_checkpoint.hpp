// Holds the previous and the next checkpoint of the route. The one that started last is reached
// through `instance`.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class NextCheckpoint final : public Behaviour {
public:
    static inline Weak<NextCheckpoint> instance;

    Object* PreviusCheckpoint = nullptr;
    Object* NxtCheckpoint = nullptr;

    static void describe(Schema<NextCheckpoint>& s) {
        s.field("PreviusCheckpoint", &NextCheckpoint::PreviusCheckpoint);
        s.field("NxtCheckpoint", &NextCheckpoint::NxtCheckpoint);
    }

    void start() override { instance = self<NextCheckpoint>(); }
};

} // namespace kerbside
