// How a Windows process start is put together, kept apart from the system
// calls so that every decision can be checked on any platform.
//
// - The program is named twice: as the application name (so the system
//   never guesses it from a blank-split text) and, quoted, at the head of
//   the command line, followed by the arguments quoted by the rules the
//   Microsoft C runtime reads them back with, then the text written in
//   Windows syntax (process.h) as it is: an installer reads its command
//   line by rules of its own, which no quoting of pieces can keep.
// - A bare program name (no folder, no drive) is the system folder's
//   program, with ".exe" when the name has no extension.
// - A start refused with ERROR_ELEVATION_REQUIRED (740) is tried once more
//   through the shell's "runas" verb, which asks the user for elevation.
// - A start that fails reads "CreateProcessW失败：", the system's message,
//   a blank and the error as an HRESULT in parentheses ("(0x800702E4)");
//   the code alone when the system has no message.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vemora::platform {

inline constexpr std::uint32_t error_elevation_required = 740;

// The file a bare program name stands for in the system folder; "" when the
// name has a folder or a drive, and is used as it is.
std::string bare_program_file(std::string_view program);

// One argument as the C runtime's parser gives it back unchanged.
std::string quote_windows_argument(std::string_view argument);

// The program quoted, then every argument, then `written` unchanged; "" for
// an empty vector.
std::string windows_command_line(const std::vector<std::string>& argv, std::string_view written = {});

// The arguments alone, then `written` (what the shell's verb takes beside
// the file, which it puts one blank after: without arguments of the vector,
// `written` loses its leading blanks).
std::string windows_parameters(const std::vector<std::string>& argv, std::string_view written = {});

// 0x80070000 with the low 16 bits of the error; 0 stays 0.
std::uint32_t hresult_from_win32(std::uint32_t error);

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_text(std::uint32_t hresult);

std::string create_process_error_text(std::uint32_t error, std::string_view system_message);

// A start attempt: the started process, or the system's error code.
template <typename Started>
using StartAttempt = std::variant<Started, std::uint32_t>;

// Runs `create`; when it is refused for want of elevation, `elevate`
// answers instead. Other errors stand as they are.
template <typename Started>
StartAttempt<Started> start_elevating_when_required(const std::function<StartAttempt<Started>()>& create,
                                                    const std::function<StartAttempt<Started>()>& elevate) {
  StartAttempt<Started> first = create();
  if (const auto* error = std::get_if<std::uint32_t>(&first); error && *error == error_elevation_required) {
    return elevate();
  }
  return first;
}

}  // namespace vemora::platform
