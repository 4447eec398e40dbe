#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/debug_output.h"

namespace vemora::platform {

// Linux has no debugger channel; an opt-in stderr copy stands in for it.
void write_debug_output(const std::string& text) {
  static const bool enabled = std::getenv("VEMORA_DEBUG_OUTPUT") != nullptr;
  if (!enabled) return;
  const char* c = text.c_str();
  std::fwrite(c, 1, std::strlen(c), stderr);
}

}  // namespace vemora::platform
