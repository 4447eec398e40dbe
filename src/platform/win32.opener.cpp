// The opener on Windows: ShellExecuteW with the "open" verb.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "platform/opener.h"
#include "platform/win32.com_scope.h"
#include "platform/win32.wide_text.h"

namespace vemora::platform {
namespace {

// ShellExecuteW answers a number of at most 32 on failure; the documented
// ones are Windows error codes (SE_ERR_FNF is ERROR_FILE_NOT_FOUND, ...),
// the rest fall back to the thread's last error.
DWORD failure_code(INT_PTR result) {
  switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_OUTOFMEMORY;
    case SE_ERR_FNF:
    case SE_ERR_PNF:
    case SE_ERR_ACCESSDENIED:
    case ERROR_BAD_FORMAT: return static_cast<DWORD>(result);
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return ERROR_NO_ASSOCIATION;
    default: {
      const DWORD last = GetLastError();
      return last != 0 ? last : ERROR_GEN_FAILURE;
    }
  }
}

// A program starts in its own folder, as when the user opens it.
std::wstring folder_of_program(const std::wstring& target) {
  const std::filesystem::path path(target);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  return path.parent_path().wstring();
}

}  // namespace

Status open_with_default_handler(const std::string& target) {
  const std::wstring wide_target = win32::wide(target);
  const std::wstring folder = folder_of_program(wide_target);
  // The shell may hand the target to COM objects (shell extensions, the
  // handler of a URL); the runtime's workers that call this never started
  // COM.
  const ComScope com;
  SetLastError(0);
  const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
      nullptr, L"open", wide_target.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL));
  if (result > 32) return {};
  return make_error(win32::os_error_text(failure_code(result)));
}

}  // namespace vemora::platform
