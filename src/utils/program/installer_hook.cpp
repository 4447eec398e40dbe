/*
 * Runs install_app with the shell's live neighbours and drops the status it returns.
 */
#include "utils/program/installer_hook.h"

#include "utils/program/install_flow.h"

namespace vemora {

void install_downloaded_app(platform::Shell& shell, std::int64_t app_id) {
  (void)install_app(live_neighbours(shell), app_id);
}

}  // namespace vemora
