#include "utils/program/installer_hook.h"

#include <cstdio>
#include <string>

namespace vemora {

void install_downloaded_app(platform::Shell&, std::int64_t app_id) {
  std::printf("%s\n", ("[install] no installer ran: installer runs are not built (app_id=" +
                       std::to_string(app_id) + ")").c_str());
  std::fflush(stdout);
}

}  // namespace vemora
