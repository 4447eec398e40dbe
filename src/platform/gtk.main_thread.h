// Carrying work to the GTK main thread.
//
// GTK and WebKit are touched only on the main thread (the one that called
// `mark_main_thread`). `post_to_main` queues a function on the default main
// context and never waits; on the main thread itself it runs at once, so
// setters called by the setup hook (which blocks the loop) take effect
// immediately. `call_on_main` waits for the answer, except on the main
// thread where it runs in place: callers on other threads must not use it
// while the main thread is blocked.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace vemora::platform {

void mark_main_thread();
bool on_main_thread();
void post_to_main(std::function<void()> fn);
// Queued even on the main thread: runs on a later loop iteration.
void post_to_main_later(std::function<void()> fn);

template <typename Fn>
auto call_on_main(Fn fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  if (on_main_thread()) return fn();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
  auto done = task->get_future();
  post_to_main([task] { (*task)(); });
  return done.get();
}

}  // namespace vemora::platform
