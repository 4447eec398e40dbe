// How many background tasks of the catalogue caches are still running: the
// refreshes of the detail and component caches and the image cache's
// writes.
//
// The caches start these as detached tasks and never wait for them; this
// counter is the one thing that can tell when they are all done (tests wait
// for it before they check what a task did or remove its files). A task
// counts from just before it is spawned until its last step. Any thread.
#pragma once

#include <chrono>

namespace vemora {

class RefreshScope {
 public:
  RefreshScope();
  ~RefreshScope();
  RefreshScope(RefreshScope&& other) noexcept : active_(other.active_) { other.active_ = false; }
  RefreshScope(const RefreshScope&) = delete;
  RefreshScope& operator=(const RefreshScope&) = delete;
  RefreshScope& operator=(RefreshScope&&) = delete;

 private:
  bool active_ = true;
};

int refreshes_running();
// Waits until no refresh runs, or `limit` passes; answers whether none runs.
bool wait_for_refreshes(std::chrono::milliseconds limit);

}  // namespace vemora
