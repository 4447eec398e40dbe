// The task pools, and which work goes where.
//
// Four pools, each an Asio thread pool created on first use and never
// destroyed (a task still blocked at exit must not hang the process):
//
// - `runtime()`, max(4, hardware threads) workers: command bodies that do
//   not wait on anything outside the process (window commands, settings,
//   database work, cached answers), start-up steps and short background
//   work. Nothing that waits on the network, the user or another process
//   may run here, so `is_start`, `html_status` and `setting_show` always
//   find a free worker.
// - `network_pool()`, 64 workers: everything that waits on the catalogue —
//   the catalogue commands and their background refreshes, the application
//   record behind a download start and the version check. A body that
//   fetches runs entirely here; it never waits for this pool from a runtime
//   worker. Every request here has an overall time bound, so a stalled host
//   frees its worker.
// - `image_pool()`, 16 workers: the image scheme's fetches. A page asks for
//   dozens of pictures at once from hosts that may hang for their whole time
//   bound; on a pool of their own they wait behind each other and never
//   behind, or in front of, a catalogue command.
// - `wait_pool()`, 8 workers: work that waits on the system — registry
//   scans, opening programs, download completions. Kept apart so stalled
//   hosts never hold it back.
//
// Download transfers do not use these pools: they keep threads of their own,
// and so does work that waits on the user (`spawn_thread`), which its
// caller bounds: the folder dialog (one at a time) and installer and
// uninstaller runs (the runs the user started are their only bound).
//
// Background work that must not hold up an answer (a cache's refresh)
// goes through `spawn_network_after_reply`: inside an `AfterReply` scope,
// which the dispatcher opens around each command body and its reply, the
// task is posted when the scope closes, once the reply is on its way;
// outside any scope it is posted at once.
//
// Every task posted through `spawn*` runs behind the exception barrier; an
// exception is logged as "[task] internal error: WHAT". `run_on` hands the
// exception to its caller instead. `block_on` lets the main thread drive
// one runtime task to completion (the setup hook does); it must not be
// called from a worker of the pool it waits for.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include "support/barrier.h"

namespace vemora {

asio::thread_pool& runtime();
asio::thread_pool& network_pool();
asio::thread_pool& image_pool();
asio::thread_pool& wait_pool();

// The number of runtime workers: max(4, hardware threads).
unsigned runtime_worker_count();
inline constexpr unsigned kNetworkWorkers = 64;
inline constexpr unsigned kImageWorkers = 16;
inline constexpr unsigned kWaitWorkers = 8;

// Starts `fn` as a detached task on `pool`, behind the barrier.
template <typename Fn>
void spawn_on(asio::thread_pool& pool, Fn&& fn) {
  asio::post(pool, [fn = std::forward<Fn>(fn)]() mutable { guarded("task", fn); });
}

template <typename Fn>
void spawn(Fn&& fn) {
  spawn_on(runtime(), std::forward<Fn>(fn));
}

template <typename Fn>
void spawn_network(Fn&& fn) {
  spawn_on(network_pool(), std::forward<Fn>(fn));
}

template <typename Fn>
void spawn_wait(Fn&& fn) {
  spawn_on(wait_pool(), std::forward<Fn>(fn));
}

// Starts `fn` on a detached thread of its own, behind the barrier. A thread
// that cannot be started throws std::system_error and drops `fn`.
template <typename Fn>
void spawn_thread(Fn&& fn) {
  std::thread([fn = std::forward<Fn>(fn)]() mutable { guarded("task", fn); }).detach();
}

// Collects the after-reply tasks of this thread while it lives and posts
// them to the network pool, in order, when it ends. A scope opened inside
// another adds its tasks to the outer one.
class AfterReply {
 public:
  AfterReply();
  ~AfterReply();
  AfterReply(const AfterReply&) = delete;
  AfterReply& operator=(const AfterReply&) = delete;

 private:
  std::vector<std::function<void()>> tasks_;
  bool owner_ = false;
};

// Queues `task` in this thread's open scope, or posts it when none is open.
void post_network_after_reply(std::function<void()> task);

template <typename Fn>
void spawn_network_after_reply(Fn&& fn) {
  // Shared so a move-only task fits std::function.
  auto held = std::make_shared<std::decay_t<Fn>>(std::forward<Fn>(fn));
  post_network_after_reply([held] { (*held)(); });
}

// Runs `fn` on `pool` and waits for its result (or its exception).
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
