// The installed programs as the system's uninstall entries list them.
//
// `list_installed_programs` reads the three uninstall locations (the
// machine's 64-bit and 32-bit views, then the user's), in that order, and
// answers every program once: a display name met again replaces the
// earlier record, so the user's entry wins. Entries without DisplayName
// and system components (SystemComponent DWORD 1) are left out. The list is
// sorted by display name for Chinese readers (pinyin.h). The scan never
// fails (a location that cannot be opened is skipped after the line
// "获取程序列表失败：" + path + " " + error), changes nothing, caches
// nothing and shares nothing, so several threads may scan at once. It
// blocks its caller for the whole read, so callers run it on the wait pool.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "utils/program/program_info.h"

namespace vemora {

struct UninstallLocation {
  platform::RegistryRoot root;
  const char* path;
  std::uint32_t access;
};

// The three locations, in scan order.
const std::vector<UninstallLocation>& uninstall_locations();

std::vector<ProgramInfo> list_installed_programs();

// The same scan over another registry (an in-memory one in benchmarks).
using RegistryOpener = std::function<Result<std::unique_ptr<platform::RegistryKey>>(platform::RegistryRoot,
                                                                                    const std::string&, std::uint32_t)>;
std::vector<ProgramInfo> list_installed_programs_from(const RegistryOpener& open_key);

// One uninstall entry as a record; nothing when it lists no program.
std::optional<ProgramInfo> read_program_entry(platform::RegistryKey& entry, const std::string& key_name);

// `programs` sorted by display name (stable where two names share a key).
void sort_programs(std::vector<ProgramInfo>& programs);

}  // namespace vemora
