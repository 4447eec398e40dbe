/*
 * Splits an absolute drive path into its letter and parts, resolving "." and ".." as it goes. "C:"
 * alone passes; "C:x" has no separator after the colon and is refused.
 */
#include "support/windows_path.h"

namespace vemora {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<DrivePath> parse_drive_path(std::string_view path) {
  if (path.size() < 2 || !is_ascii_letter(path[0]) || path[1] != ':') return std::nullopt;
  if (path.size() > 2 && !is_separator(path[2])) return std::nullopt;
  DrivePath drive{path[0], {}};
  std::size_t start = 2;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // At the root ".." has nothing to remove and is dropped: "C:\..\a" gives just "a".
      if (!drive.parts.empty()) drive.parts.pop_back();
    } else if (!part.empty() && part != ".") {
      drive.parts.push_back(part);
    }
    start = end + 1;
  }
  return drive;
}

}  // namespace vemora
