// Car paint: the paint buttons swap the picture of a car's body material. The car wears it in the
// lessons and courses for the rest of the run (every scene's material of that name); not saved.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class Texture1 final : public Behaviour {
public:
    std::vector<Picture> Cartextures; // the paints, from 0
    Material* CarMaterial = nullptr;  // the body material they go on

    static void describe(Schema<Texture1>& s) {
        s.field("Cartextures", &Texture1::Cartextures, at_least(1));
        s.field("CarMaterial", &Texture1::CarMaterial);
        s.operation("ChangeTexture", &Texture1::ChangeTexture);
    }

    // A number outside the paints leaves the car as it is.
    void ChangeTexture(int texturenumber);
};

} // namespace kerbside
