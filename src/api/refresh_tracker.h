// How many background refreshes of the detail and component caches are
// still running.
//
// The caches start their refreshes as detached tasks and never wait for
// them; this counter is the one thing that can tell when they are all done
// (tests wait for it before they check what a refresh did). A task counts
// from just before it is spawned until its last step. Any thread.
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
