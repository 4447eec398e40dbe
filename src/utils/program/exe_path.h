// The executable-style path inside a registry value.
//
// Registry values name programs in many shapes: "C:\App\app.exe",0 with
// quotes and an icon index, C:\App\app.exe /uninstall with arguments,
// %ProgramFiles%\... with variables. `extract_exe_path` keeps what the
// case-insensitive pattern [A-Z]:\\.+\.[A-Z0-9]+ matches, leftmost first
// and greedy: from a drive letter to the last dot on that line that is
// followed by letters or digits, and the whole run of them. Several
// matches (on several lines) are joined with nothing between them; no
// match gives the empty text. Case folding is the Unicode one, so the
// Kelvin sign stands for K and the long s for S. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vemora {

std::string extract_exe_path(std::string_view text);

// display_icon's last four bytes are exactly ".exe".
bool ends_with_exe(std::string_view path);

}  // namespace vemora
