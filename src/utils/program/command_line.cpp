/*
 * Cuts Windows command lines into arguments and puts quotes round an unquoted program path.
 * read_arguments is the shared scanner: split_arguments runs it over the entire text, while
 * split_command_line first lets split_program take the program name, where backslashes escape
 * nothing, and scans only the rest. quote_program_path works apart from these and relies on the
 * caller's file_exists to settle which prefix is the program.
 */
#include "utils/program/command_line.h"

#include "support/ascii.h"

namespace vemora {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads arguments from `pos` on by the C runtime's rules.
void read_arguments(std::string_view text, std::size_t pos, std::vector<std::string>& out) {
  for (;;) {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    if (pos >= text.size()) return;
    std::string arg;
    bool quoted = false;
    while (pos < text.size() && (quoted || !is_blank(text[pos]))) {
      char c = text[pos];
      if (c == '\\') {
        std::size_t run = 0;
        while (pos < text.size() && text[pos] == '\\') ++run, ++pos;
        // Three backslashes and a quote give one backslash and a literal quote, which is stepped
        // over here. After an even run the quote stays unread, so the next pass treats it as a
        // quoting mark.
        if (pos < text.size() && text[pos] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg.push_back('"');
            ++pos;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
          arg.push_back('"');
          pos += 2;
          continue;
        }
        quoted = !quoted;
        ++pos;
        continue;
      }
      arg.push_back(c);
      ++pos;
    }
    // Reached even when arg is empty, so a bare "" still counts as an argument.
    out.push_back(std::move(arg));
  }
}

bool ends_exe_at(std::string_view text, std::size_t end) {
  if (end < 4) return false;
  return ascii_iequals(text.substr(end - 4, 4), ".exe");
}

}  // namespace

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> out;
  read_arguments(text, 0, out);
  return out;
}

ProgramAndRest split_program(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && is_blank(text[pos])) ++pos;
  if (pos >= text.size()) return {};
  ProgramAndRest out;
  if (text[pos] == '"') {
    std::size_t close = text.find('"', pos + 1);
    // Without a closing quote the program name takes all the remaining text and rest stays empty.
    std::size_t end = close == std::string_view::npos ? text.size() : close;
    out.program.assign(text.substr(pos + 1, end - pos - 1));
    pos = close == std::string_view::npos ? text.size() : close + 1;
  } else {
    std::size_t end = pos;
    while (end < text.size() && !is_blank(text[end])) ++end;
    out.program.assign(text.substr(pos, end - pos));
    pos = end;
  }
  out.rest.assign(text.substr(pos));
  return out;
}

std::vector<std::string> split_command_line(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size() && is_blank(text[start])) ++start;
  if (start >= text.size()) return out;
  ProgramAndRest parts = split_program(text);
  out.push_back(std::move(parts.program));
  read_arguments(parts.rest, 0, out);
  return out;
}

platform::ProcessCommand command_with_written(std::vector<std::string> argv, std::string written) {
  platform::ProcessCommand command{std::move(argv), std::move(written), {}};
  // Cuts command.written, because the parameter has already been moved from.
  command.written_cut = split_arguments(command.written);
  return command;
}

std::string quote_program_path(std::string_view command, const std::function<bool(const std::string&)>& file_exists) {
  std::size_t start = 0;
  while (start < command.size() && is_blank(command[start])) ++start;
  if (start >= command.size() || command[start] == '"') return std::string(command);
  // Ends grow from the shortest that can hold ".exe", so the first existing file wins; a missing
  // one lets a longer prefix be tried.
  for (std::size_t end = start + 4; end <= command.size(); ++end) {
    if (end < command.size() && !is_blank(command[end])) continue;
    if (!ends_exe_at(command, end)) continue;
    std::string path(command.substr(start, end - start));
    // Without a blank inside, the path already splits correctly, so the disk is not asked.
    if (path.find_first_of(" \t") == std::string::npos) return std::string(command);  // nothing to quote
    if (!file_exists(path)) continue;
    return std::string(command.substr(0, start)) + "\"" + path + "\"" + std::string(command.substr(end));
  }
  return std::string(command);
}

}  // namespace vemora
