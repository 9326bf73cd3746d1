// The driving-licence card: name, country, picture and gender from the stored profile, read once
// when the card first appears.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/behaviour.hpp"
#include "platform/ui/ui.hpp"

#include <vector>

namespace kerbside {

class Getlicense final : public Behaviour {
public:
    Label* Nameholder = nullptr;
    Label* CountryName = nullptr;
    Label* Gender = nullptr;
    Image* ProfileImage = nullptr;
    std::vector<Picture> Pictures; // profile pictures, in the main menu's order

    static void describe(Schema<Getlicense>& s) {
        s.field("Nameholder", &Getlicense::Nameholder);
        s.field("CountryName", &Getlicense::CountryName);
        s.field("Gender", &Getlicense::Gender);
        s.field("ProfileImage", &Getlicense::ProfileImage);
        s.field("Pictures", &Getlicense::Pictures, at_least(1));
    }

    void start() override;
};

} // namespace kerbside
