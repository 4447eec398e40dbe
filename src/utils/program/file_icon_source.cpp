/*
 * Holds one process-wide icon callback, created empty on first use; lookups forward to it and give
 * no icon while it is empty.
 */
#include "utils/program/file_icon_source.h"

namespace vemora {
namespace {

FileIconSource& installed_source() {
  static FileIconSource source;
  return source;
}

}  // namespace

void set_file_icon_source(FileIconSource source) { installed_source() = std::move(source); }

std::optional<platform::IconImage> file_icon_for(const std::filesystem::path& path) {
  const FileIconSource& source = installed_source();
  if (!source) return std::nullopt;
  return source(path);
}

}  // namespace vemora
