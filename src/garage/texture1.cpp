#include "garage/texture1.hpp"

#include "platform/runtime/engine.hpp"

namespace kerbside {

void Texture1::ChangeTexture(int texturenumber) {
    if (!CarMaterial || texturenumber < 0 ||
        static_cast<std::size_t>(texturenumber) >= Cartextures.size())
        return;
    CarMaterial->picture = Cartextures[static_cast<std::size_t>(texturenumber)];
    // The car drives its lessons and courses in the paint it was given.
    engine().wear_picture(CarMaterial->name, CarMaterial->picture);
}

} // namespace kerbside
