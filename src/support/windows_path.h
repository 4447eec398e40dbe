// The parts of a Windows drive path ("C:\Program Files\App"), read the way
// Windows resolves them: "\" and "/" both separate, empty parts and "."
// drop out, and ".." removes the part before it but never goes above the
// drive's root. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vemora {

struct DrivePath {
  char letter = 0;                      // as written
  std::vector<std::string_view> parts;  // below the drive root, views into the text
};

// Nothing unless the text is "X:" alone or "X:" followed by a separator.
std::optional<DrivePath> parse_drive_path(std::string_view path);

}  // namespace vemora
