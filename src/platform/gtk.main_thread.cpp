#include "platform/gtk.main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

#include "support/barrier.h"

namespace vemora::platform {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_once(gpointer data) {
  guarded("main", *static_cast<std::function<void()>*>(data));
  return G_SOURCE_REMOVE;
}

void free_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { main_thread_id = std::this_thread::get_id(); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  post_to_main_later(std::move(fn));
}

void post_to_main_later(std::function<void()> fn) {
  // Always queued: g_main_context_invoke would run the function on the
  // calling thread while no loop owns the context (during the setup hook).
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(fn)), free_function);
}

}  // namespace vemora::platform
