// The debugger-output channel of the diagnostic log.
//
// On Windows it is OutputDebugStringA. Linux has no such channel: the line
// goes to standard error when VEMORA_DEBUG_OUTPUT is set, nowhere otherwise.
// Callable from any thread.
#pragma once

#include <string>

namespace vemora::platform {

// Takes the finished text (possibly empty) and writes it as one C string.
void write_debug_output(const std::string& text);

}  // namespace vemora::platform
