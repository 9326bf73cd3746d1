// Holds the pair of route lines at a stretch of the route: the one to hide and the one to show
// when the car gets there. The one that started last is reached through `instance`.
#pragma once

#include "platform/runtime/behaviour.hpp"

namespace kerbside {

class NextLine final : public Behaviour {
public:
    static inline Weak<NextLine> instance;

    Object* Previusline = nullptr;
    Object* Nxtline = nullptr;

    static void describe(Schema<NextLine>& s) {
        s.field("Previusline", &NextLine::Previusline);
        s.field("Nxtline", &NextLine::Nxtline);
    }

    void start() override { instance = self<NextLine>(); }
};

} // namespace kerbside
