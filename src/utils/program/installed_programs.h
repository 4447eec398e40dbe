// The installed programs as the system's uninstall entries list them.
//
// `list_installed_programs` answers every installed program once, sorted
// by display name; it never fails (a location that cannot be read is
// skipped) and blocks its caller while it reads, so it runs on a task's
// worker thread. Until the registry scan is built it answers an empty list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemora {

struct ProgramInfo {
  std::string key;  // subkey name of the uninstall entry
  std::string display_name;
  std::string display_version;
  std::string display_icon;  // path of the icon source
  std::string icon;          // data URL, empty until an icon worker fills it
  std::string exe_path;      // display_icon when it ends in ".exe", else empty
  std::string install_date;
  std::string publisher;
  std::string install_location;
  std::string uninstall_string;
  std::string quiet_uninstall_string;
  std::uint64_t estimate_size = 0;  // bytes
  std::uint64_t modified = 0;       // Unix seconds of the entry's last write
  bool msi_icon = false;            // display_icon replaced by an installer product icon
};

std::vector<ProgramInfo> list_installed_programs();

}  // namespace vemora
