#include <glib.h>

#include <cstdlib>

#include "platform/known_folders.h"

namespace vemora::platform {
namespace {

std::filesystem::path env_path(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  return std::filesystem::path(value);
}

// XDG base-directory rule: a relative XDG_DATA_HOME is invalid and ignored.
std::filesystem::path user_data_home() {
  std::filesystem::path xdg = env_path("XDG_DATA_HOME");
  if (!xdg.empty() && xdg.is_absolute()) return xdg;
  std::filesystem::path home = env_path("HOME");
  if (home.empty() || !home.is_absolute()) return {};
  return home / ".local" / "share";
}

}  // namespace

std::filesystem::path local_app_data_folder() { return user_data_home(); }
std::filesystem::path roaming_app_data_folder() { return user_data_home(); }

std::filesystem::path downloads_folder() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir == nullptr) return {};
  return std::filesystem::path(dir);
}

}  // namespace vemora::platform
