// Where the Linux stand-ins for Windows' machine-wide state live.
//
// The registry stand-in and the drive folders sit under one machine root:
// $VEMORA_MACHINE_ROOT when it is an absolute path, else the user's data
// folder ($XDG_DATA_HOME when absolute, else ~/.local/share) followed by
// "vemora-machine". It is read from the environment on every call, so a
// test that points the variable elsewhere moves both at once; nothing is
// created. tools/registry/registry.sh computes the same folder.
#pragma once

#include <filesystem>

namespace vemora::platform {

// The machine root; the empty path when no folder can be determined.
std::filesystem::path machine_root();

}  // namespace vemora::platform
