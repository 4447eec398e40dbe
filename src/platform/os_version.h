// Operating-system version identification.
//
// `os_version_text` answers the version in the form the Windows 7 test reads
// ("major.minor.build" on Windows). On other systems the text is prefixed
// with the OS name ("Linux 6.1.0") so it can never look like "6.1".
#pragma once

#include <string>

namespace vemora::platform {

std::string os_version_text();

}  // namespace vemora::platform
