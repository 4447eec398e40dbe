// Whether the system is Windows 7: its version text (major.minor.build) is
// at least three characters long and starts with "6.1".
#pragma once

#include <string_view>

namespace vemora {

bool is_windows_7_version(std::string_view version_text);
// The test applied to this system's version text, evaluated at each call.
bool is_windows_7();

}  // namespace vemora
