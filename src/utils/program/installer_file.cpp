#include "utils/program/installer_file.h"

#include <filesystem>
#include <vector>

#include "entities/download_states.h"
#include "platform/drive_path.h"
#include "platform/md5.h"
#include "support/ascii.h"
#include "utils/program/command_line.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

std::string lower_extension(const std::string& path) {
  const std::u8string extension = platform::native_path(path).extension().u8string();
  return ascii_lower(std::string(extension.begin(), extension.end()));
}

}  // namespace

bool installer_file_verified(const InstallerFile& file) {
  if (file.status != code(DownloadStatus::completed) || file.path.empty()) return false;
  std::error_code error;
  // The row's path is UTF-8; Windows would read a narrow path in its ANSI
  // code page, which cannot name a download folder in Chinese.
  const fs::path native = platform::native_path(file.path);
  if (!fs::is_regular_file(native, error)) return false;
  auto size = fs::file_size(native, error);
  if (error || (file.size > 0 && size != static_cast<std::uintmax_t>(file.size))) return false;
  if (!file.md5.empty() && !same_md5(file_md5_hex(native), file.md5)) return false;
  return true;
}

Result<platform::ProcessCommand> installer_command(const std::string& path, const std::string& install_param) {
  std::string ext = lower_extension(path);
  std::vector<std::string> argv;
  if (ext == ".exe") {
    // A downloaded file carries no execute permission until it is verified.
    std::error_code ignored;
    fs::permissions(platform::native_path(path), fs::perms::owner_exec, fs::perm_options::add, ignored);
    argv.push_back(path);
  } else if (ext == ".msi") {
    // A bare name: the process start finds the system's own.
    argv = {"msiexec.exe", "/i", path};
  } else {
    return make_error("不支持的安装文件类型: " + (ext.empty() ? std::string("(无扩展名)") : ext));
  }
  return command_with_written(std::move(argv), " " + install_param);
}

}  // namespace vemora
