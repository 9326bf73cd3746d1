#include "parking/floor_texture_m2.hpp"

#include "platform/runtime/engine.hpp"

namespace kerbside {

void FloorTextureM2::start() {
    // With no pictures the floor keeps its own.
    if (textures.empty()) return;
    const int i = engine().random().range(0, static_cast<int>(textures.size()));
    floor->picture = textures[static_cast<std::size_t>(i)];
}

} // namespace kerbside
