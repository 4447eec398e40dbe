#include "utils/download/download_manager.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include "support/barrier.h"
#include "utils/download/transfer_worker.h"

namespace vemora {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::optional<double> remaining_seconds(std::uint64_t total, std::uint64_t downloaded, std::uint64_t speed) {
  if (speed == 0) return std::nullopt;
  // Wraps on purpose when the size was not announced: a very large time.
  return static_cast<double>(total - downloaded) / static_cast<double>(speed);
}

// While the slots are busy the dispatcher looks again when a slot frees,
// and at the latest after this long.
constexpr auto kSlotPoll = std::chrono::seconds(1);
// How soon it looks again when every queued key still has a worker ending.
constexpr auto kEndingWorkerPoll = std::chrono::milliseconds(50);

// Takes the oldest task whose key has no live worker and registers it as
// running, all under the caller's hold of queue_lock, so the task is never
// in neither place.
std::shared_ptr<DownloadTask> take_startable_task(DownloadManager& manager, std::shared_ptr<ActiveDownload>& active) {
  std::lock_guard guard(manager.tasks_lock);
  for (auto it = manager.queue.begin(); it != manager.queue.end(); ++it) {
    if (manager.live.count(it->key)) continue;
    auto task = std::make_shared<DownloadTask>(std::move(*it));
    manager.queue.erase(it);
    active = std::make_shared<ActiveDownload>();
    active->url = task->url;
    active->path = task->path;
    active->generation = task->generation;
    manager.tasks[task->key] = active;
    manager.live[task->key] = active;
    return task;
  }
  return nullptr;
}

// A worker that could not be started: the task goes back to the front.
void return_unstarted_task(DownloadManager& manager, std::shared_ptr<DownloadTask> task,
                           const std::shared_ptr<ActiveDownload>& active) {
  std::lock_guard queue_guard(manager.queue_lock);
  {
    std::lock_guard guard(manager.tasks_lock);
    if (manager.tasks[task->key] == active) manager.tasks.erase(task->key);
    if (manager.live[task->key] == active) manager.live.erase(task->key);
  }
  manager.queue.push_front(std::move(*task));
}

void wait_for_free_slot(DownloadManager& manager) {
  std::unique_lock guard(manager.dispatcher_lock);
  ++manager.slot_waits;
  manager.slot_freed.wait_for(guard, kSlotPoll);
}

void download_dispatcher(DownloadManager& manager) {
  {
    std::lock_guard guard(manager.dispatcher_lock);
    if (manager.dispatcher_running) return;
    manager.dispatcher_running = true;
  }
  for (;;) {
    if (!manager.permits.try_acquire()) {
      wait_for_free_slot(manager);
      continue;
    }
    std::unique_lock queue_guard(manager.queue_lock);
    if (manager.queue.empty()) {
      manager.permits.release();
      std::lock_guard guard(manager.dispatcher_lock);
      manager.dispatcher_running = false;
      return;
    }
    std::shared_ptr<ActiveDownload> active;
    std::shared_ptr<DownloadTask> task = take_startable_task(manager, active);
    queue_guard.unlock();
    if (!task) {
      manager.permits.release();
      std::this_thread::sleep_for(kEndingWorkerPoll);
      continue;
    }
    try {
      std::thread([&manager, task, active] {
        guarded("download", [&] { run_download_worker(manager, std::move(*task), active); });
      }).detach();
    } catch (const std::system_error&) {
      return_unstarted_task(manager, task, active);
      manager.permits.release();
      std::this_thread::sleep_for(kSlotPoll);
    }
  }
}

bool no_live_worker(const DownloadManager& manager, std::span<const std::string> keys) {
  for (const std::string& key : keys) {
    if (manager.live.count(key)) return false;
  }
  return true;
}

void flag_cancelled(ActiveDownload& active) {
  active.state->cancelled.store(true);
  // One message for the worker's throttle wait, one for the monitor's.
  active.state->wake.send();
  active.state->wake.send();
}

}  // namespace

DownloadManager& download_manager() {
  static auto* manager = new DownloadManager();  // never destroyed: threads may still use it at exit
  return *manager;
}

std::string download_key(std::int64_t app_id) { return std::to_string(app_id); }

std::uint64_t enqueue_download(DownloadManager& manager, DownloadTask task) {
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(manager.queue_lock);
    generation = manager.next_generation++;
    task.generation = generation;
    manager.latest_generation[task.key] = generation;
    manager.queue.push_back(std::move(task));
  }
  // A thread that cannot be made leaves the task queued; the next enqueue
  // (or the dispatcher still running) starts it.
  try {
    std::thread([&manager] { guarded("download", [&] { download_dispatcher(manager); }); }).detach();
  } catch (const std::system_error&) {
  }
  return generation;
}

void cancel_download(DownloadManager& manager, const std::string& key) {
  {
    std::lock_guard guard(manager.queue_lock);
    std::erase_if(manager.queue, [&](const DownloadTask& task) { return task.key == key; });
  }
  std::lock_guard guard(manager.tasks_lock);
  if (auto it = manager.tasks.find(key); it != manager.tasks.end()) {
    flag_cancelled(*it->second);
    manager.tasks.erase(it);
  }
  if (auto it = manager.live.find(key); it != manager.live.end() && !it->second->state->cancelled.load()) {
    flag_cancelled(*it->second);
  }
}

