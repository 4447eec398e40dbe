// Windows-shaped paths and the file system that holds them.
//
// Registry values name files the Windows way ("C:\Program Files\App\a.exe").
// The portable code keeps such texts as they are and passes them through
// `native_path` right before every file check, walk, icon lookup, opener
// call or process start. On Windows the path is the file's own name. On
// Linux a drive path ("X:\..." or "X:/...", any letter) becomes a folder
// under the machine root of registry.h:
//
//   C:\Program Files\App\a.exe  ->  <machine root>/drives/C/Program Files/App/a.exe
//
// the letter upper-cased, "\" and "/" both separators, "." dropped and ".."
// stopping at the drive's root, as Windows resolves them; without a machine
// root a drive path maps to the empty path, which names no file. Any other
// text (a Linux path such as a download folder, a relative name) is
// returned unchanged. Stateless; any thread may call.
#pragma once

#include <filesystem>
#include <string_view>

namespace vemora::platform {

std::filesystem::path native_path(std::string_view path);

// The folder that stands for the root of drive `letter` (Linux only; on
// Windows "X:\").
std::filesystem::path drive_root(char letter);

}  // namespace vemora::platform
