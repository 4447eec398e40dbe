/*
 * Tests the first three characters of the version text: "6.1.7601" passes, "10.0.19045" does not.
 */
#include "lib/windows7.h"

#include "platform/os_version.h"

namespace vemora {

bool is_windows_7_version(std::string_view version_text) {
  return version_text.size() >= 3 && version_text.substr(0, 3) == "6.1";
}

bool is_windows_7() { return is_windows_7_version(platform::os_version_text()); }

}  // namespace vemora
