/*
 * Holds the version in a mutex-guarded optional; having no value, rather than an empty text, marks
 * it as unset.
 */
#include "bridge/app_version.h"

#include <mutex>
#include <optional>

namespace vemora {
namespace {

std::mutex version_mutex;
std::optional<std::string> version_cell;

}  // namespace

std::string get_app_version() {
  std::lock_guard lock(version_mutex);
  return version_cell.value_or("1.0.0");
}

void set_app_version(std::string version) {
  std::lock_guard lock(version_mutex);
  if (!version_cell) version_cell = std::move(version);
}

}  // namespace vemora
