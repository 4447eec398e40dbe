/*
 * Writes the message and its newline in one fwrite, then flushes at once.
 */
#include "utils/database/console_line.h"

#include <cstdio>
#include <string>

namespace vemora {

void console_line(std::string_view message) {
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vemora
