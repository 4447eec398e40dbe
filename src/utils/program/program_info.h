// One installed program as the registry lists it.
//
// A `ProgramInfo` is a plain value: the scan fills it from one uninstall
// entry, the icon stages settle its icon path, icon and size, and every
// holder owns its copy. `program_key_md5` names the program wherever a
// stable key is needed (its icon file, its update row): the MD5 of the
// display name immediately followed by the display version, so two
// programs whose name and version run together into one text share a key.
#pragma once

#include <cstdint>
#include <string>

namespace vemora {

// Where display_icon came from, once the icon stage has settled it.
enum IconSource : std::uint8_t {
  icon_from_display_icon = 0,  // also when no icon was found
  icon_from_product = 1,       // the installer product's ProductIcon: copied byte for byte
  icon_from_uninstaller = 2,   // the executable named in UninstallString
};

struct ProgramInfo {
  std::string key;  // subkey name of the uninstall entry
  std::string display_name;
  std::string display_version;
  std::string display_icon;  // path of the icon source (Windows-shaped)
  std::string icon;          // "data:image/png;base64,..." once an icon worker made it
  std::string exe_path;      // display_icon when it ends in ".exe", else empty
  std::string install_date;  // YYYY-MM-DD, or empty
  std::string publisher;
  std::string install_location;  // as stored, quotes kept
  std::string uninstall_string;
  std::string quiet_uninstall_string;
  std::uint64_t estimate_size = 0;  // bytes
  std::uint64_t modified = 0;       // Unix seconds of the entry's last write
  std::uint8_t icon_source = icon_from_display_icon;

  bool operator==(const ProgramInfo&) const = default;
};

// Every text empty, every number 0.
inline ProgramInfo default_program_info() { return {}; }

std::string program_key_md5(const ProgramInfo& program);

}  // namespace vemora
