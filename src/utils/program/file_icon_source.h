// Which file-icon service the icon workers ask.
//
// The program module does not link the desktop shell; the program's start
// installs the platform's `extract_file_icon` here once, before the first
// refresh, and tests install a fake. With nothing installed no file has an
// icon. `file_icon_for` may be called from any thread; installing is done
// before the workers run (it is not synchronised with them).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/icon_image.h"

namespace vemora {

using FileIconSource = std::function<std::optional<platform::IconImage>(const std::filesystem::path&)>;

void set_file_icon_source(FileIconSource source);
std::optional<platform::IconImage> file_icon_for(const std::filesystem::path& path);

}  // namespace vemora
