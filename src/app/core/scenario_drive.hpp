// Scenario commands for driving and walking ("drive", "walk", "place", "print speed", ...).
#pragma once

namespace kerbside {

// Adds the commands and the "tagged:TAG:NAME" target form to every scenario; calling it again
// changes nothing.
void register_drive_commands();

} // namespace kerbside
