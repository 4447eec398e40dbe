#include "utils/window/data_dir.h"

#include <cstdlib>
#include <system_error>

#include <glib.h>

#include "support/json_writer.h"

namespace vemora {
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

std::filesystem::path app_data_dir_under(const std::filesystem::path& data_home) {
  if (data_home.empty()) return {};
  std::filesystem::path dir = data_home / "Talvik" / "VemoraStore";
  std::error_code ignored;
  // Anything at the path counts as present, even a plain file.
  if (std::filesystem::symlink_status(dir, ignored).type() == std::filesystem::file_type::not_found) {
    std::filesystem::create_directories(dir, ignored);
  }
  return dir;
}

std::filesystem::path app_data_dir() { return app_data_dir_under(user_data_home()); }

std::string user_downloads_dir() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir == nullptr) return {};
  return sanitize_utf8(dir);
}

}  // namespace vemora
