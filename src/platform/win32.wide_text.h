// Text at the Windows API boundary.
//
// The back end keeps every text as UTF-8; the wide-character API takes
// UTF-16. Conversions go through CP_UTF8 explicitly, never the ANSI code
// page, so a Chinese path means the same file on every system locale.
// Stateless; any thread may call.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace vemora::platform::win32 {

std::wstring wide(std::string_view utf8);
std::string utf8(std::wstring_view text);

// The system's message for a Windows error code, without its line break;
// empty when the system has none.
std::string system_message(DWORD code);

// The message followed by " (os error N)", as every error text of ours.
std::string os_error_text(DWORD code);

}  // namespace vemora::platform::win32
