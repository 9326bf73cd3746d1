// The runtime's own components: what a renderer draws (mesh, camera, light) and what plays sound.
#pragma once

#include "platform/runtime/assets.hpp"
#include "platform/runtime/object.hpp"

#include <string>

namespace kerbside {

class Registry;

// Bevel to CabinSquare are parts of composed models only; a scene file names the six before them.
enum class Shape {
    Box,
    Plane,
    Cylinder,
    Sphere,
    Capsule,
    Cone,
    Bevel,
    Tyre,
    Rim,
    Hull,
    Cabin,
    CabinSquare,
    Model
};

// A primitive shape (unit sized, scaled by the object) or a composed model by name ("car",
// "traffic_light", "sign", "character"), drawn with a scene material.
class Mesh final : public Component {
public:
    static constexpr const char* kind_name = "mesh";
    Shape shape = Shape::Box;
    std::string model;            // for Shape::Model
    Material* material = nullptr; // null: plain white
    bool casts_shadow = true;
};

class Camera final : public Component {
public:
    static constexpr const char* kind_name = "camera";
    float depth = 0; // the shown camera with the highest depth is the one drawn
    float fov_degrees = 60;
    float near_plane = 0.1f, far_plane = 600;
    Color background = Color::rgba8(150, 190, 230);
    // A small view drawn over the main one (a mirror, a map): its box as fractions of the
    // picture, x and y from the bottom left. Such a camera is never the main one; it is drawn
    // only while the main camera is its parent's, so a cut-away camera hides it.
    float inset_x = 0, inset_y = 0, inset_w = 0, inset_h = 0;
    bool mirror = false; // left and right swapped, as a mirror shows them
    bool is_inset() const { return inset_w > 0 && inset_h > 0; }
};

// The sun: a directional light along the object's forward (+Z), with ambient light.
class Light final : public Component {
public:
    static constexpr const char* kind_name = "light";
    Color color{1, 1, 1, 1};
    float intensity = 1;
    Color ambient = Color::rgba8(90, 95, 110);
};

// Plays a clip through the sound device. With play_on_show it starts each time its object is
// shown; hiding the object stops it.
class AudioSource final : public Component {
public:
    static constexpr const char* kind_name = "audio source";
    std::string clip;
    bool loop = false;
    bool play_on_show = false;
    bool mute = false;

    void play();
    void stop();
    bool is_playing() const;
    float volume() const { return volume_; }
    void set_volume(float v);
    float pitch() const { return pitch_; }
    void set_pitch(float p);

    void on_shown_changed(bool shown) override;
    void on_detach() override { stop(); }

private:
    int voice_ = 0;
    float volume_ = 1, pitch_ = 1;
};

// The scene-file keys "mesh", "camera", "light" and "audio".
void register_runtime_components(Registry& registry);

} // namespace kerbside
