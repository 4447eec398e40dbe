// How many bytes a program's folder really holds.
//
// The registry's EstimatedSize is often stale; the icon stage walks the
// program's folders to raise it. `folder_size` adds up the regular files
// below a Windows-shaped folder path, the folder itself included: links
// (and junctions) are never followed, unreadable entries are skipped, and
// a file whose metadata cannot be read abandons the walk. Walks are
// refused where a folder is no program's own: a drive root, the Windows
// folder and its System32 and SysWOW64, a Program Files root, the Users
// folder and a profile root directly below it, and any path that is not a
// drive path. A walk that meets more than `max_entries` entries stops
// without a result, so the registry's figure stands. Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vemora {

inline constexpr std::uint64_t folder_walk_max_entries = 50000;

// True when the folder is one a program walk must not enter.
bool is_shared_system_folder(std::string_view windows_path);

std::optional<std::uint64_t> folder_size(std::string_view windows_path,
                                         std::uint64_t max_entries = folder_walk_max_entries);

}  // namespace vemora
