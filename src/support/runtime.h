// The shared task runtime.
//
// Command bodies, catalogue requests, database work and background refreshes
// run as tasks on `runtime()`: an Asio thread pool of at least four workers,
// created on first use and never destroyed, so a task that is still blocked
// at exit cannot hang the process. Work that blocks for long (installers,
// registry scans) goes to `blocking_pool()` instead, so it never starves the
// runtime's workers. `block_on` lets the main thread drive one task to
// completion (the setup hook does); it must not be called from a runtime
// worker.
#pragma once

#include <future>
#include <type_traits>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace vemora {

asio::thread_pool& runtime();
asio::thread_pool& blocking_pool();

// The number of runtime workers: max(4, hardware threads).
unsigned runtime_worker_count();

// Starts `fn` as a detached task on the runtime.
template <typename Fn>
void spawn(Fn&& fn) {
  asio::post(runtime(), std::forward<Fn>(fn));
}

// Starts `fn` on the blocking pool.
template <typename Fn>
void spawn_blocking(Fn&& fn) {
  asio::post(blocking_pool(), std::forward<Fn>(fn));
}

// Runs `fn` on `pool` and waits for its result.
template <typename Fn>
auto run_on(asio::thread_pool& pool, Fn&& fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  std::packaged_task<R()> task(std::forward<Fn>(fn));
  auto done = task.get_future();
  asio::post(pool, std::move(task));
  return done.get();
}

// Runs `fn` as a runtime task and waits for it on the calling thread.
template <typename Fn>
auto block_on(Fn&& fn) {
  return run_on(runtime(), std::forward<Fn>(fn));
}

}  // namespace vemora
