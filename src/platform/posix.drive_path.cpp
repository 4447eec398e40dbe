#include <cctype>
#include <string>
#include <vector>

#include "platform/drive_path.h"
#include "platform/posix.machine_root.h"

namespace vemora::platform {
namespace {

bool is_drive_path(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

// The components below the drive root, "." dropped and ".." clamped at the
// root: "C:\..\..\etc" is "C:\etc" on Windows, never a way out.
std::vector<std::string_view> drive_components(std::string_view rest) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::filesystem::path drive_root(char letter) {
  std::filesystem::path root = machine_root();
  if (root.empty()) return {};
  return root / "drives" / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

std::filesystem::path native_path(std::string_view path) {
  if (!is_drive_path(path)) return std::filesystem::path(std::string(path));
  // Without a machine root no drive exists: the empty path names no file.
  std::filesystem::path mapped = drive_root(path[0]);
  if (mapped.empty()) return {};
  for (std::string_view part : drive_components(path.substr(2))) mapped /= std::string(part);
  return mapped;
}

}  // namespace vemora::platform
