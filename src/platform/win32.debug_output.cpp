/*
 * Hands the text to an attached debugger, up to its first NUL.
 */
#include <windows.h>

#include "platform/debug_output.h"

namespace vemora::platform {

void write_debug_output(const std::string& text) { OutputDebugStringA(text.c_str()); }

}  // namespace vemora::platform
