#include "support/runtime.h"

#include <algorithm>
#include <thread>

namespace vemora {

unsigned runtime_worker_count() { return std::max(4u, std::thread::hardware_concurrency()); }

// The pools are leaked on purpose: destroying a pool joins its threads, and
// a task blocked at exit must not keep the process alive.
asio::thread_pool& runtime() {
  static auto* pool = new asio::thread_pool(runtime_worker_count());
  return *pool;
}

asio::thread_pool& network_pool() {
  static auto* pool = new asio::thread_pool(kNetworkWorkers);
  return *pool;
}

asio::thread_pool& image_pool() {
  static auto* pool = new asio::thread_pool(kImageWorkers);
  return *pool;
}

asio::thread_pool& wait_pool() {
  static auto* pool = new asio::thread_pool(kWaitWorkers);
  return *pool;
}

namespace {
thread_local std::vector<std::function<void()>>* open_scope = nullptr;
}  // namespace

AfterReply::AfterReply() {
  if (open_scope != nullptr) return;
  open_scope = &tasks_;
  owner_ = true;
}

AfterReply::~AfterReply() {
  if (!owner_) return;
  open_scope = nullptr;
  for (auto& task : tasks_) guarded("task", [&] { spawn_network(std::move(task)); });
}

void post_network_after_reply(std::function<void()> task) {
  if (open_scope != nullptr) {
    open_scope->push_back(std::move(task));
  } else {
    spawn_network(std::move(task));
  }
}

}  // namespace vemora
