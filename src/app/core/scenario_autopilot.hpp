// The scenario command "autopilot": drives the shown level's route through the player's inputs.
#pragma once

namespace kerbside {

// Adds "autopilot" to every scenario; calling it again changes nothing.
void register_autopilot_command();

} // namespace kerbside
