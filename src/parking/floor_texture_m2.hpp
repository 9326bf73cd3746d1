// Gives the course floor one of its pictures, drawn anew at every load.
#pragma once

#include "platform/runtime/behaviour.hpp"

#include <vector>

namespace kerbside {

class FloorTextureM2 final : public Behaviour {
public:
    std::vector<Picture> textures;
    Material* floor = nullptr;

    static void describe(Schema<FloorTextureM2>& s) {
        s.field("textures", &FloorTextureM2::textures);
        s.field("floor", &FloorTextureM2::floor);
    }

    void start() override;
};

} // namespace kerbside