bool cancel_all_and_wait(DownloadManager& manager, std::span<const std::string> keys, std::chrono::milliseconds limit) {
  for (const std::string& key : keys) cancel_download(manager, key);
  std::unique_lock guard(manager.tasks_lock);
  if (manager.worker_gone.wait_for(guard, limit, [&] { return no_live_worker(manager, keys); })) return true;
  for (const std::string& key : keys) {
    if (auto it = manager.live.find(key); it != manager.live.end()) it->second->state->delete_on_exit = true;
  }
  return false;
}

bool cancel_and_wait(DownloadManager& manager, const std::string& key, std::chrono::milliseconds limit) {
  const std::string keys[] = {key};
  return cancel_all_and_wait(manager, keys, limit);
}

bool is_latest_generation(DownloadManager& manager, const std::string& key, std::uint64_t generation) {
  std::lock_guard guard(manager.queue_lock);
  auto it = manager.latest_generation.find(key);
  return it != manager.latest_generation.end() && it->second == generation;
}

void forget_generation(DownloadManager& manager, const std::string& key) {
  std::lock_guard guard(manager.queue_lock);
  manager.latest_generation.erase(key);
}

namespace {

// No transfer may fall below half an equal share (and never to 0, which
// would mean unthrottled): a transfer that starts beside saturated ones has
// no measured demand yet and would otherwise get nothing, or everything.
// The floor is taken from the shares above it in proportion to what they
// hold above it, so the total stays the limit.
void raise_to_floor(std::uint64_t limit, std::vector<std::uint64_t>& shares) {
  const std::uint64_t n = shares.size();
  const std::uint64_t floor = std::max<std::uint64_t>(1, limit / (2 * n));
  Wide deficit = 0;
  Wide excess = 0;
  for (std::uint64_t s : shares) {
    if (s < floor) deficit += floor - s;
    if (s > floor) excess += s - floor;
  }
  if (deficit == 0) return;
  const bool can_cut = excess >= deficit;  // false only for a limit below n bytes
  Wide cut_left = can_cut ? deficit : 0;
  std::vector<std::uint64_t> before = shares;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (shares[i] < floor) {
      shares[i] = floor;
    } else if (can_cut && shares[i] > floor) {
      const Wide cut = static_cast<Wide>(before[i] - floor) * deficit / excess;
      shares[i] -= static_cast<std::uint64_t>(cut);
      cut_left -= cut;
    }
  }
  for (std::size_t i = 0; i < shares.size() && cut_left > 0; ++i) {
    if (shares[i] > floor) {
      --shares[i];
      --cut_left;
    }
  }
}

}  // namespace

std::vector<std::uint64_t> share_speed_limit(std::uint64_t limit, std::span<const std::uint64_t> demands) {
  std::vector<std::uint64_t> shares(demands.size(), 0);
  if (demands.empty()) return shares;
  Wide total_demand = 0;
  for (std::uint64_t d : demands) total_demand += d;
  std::uint64_t remaining = limit;
  if (total_demand > 0) {
    for (std::size_t i = 0; i < demands.size(); ++i) {
      const Wide proportional = static_cast<Wide>(demands[i]) * limit / total_demand;
      shares[i] = proportional < remaining ? static_cast<std::uint64_t>(proportional) : remaining;
      remaining -= shares[i];
    }
  }
  if (remaining > 0) {
    const std::uint64_t n = demands.size();
    const std::uint64_t each = remaining / n;
    const std::uint64_t extra = remaining % n;
    for (std::size_t i = 0; i < demands.size(); ++i) {
      shares[i] += each + (i < extra ? 1 : 0);  // cannot pass `limit`, so no wrap
    }
  }
  if (limit > 0) raise_to_floor(limit, shares);
  return shares;
}

void apply_speed_limit(DownloadManager& manager) {
  std::lock_guard limit_guard(manager.limit_lock);
  std::lock_guard tasks_guard(manager.tasks_lock);
  const std::uint64_t limit = manager.speed_limit.load();
  if (manager.tasks.empty()) return;
  std::vector<std::uint64_t> demands;
  demands.reserve(manager.tasks.size());
  for (const auto& [key, active] : manager.tasks) demands.push_back(active->state->demand.load());
  const std::vector<std::uint64_t> shares = share_speed_limit(limit, demands);
  std::size_t i = 0;
  for (auto& [key, active] : manager.tasks) active->limit.store(shares[i++]);
}

std::uint64_t speed_limit_bytes(std::int64_t speed_limit_switch, std::int64_t kib_per_second) {
  if (speed_limit_switch != 1 || kib_per_second <= 0) return 0;
  const auto kib = static_cast<std::uint64_t>(kib_per_second);
  if (kib > kMax / 1024) return kMax;
  return kib * 1024;
}

std::vector<TaskProgress> download_progress_snapshot(DownloadManager& manager) {
  std::vector<TaskProgress> out;
  {
    std::lock_guard guard(manager.queue_lock);
    for (const DownloadTask& task : manager.queue) {
      TaskProgress item;
      item.key = task.key;
      out.push_back(std::move(item));
    }
  }
  std::lock_guard guard(manager.tasks_lock);
  for (const auto& [key, active] : manager.tasks) {
    TaskProgress item;
    item.key = key;
    item.state = TaskState::running;
    item.downloaded = active->state->downloaded.load();
    item.total = active->state->total.load();
    item.speed = active->state->speed.load();
    item.remaining_time = remaining_seconds(item.total, item.downloaded, item.speed);
    out.push_back(std::move(item));
  }
  return out;
}

bool has_active_download(DownloadManager& manager) { return !download_progress_snapshot(manager).empty(); }

}  // namespace vemora
