/*
 * Maps Windows drive paths to folders under the machine root, so C:\a\b becomes drives/C/a/b
 * there; text that does not parse as a drive path is passed through unchanged.
 */
#include <cctype>
#include <string>

#include "platform/drive_path.h"
#include "platform/posix.machine_root.h"
#include "support/windows_path.h"

namespace vemora::platform {

std::filesystem::path drive_root(char letter) {
  std::filesystem::path root = machine_root();
  if (root.empty()) return {};
  // Upper-casing makes c: and C: share one folder.
  return root / "drives" / std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

std::filesystem::path native_path(std::string_view path) {
  auto drive = parse_drive_path(path);
  if (!drive) return std::filesystem::path(std::string(path));
  // Without a machine root no drive exists: the empty path names no file.
  std::filesystem::path mapped = drive_root(drive->letter);
  if (mapped.empty()) return {};
  for (std::string_view part : drive->parts) mapped /= std::string(part);
  return mapped;
}

}  // namespace vemora::platform
