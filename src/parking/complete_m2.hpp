// The complete panel of a parking course: the course's reward (with the seat belt's 20 when it
// was fastened) and the coin balance, written when the panel first shows.
#pragma once

#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

namespace kerbside {

class CompleteM2 final : public Behaviour {
public:
    Label* levelReward = nullptr;
    Label* CoinText = nullptr;

    static void describe(Schema<CompleteM2>& s) {
        s.field("levelReward", &CompleteM2::levelReward);
        s.field("CoinText", &CompleteM2::CoinText);
    }

    void start() override;
};

// The fail panel: the seat belt's reward while `Seatbelt` is shown, and the coin balance.
class failM2 final : public Behaviour {
public:
    Label* levelReward = nullptr;
    Label* CoinText = nullptr;
    Object* Seatbelt = nullptr;

    static void describe(Schema<failM2>& s) {
        s.field("levelReward", &failM2::levelReward);
        s.field("CoinText", &failM2::CoinText);
        s.field("Seatbelt", &failM2::Seatbelt);
    }

    void start() override;
};

} // namespace kerbside
