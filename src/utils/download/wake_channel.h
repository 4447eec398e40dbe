// An unbounded channel of empty messages with a timed receive.
//
// A transfer's worker waits on it while the throttle holds it and its speed
// monitor between two measurements; a cancel sends two messages so that
// both wake at once. Any thread may send or receive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vemora {

class WakeChannel {
 public:
  void send() {
    {
      std::lock_guard guard(mutex_);
      ++pending_;
    }
    ready_.notify_one();
  }

  // True when a message arrived within `limit` (it is consumed).
  bool receive_for(std::chrono::steady_clock::duration limit) {
    std::unique_lock guard(mutex_);
    if (!ready_.wait_for(guard, limit, [this] { return pending_ > 0; })) return false;
    --pending_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::uint64_t pending_ = 0;
};

}  // namespace vemora
