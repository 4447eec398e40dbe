/*
 * Keeps one process-wide count under a mutex and wakes the waiters when it falls to zero.
 */
#include "api/refresh_tracker.h"

#include <condition_variable>
#include <mutex>

namespace vemora {
namespace {

std::mutex mutex;
std::condition_variable idle;
int running = 0;

}  // namespace

RefreshScope::RefreshScope() {
  std::lock_guard lock(mutex);
  ++running;
}

RefreshScope::~RefreshScope() {
  // A move raises no count, so the moved-from scope must not lower it either.
  if (!active_) return;
  std::lock_guard lock(mutex);
  if (--running == 0) idle.notify_all();
}

int refreshes_running() {
  std::lock_guard lock(mutex);
  return running;
}

bool wait_for_refreshes(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex);
  return idle.wait_for(lock, limit, [] { return running == 0; });
}

}  // namespace vemora
