#include <glib.h>

#include <cstdlib>
#include <system_error>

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

// Without a user-dirs.dirs GLib knows no Downloads folder; the XDG default
// ~/Downloads is used then, so installers never land in the working
// directory.
std::filesystem::path downloads_folder() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir != nullptr && std::filesystem::path(dir).is_absolute()) return std::filesystem::path(dir);
  std::filesystem::path home = env_path("HOME");
  if (home.empty() || !home.is_absolute()) return {};
  std::filesystem::path fallback = home / "Downloads";
  std::error_code ignored;
  std::filesystem::create_directories(fallback, ignored);
  return fallback;
}

}  // namespace vemora::platform
