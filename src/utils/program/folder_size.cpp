/*
 * Adds up file sizes below a folder after two gates: the path must not be a shared system folder,
 * and the root must be a real directory. The first gate works on the path's text alone, comparing
 * normalised parts, so it needs no disk access. Callers must treat an empty result as "unknown",
 * not as zero bytes.
 */
#include "utils/program/folder_size.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/drive_path.h"
#include "support/ascii.h"
#include "support/windows_path.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// The folder's parts below its drive, lower-cased and without the
// trailing dots and blanks Windows ignores; nothing for other paths.
std::optional<std::vector<std::string>> folder_parts(std::string_view path) {
  auto drive = parse_drive_path(path);
  if (!drive) return std::nullopt;
  std::vector<std::string> parts;
  for (std::string_view raw : drive->parts) {
    std::string part = ascii_lower(raw);
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    // A part such as "System32. " becomes "system32"; one made only of dots and blanks disappears
    // and does not count towards the depth.
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

bool is_shared_system_folder(std::string_view windows_path) {
  const auto found = folder_parts(windows_path);
  // A path that cannot be parsed counts as shared too, so doubt ends in refusal.
  if (!found || found->empty()) return true;
  const std::vector<std::string>& parts = *found;
  if (parts.size() == 1) {
    return parts[0] == "windows" || parts[0] == "program files" || parts[0] == "program files (x86)" ||
           parts[0] == "users";
  }
  if (parts.size() == 2) {
    return (parts[0] == "windows" && (parts[1] == "system32" || parts[1] == "syswow64")) || parts[0] == "users";
  }
  return false;
}

std::optional<std::uint64_t> folder_size(std::string_view windows_path, std::uint64_t max_entries) {
  if (is_shared_system_folder(windows_path)) return std::nullopt;
  const fs::path root = platform::native_path(windows_path);
  std::error_code error;
  // symlink_status looks at the root itself, so a root that is a link is refused, not followed.
  const fs::file_status root_status = fs::symlink_status(root, error);
  if (error || !fs::is_directory(root_status)) return std::nullopt;

  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
  if (error) return std::nullopt;
  for (fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) {
      // An unreadable entry is skipped; the walk goes on with the next one.
      error.clear();
      continue;
    }
    // Counted before the type checks, so folders and links use up the allowance as well.
    if (++entries > max_entries) return std::nullopt;
    const fs::file_status status = walk->symlink_status(error);
    if (error) return std::nullopt;
    // Links must be dropped before file_size, which would report the size of their target.
    if (fs::is_symlink(status) || fs::is_directory(status)) continue;
    if (!fs::is_regular_file(status)) continue;
    const std::uintmax_t size = walk->file_size(error);
    if (error) return std::nullopt;
    total += size;
  }
  return total;
}

}  // namespace vemora
