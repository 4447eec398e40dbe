#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/download_files.h"

namespace vemora::platform {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

}  // namespace

std::FILE* open_download_file(const std::string& path, const char* mode) {
  const std::wstring wmode = wide(mode);
  return _wfopen(wide(path).c_str(), wmode.c_str());
}

// The CRT keeps the Win32 error of the failed call in _doserrno.
int last_file_error() { return static_cast<int>(_doserrno); }

FileErrorKind classify_file_error(int code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileErrorKind::disk_full;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return FileErrorKind::path_missing;
    default:
      return FileErrorKind::other;
  }
}

std::string file_error_text(int code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
  }
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out + " (os error " + std::to_string(code) + ")";
}

Status rename_no_replace(const std::string& from, const std::string& to, bool* exists) {
  if (exists) *exists = false;
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_COPY_ALLOWED)) return {};
  const DWORD code = GetLastError();
  if (exists && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS)) *exists = true;
  return make_error(file_error_text(static_cast<int>(code)));
}

bool remove_regular_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) return false;
  return DeleteFileW(wide(path).c_str()) != 0;
}

}  // namespace vemora::platform
