// The scenario command "autodrive": hands the shown level to the autopilot until it ends.
#pragma once

namespace kerbside {

class Engine;

// Adds "autodrive" to every scenario played on the engine; calling it again changes nothing.
void register_autodrive_command(Engine& engine);

} // namespace kerbside
