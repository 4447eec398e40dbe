/*
 * Points two lower-layer hooks at the real installer and download manager; the limit arrives as a
 * switch and a KiB figure, which speed_limit_bytes turns into one value.
 */
#include "lib/subsystem_seams.h"

#include <cstdint>
#include <mutex>

#include "utils/database/speed_limit_hook.h"
#include "utils/download/download_installer.h"
#include "utils/download/download_manager.h"
#include "utils/program/installer_hook.h"

namespace vemora {
namespace {

void set_manager_speed_limit(std::int64_t speed_limit_switch, std::int64_t kib_per_second) {
  download_manager().set_speed_limit(speed_limit_bytes(speed_limit_switch, kib_per_second));
}

}  // namespace

void bind_subsystem_seams() {
  // A concurrent second caller waits here until both hooks are set.
  static std::once_flag bound;
  std::call_once(bound, [] {
    set_download_installer(install_downloaded_app);
    set_speed_limit_hook(set_manager_speed_limit);
  });
}

}  // namespace vemora
