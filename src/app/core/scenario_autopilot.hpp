// The scenario command "autopilot": drives the shown level's route through the player's inputs.
#pragma once

namespace kerbside {

class Engine;

// Adds "autopilot" to every scenario played on the engine; calling it again changes nothing.
void register_autopilot_command(Engine& engine);

} // namespace kerbside
