#include "utils/window/data_dir.h"

#include <system_error>

#include "platform/known_folders.h"
#include "support/json_writer.h"

namespace vemora {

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

// The local folder only has to exist as a known folder; nothing goes there.
std::filesystem::path app_data_dir() {
  if (platform::local_app_data_folder().empty()) return {};
  return app_data_dir_under(platform::roaming_app_data_folder());
}

std::string user_downloads_dir() {
  const std::u8string text = platform::downloads_folder().u8string();
  return sanitize_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace vemora
