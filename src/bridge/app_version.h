// The process-wide application version.
//
// A write-once cell: the setup hook stores the configured version; the first
// `set_app_version` wins and later calls are ignored. Until then readers get
// "1.0.0". Safe from any thread.
#pragma once

#include <string>

namespace vemora {

std::string get_app_version();
void set_app_version(std::string version);

}  // namespace vemora
