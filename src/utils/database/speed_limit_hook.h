// Where a saved speed limit goes.
//
// The settings sit below the download manager, so `setting_save` does not
// reach it itself: the program's start hands over the manager's side once
// with `set_speed_limit_hook`, before the first command (see
// lib/subsystem_seams.h). `hand_speed_limit` passes the saved switch and
// KiB per second on as they were stored; with nothing handed over a saved
// limit reaches no transfer. Handing over is not synchronised with saves.
#pragma once

#include <cstdint>
#include <functional>

namespace vemora {

using SpeedLimitHook = std::function<void(std::int64_t speed_limit_switch, std::int64_t kib_per_second)>;

void set_speed_limit_hook(SpeedLimitHook hook);
void hand_speed_limit(std::int64_t speed_limit_switch, std::int64_t kib_per_second);

}  // namespace vemora
