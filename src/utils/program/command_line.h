// Windows command lines, read the way Windows programs read them.
//
// Installer arguments from the catalogue and uninstall commands from the
// registry are single texts. They are never handed to a shell. On Windows
// the text after the program reaches it as written (process.h); where
// programs start from an argument vector, it is cut by the rules of the
// Microsoft C runtime
// (blanks and tabs separate; 2n backslashes before a quote give n and
// toggle quoting, 2n+1 give n and a literal quote; "" inside quotes is a
// literal quote; other backslashes are literal). The program name at the
// start of a whole command line follows its own rule: up to the closing
// quote when it starts with one, else up to the first blank or tab.
//
// An unquoted command line whose program path holds blanks is ambiguous
// ("C:\Program Files\App\uninst.exe /S"); `quote_program_path` quotes the
// shortest prefix that ends in ".exe" and names an existing file, as the
// system itself would pick it. Plain functions, any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace vemora {

// A whole command line's program name and the text after it, as written.
struct ProgramAndRest {
  std::string program;
  std::string rest;
};

// Arguments only (no program name), e.g. an installer's parameters.
std::vector<std::string> split_arguments(std::string_view text);

// A whole command line: the program name, then its arguments.
std::vector<std::string> split_command_line(std::string_view text);

// Nothing but blanks is no program: both parts are then empty.
ProgramAndRest split_program(std::string_view text);

// The store's own arguments, then `written` as it came.
platform::ProcessCommand command_with_written(std::vector<std::string> argv, std::string written);

// The command line with its program path quoted when it was unquoted and
// an ".exe" prefix ending before a blank (or at the end) exists; otherwise
// unchanged. `file_exists` is asked about Windows-shaped paths.
std::string quote_program_path(std::string_view command, const std::function<bool(const std::string&)>& file_exists);

}  // namespace vemora
