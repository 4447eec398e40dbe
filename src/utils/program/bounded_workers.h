// A few worker threads over a list of independent jobs.
//
// `run_bounded(count, job)` calls job(0) .. job(count - 1), each exactly
// once, on at most `max_workers` threads started for the call, and returns
// when every job has ended. Jobs take indices in order from a shared
// counter, so each writes only its own slot. When a thread cannot be
// started the calling thread works through the remaining jobs itself. A
// job must not throw (wrap it); the caller blocks for the whole run.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace vemora {

inline unsigned icon_worker_limit() { return std::clamp(std::thread::hardware_concurrency(), 2u, 8u); }

template <typename Job>
void run_bounded(std::size_t count, unsigned max_workers, Job&& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) job(i);
  };
  const std::size_t wanted = std::min<std::size_t>(count, std::max(1u, max_workers));
  std::vector<std::jthread> workers;
  workers.reserve(wanted);
  for (std::size_t w = 0; w < wanted; ++w) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  if (workers.empty()) work();
  // jthreads join on destruction.
}

}  // namespace vemora
