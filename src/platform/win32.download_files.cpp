/*
 * Opens, moves and deletes files through the wide Windows calls and reports failures as Win32
 * codes. A failed open leaves its code in _doserrno, so last_file_error has to run before another
 * CRT call replaces it. The classifying and text functions then work from that number alone.
 */
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/download_files.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {

std::FILE* open_download_file(const std::string& path, const char* mode) {
  if (names_no_file(path)) {
    // No CRT call runs on this path, so the code is set by hand; last_file_error would otherwise
    // return a stale one.
    _doserrno = ERROR_PATH_NOT_FOUND;
    errno = ENOENT;
    return nullptr;
  }
  const std::wstring wmode = win32::wide(mode);
  return _wfopen(win32::wide(path).c_str(), wmode.c_str());
}

// The CRT keeps the Win32 error of the failed call in _doserrno.
int last_file_error() { return static_cast<int>(_doserrno); }

FileErrorKind classify_file_error(int code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return FileErrorKind::disk_full;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return FileErrorKind::path_missing;
    default: return FileErrorKind::other;
  }
}

std::string file_error_text(int code) {
  return win32::system_message(static_cast<DWORD>(code)) + " (os error " + std::to_string(code) + ")";
}

// Windows refuses to delete a folder that holds an open file, unless the
// file was opened for deletion; a deletion pending on it is as good as done.
int removed_file_error(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  FILE_STANDARD_INFO info{};
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) &&
      (info.DeletePending || info.NumberOfLinks == 0)) {
    return ERROR_PATH_NOT_FOUND;
  }
  // A failed query ends here too, so 0 does not prove that the file still has its name.
  return 0;
}

Status rename_no_replace(const std::string& from, const std::string& to, bool* exists) {
  if (exists) *exists = false;
  if (names_no_file(from) || names_no_file(to)) return make_error(file_error_text(ERROR_PATH_NOT_FOUND));
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the call fail. Across volumes the
  // move becomes a copy and a delete, so it is not atomic there.
  if (MoveFileExW(win32::wide(from).c_str(), win32::wide(to).c_str(), MOVEFILE_COPY_ALLOWED)) return {};
  const DWORD code = GetLastError();
  if (exists && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) *exists = true;
  return make_error(file_error_text(static_cast<int>(code)));
}

bool remove_regular_file(const std::string& path) {
  if (names_no_file(path)) return false;
  const DWORD attributes = GetFileAttributesW(win32::wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A symbolic link is a reparse point, so it is refused rather than deleted.
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return false;
  return DeleteFileW(win32::wide(path).c_str()) != 0;
}

}  // namespace vemora::platform
