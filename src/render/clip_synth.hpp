// The game's sounds, synthesised at start: the engine loop, pickups, penalties, fanfares, the horn,
// the indicator and two music loops. Mono float samples in -1..1; CPU only.
#pragma once

#include <string>
#include <vector>

namespace kerbside::render {

struct SynthClip {
    std::vector<float> samples; // mono
    bool loopable = false;      // made to repeat without a click at the seam
};

// The clip of that name at `rate` samples a second; empty samples for a name we do not make.
SynthClip synthesize_clip(const std::string& name, int rate);

// Every clip name synthesize_clip knows.
const std::vector<std::string>& synth_clip_names();

} // namespace kerbside::render
