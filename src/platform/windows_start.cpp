/*
 * Builds the texts of a Windows process start: program file names, quoted command lines and error
 * messages. It makes no system calls; the caller supplies the error code and the system's message.
 */
#include "platform/windows_start.h"

#include <algorithm>
#include <cstdio>

namespace vemora::platform {

std::string bare_program_file(std::string_view program) {
  if (program.find_first_of("\\/:") != std::string_view::npos) return {};
  std::string name(program);
  if (name.find('.') == std::string::npos) name += ".exe";
  return name;
}

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    // Backslashes are held back until the next character is known. Before an ordinary character
    // they are written as they were; one before a quote becomes three, then the quote.
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Before the closing quote, too.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string windows_parameters(const std::vector<std::string>& argv, std::string_view written) {
  std::string out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (i > 1) out.push_back(' ');
    out += quote_windows_argument(argv[i]);
  }
  // If `written` is all blanks, the search gives npos, which min turns into the full length, so
  // everything is removed. "  /S" becomes "/S".
  if (out.empty()) written.remove_prefix(std::min(written.find_first_not_of(" \t"), written.size()));
  out += written;
  return out;
}

std::string windows_command_line(const std::vector<std::string>& argv, std::string_view written) {
  if (argv.empty()) return {};
  // A program path holds no quote; its own rule ends it at the next quote.
  std::string out = "\"" + argv.front() + "\"";
  for (std::size_t i = 1; i < argv.size(); ++i) out += " " + quote_windows_argument(argv[i]);
  // No separator is added, so `written` must bring its own leading blank.
  out += written;
  return out;
}

std::uint32_t hresult_from_win32(std::uint32_t error) {
  if (error == 0) return 0;
  return 0x80070000u | (error & 0xFFFFu);
}

std::string hresult_text(std::uint32_t hresult) {
  // Room for "0x", eight digits and the NUL.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", hresult);
  return text;
}

std::string create_process_error_text(std::uint32_t error, std::string_view system_message) {
  const std::string code = hresult_text(hresult_from_win32(error));
  if (system_message.empty()) return "CreateProcessW失败：" + code;
  return "CreateProcessW失败：" + std::string(system_message) + " (" + code + ")";
}

}  // namespace vemora::platform
