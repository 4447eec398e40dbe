/*
 * Converts text between UTF-8 and UTF-16 and turns Windows error codes into UTF-8 messages.
 */
#include "platform/win32.wide_text.h"

namespace vemora::platform::win32 {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills a string of that size: the two bytes of "é"
  // need one wide unit. With flags 0, malformed UTF-8 becomes replacement characters instead of
  // failing.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::string system_message(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast and the
  // LocalFree below. IGNORE_INSERTS keeps placeholders such as %1 as they are, since no arguments
  // are supplied.
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n > 0 && text != nullptr ? utf8(std::wstring_view(text, n)) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string os_error_text(DWORD code) {
  std::string message = system_message(code);
  // Without a system message, code 5 would read "Windows error 5 (os error 5)".
  if (message.empty()) message = "Windows error " + std::to_string(code);
  return message + " (os error " + std::to_string(code) + ")";
}

}  // namespace vemora::platform::win32
