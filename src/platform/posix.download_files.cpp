#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/download_files.h"

namespace vemora::platform {

std::FILE* open_download_file(const std::string& path, const char* mode) {
  if (names_no_file(path)) {
    errno = ENOENT;
    return nullptr;
  }
  return std::fopen(path.c_str(), mode);
}

int last_file_error() { return errno; }

FileErrorKind classify_file_error(int code) {
  switch (code) {
    case ENOSPC:
    case EDQUOT: return FileErrorKind::disk_full;
    case ENOENT:
    case ENOTDIR: return FileErrorKind::path_missing;
    default: return FileErrorKind::other;
  }
}

std::string file_error_text(int code) {
  char buffer[256];
  // The GNU strerror_r answers its own text, which may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string out = text ? text : "Unknown error";
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out + " (os error " + std::to_string(code) + ")";
}

int removed_file_error(std::FILE* file) {
  struct stat info {};
  if (::fstat(::fileno(file), &info) == 0 && info.st_nlink == 0) return ENOENT;
  return 0;
}

// A hard link is made only when the name is free and atomically so; the old
// name is dropped afterwards. File systems without hard links fall back to
// a check followed by rename.
Status rename_no_replace(const std::string& from, const std::string& to, bool* exists) {
  if (exists) *exists = false;
  if (names_no_file(from) || names_no_file(to)) return make_error(file_error_text(ENOENT));
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return {};
  }
  int code = errno;
  if (code == EEXIST) {
    if (exists) *exists = true;
    return make_error(file_error_text(code));
  }
  if (code == EPERM || code == ENOTSUP || code == EXDEV || code == EMLINK) {
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
      if (exists) *exists = true;
      return make_error(file_error_text(EEXIST));
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    code = errno;
  }
  return make_error(file_error_text(code));
}

bool remove_regular_file(const std::string& path) {
  struct stat info {};
  if (path.empty() || names_no_file(path) || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace vemora::platform
