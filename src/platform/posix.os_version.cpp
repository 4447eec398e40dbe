/*
 * Joins the kernel's name and release with a blank, or answers "unknown".
 */
#include <sys/utsname.h>

#include "platform/os_version.h"

namespace vemora::platform {

std::string os_version_text() {
  struct utsname info {};
  if (uname(&info) != 0) return "unknown";
  return std::string(info.sysname) + " " + info.release;
}

}  // namespace vemora::platform
