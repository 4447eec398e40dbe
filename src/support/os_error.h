// Error texts of operating-system failures.
//
// Every failure of a file or system call that reaches a caller as text is
// the system's message for the error followed by " (os error N)", N being
// the system's error number in decimal. Stateless; any thread may call.
#pragma once

#include <string>
#include <system_error>

namespace vemora {

// The text for an error code a system or standard library call reported.
inline std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// The text for the system error number `code` (errno on POSIX, the
// GetLastError code on Windows).
inline std::string os_error_text(int code) { return os_error_text(std::error_code(code, std::system_category())); }

}  // namespace vemora
