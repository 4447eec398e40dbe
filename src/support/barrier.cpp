#include "support/barrier.h"

#include <new>
#include <stdexcept>

#include "support/log.h"

namespace vemora {

std::string internal_error_text() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string("internal error: ") + e.what();
  } catch (...) {
    return "internal error: unknown exception";
  }
}

void log_internal_error(std::string_view tag) {
  try {
    std::string line = "[";
    line += tag;
    line += "] ";
    line += internal_error_text();
    log_line(line);
  } catch (...) {
    // Out of memory for the line itself: nothing sensible is left to say.
  }
}

}  // namespace vemora
