/*
 * Keeps one process-wide callback in a function-local static, built on first use; handing over
 * another replaces the earlier one.
 */
#include "utils/database/speed_limit_hook.h"

namespace vemora {
namespace {

SpeedLimitHook& handed_hook() {
  static SpeedLimitHook hook;
  return hook;
}

}  // namespace

void set_speed_limit_hook(SpeedLimitHook hook) { handed_hook() = std::move(hook); }

void hand_speed_limit(std::int64_t speed_limit_switch, std::int64_t kib_per_second) {
  const SpeedLimitHook& hook = handed_hook();
  if (hook) hook(speed_limit_switch, kib_per_second);
}

}  // namespace vemora
