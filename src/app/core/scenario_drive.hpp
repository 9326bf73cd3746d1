// Scenario commands for driving and walking ("drive", "walk", "place", "print speed", ...).
#pragma once

namespace kerbside {

class Engine;

// Adds the commands and the "tagged:TAG:NAME" target form to every scenario played on the engine;
// calling it again changes nothing.
void register_drive_commands(Engine& engine);

} // namespace kerbside
