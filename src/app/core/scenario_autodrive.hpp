// The scenario command "autodrive": hands the shown level to the autopilot until it ends.
#pragma once

namespace kerbside {

// Adds "autodrive" to every scenario; calling it again changes nothing.
void register_autodrive_command();

} // namespace kerbside
