/*
 * Puts a paint on by replacing the picture of the body material, which PaintPanel compares to mark
 * it.
 */
#include "garage/texture1.hpp"

namespace kerbside {

void Texture1::ChangeTexture(int texturenumber) {
    if (!CarMaterial || texturenumber < 0 ||
        static_cast<std::size_t>(texturenumber) >= Cartextures.size())
        return;
    CarMaterial->picture = Cartextures[static_cast<std::size_t>(texturenumber)];
}

} // namespace kerbside
