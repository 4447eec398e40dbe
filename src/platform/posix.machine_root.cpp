/*
 * Takes the first of three environment variables that holds an absolute path; an unset, empty or
 * relative one falls through to the next.
 */
#include "platform/posix.machine_root.h"

#include <cstdlib>

namespace vemora::platform {
namespace {

std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path machine_root() {
  if (auto root = absolute_env("VEMORA_MACHINE_ROOT"); !root.empty()) return root;
  // Unlike the override above, the shared data folders get a subfolder of their own.
  if (auto data = absolute_env("XDG_DATA_HOME"); !data.empty()) return data / "vemora-machine";
  if (auto home = absolute_env("HOME"); !home.empty()) return home / ".local" / "share" / "vemora-machine";
  return {};
}

}  // namespace vemora::platform
