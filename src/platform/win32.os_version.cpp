#include <windows.h>

#include <string>

#include "platform/os_version.h"

namespace vemora::platform {

// GetVersionEx lies to unmanifested programs; RtlGetVersion does not.
std::string os_version_text() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Through void (*)(), the one cast between function types that says "any".
  FARPROC found = ntdll ? GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
  auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(found));
  if (fn == nullptr || fn(&info) != 0) return "";
  return std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) + "." +
         std::to_string(info.dwBuildNumber);
}

}  // namespace vemora::platform
