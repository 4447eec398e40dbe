#include "utils/download/download_manager.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <thread>

#include "support/barrier.h"
#include "utils/download/partial_file.h"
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

void flag_cancelled(ActiveDownload& active) {
  active.state->cancelled.store(true);
  // One message for the worker's throttle wait, one for the monitor's.
  active.state->wake.send();
  active.state->wake.send();
}

}  // namespace

DownloadManager::DownloadManager(std::ptrdiff_t slots, TransferLimits limits) : limits_(limits), permits_(slots) {}

DownloadManager& download_manager() {
  static auto* manager = new DownloadManager();
  return *manager;
}

std::string download_key(std::int64_t app_id) { return std::to_string(app_id); }

// Takes the oldest task whose key has no live worker and registers it as
// running, all under the caller's hold of queue_lock_, so the task is never
// in neither place.
std::shared_ptr<DownloadTask> DownloadManager::take_startable_task(std::shared_ptr<ActiveDownload>& active) {
  std::lock_guard guard(tasks_lock_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (live_.count(it->key)) continue;
    auto task = std::make_shared<DownloadTask>(std::move(*it));
    queue_.erase(it);
    active = std::make_shared<ActiveDownload>();
    active->url = task->url;
    active->path = task->path;
    active->generation = task->generation;
    tasks_[task->key] = active;
    live_[task->key] = active;
    return task;
  }
  return nullptr;
}

// A worker that could not be started: the task goes back to the front.
void DownloadManager::return_unstarted_task(std::shared_ptr<DownloadTask> task,
                                            const std::shared_ptr<ActiveDownload>& active) {
  std::lock_guard queue_guard(queue_lock_);
  {
    std::lock_guard guard(tasks_lock_);
    if (tasks_[task->key] == active) tasks_.erase(task->key);
    if (live_[task->key] == active) live_.erase(task->key);
  }
  queue_.push_front(std::move(*task));
}

void DownloadManager::wait_for_free_slot() {
  std::unique_lock guard(dispatcher_lock_);
  ++slot_waits_;
  slot_freed_.wait_for(guard, kSlotPoll);
}

void DownloadManager::dispatch() {
  {
    std::lock_guard guard(dispatcher_lock_);
    if (dispatcher_running_) return;
    dispatcher_running_ = true;
  }
  for (;;) {
    if (!permits_.try_acquire()) {
      wait_for_free_slot();
      continue;
    }
    std::unique_lock queue_guard(queue_lock_);
    if (queue_.empty()) {
      permits_.release();
      std::lock_guard guard(dispatcher_lock_);
      dispatcher_running_ = false;
      return;
    }
    std::shared_ptr<ActiveDownload> active;
    std::shared_ptr<DownloadTask> task = take_startable_task(active);
    queue_guard.unlock();
    if (!task) {
      permits_.release();
      std::this_thread::sleep_for(kEndingWorkerPoll);
      continue;
    }
    try {
      std::thread([this, task, active] {
        guarded("download", [&] { run_worker(std::move(*task), active); });
      }).detach();
    } catch (const std::system_error&) {
      return_unstarted_task(task, active);
      permits_.release();
      std::this_thread::sleep_for(kSlotPoll);
    }
  }
}

// The transfer, then its end: the entries go, a timed-out cancel's file
// goes, the slot is freed, and only then is the outcome reported.
void DownloadManager::run_worker(DownloadTask task, std::shared_ptr<ActiveDownload> active) {
  apply_speed_limit();
  DownloadOutcome outcome = run_transfer(*this, task, active);
  DownloadCounters& counters = *active->state;
  counters.worker_ended.store(true);
  counters.wake.send();  // the monitor ends now rather than after its second
  if (unregister_worker(task.key, active)) {
    remove_partial_file(task.path);
    outcome.status = TransferStatus::cancelled;
  }
  ended_workers_.fetch_add(1);
  if (counters.cancelled.load()) {
    outcome.status = TransferStatus::cancelled;
    outcome.error.clear();
    outcome.kind = FailureKind::none;
  }
  free_slot();
  if (task.on_finish) task.on_finish(std::move(outcome));
}

// Removes this worker's entries, never a newer worker's, and answers
// whether a cancel that stopped waiting asked it to delete its file.
bool DownloadManager::unregister_worker(const std::string& key, const std::shared_ptr<ActiveDownload>& active) {
  bool delete_file = false;
  {
    std::lock_guard guard(tasks_lock_);
    if (auto it = tasks_.find(key); it != tasks_.end() && it->second == active) tasks_.erase(it);
    if (auto it = live_.find(key); it != live_.end() && it->second == active) live_.erase(it);
    delete_file = active->state->delete_on_exit;
  }
  worker_gone_.notify_all();
  return delete_file;
}

void DownloadManager::free_slot() {
  permits_.release();
  { std::lock_guard guard(dispatcher_lock_); }
  slot_freed_.notify_all();
}

bool DownloadManager::no_live_worker(std::span<const std::string> keys) const {
  for (const std::string& key : keys) {
    if (live_.count(key)) return false;
  }
  return true;
}

std::uint64_t DownloadManager::enqueue(DownloadTask task) {
  std::uint64_t generation = 0;
  {
    std::lock_guard guard(queue_lock_);
    generation = next_generation_++;
    task.generation = generation;
    latest_generation_[task.key] = generation;
    queue_.push_back(std::move(task));
  }
  // A thread that cannot be made leaves the task queued; the next enqueue
  // (or the dispatcher still running) starts it.
  try {
    std::thread([this] { guarded("download", [&] { dispatch(); }); }).detach();
  } catch (const std::system_error&) {
  }
  return generation;
}

void DownloadManager::cancel(const std::string& key) {
  {
    std::lock_guard guard(queue_lock_);
    std::erase_if(queue_, [&](const DownloadTask& task) { return task.key == key; });
  }
  std::lock_guard guard(tasks_lock_);
  if (auto it = tasks_.find(key); it != tasks_.end()) {
    flag_cancelled(*it->second);
    tasks_.erase(it);
  }
  if (auto it = live_.find(key); it != live_.end() && !it->second->state->cancelled.load()) {
    flag_cancelled(*it->second);
  }
}

bool DownloadManager::cancel_all_and_wait(std::span<const std::string> keys, std::chrono::milliseconds limit) {
  for (const std::string& key : keys) cancel(key);
  std::unique_lock guard(tasks_lock_);
  if (worker_gone_.wait_for(guard, limit, [&] { return no_live_worker(keys); })) return true;
  for (const std::string& key : keys) {
    if (auto it = live_.find(key); it != live_.end()) it->second->state->delete_on_exit = true;
  }
  return false;
}

bool DownloadManager::cancel_and_wait(const std::string& key, std::chrono::milliseconds limit) {
  const std::string keys[] = {key};
  return cancel_all_and_wait(keys, limit);
}

bool DownloadManager::is_latest_generation(const std::string& key, std::uint64_t generation) {
  std::lock_guard guard(queue_lock_);
  auto it = latest_generation_.find(key);
  return it != latest_generation_.end() && it->second == generation;
}

void DownloadManager::forget_generation(const std::string& key) {
  std::lock_guard guard(queue_lock_);
  latest_generation_.erase(key);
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

void DownloadManager::set_speed_limit(std::uint64_t bytes_per_second) {
  speed_limit_.store(bytes_per_second);
  apply_speed_limit();
}

void DownloadManager::apply_speed_limit() {
  std::lock_guard limit_guard(limit_lock_);
  std::lock_guard tasks_guard(tasks_lock_);
  const std::uint64_t limit = speed_limit_.load();
  if (tasks_.empty()) return;
  std::vector<std::uint64_t> demands;
  demands.reserve(tasks_.size());
  for (const auto& [key, active] : tasks_) demands.push_back(active->state->demand.load());
  const std::vector<std::uint64_t> shares = share_speed_limit(limit, demands);
  std::size_t i = 0;
  for (auto& [key, active] : tasks_) active->limit.store(shares[i++]);
}

std::uint64_t speed_limit_bytes(std::int64_t speed_limit_switch, std::int64_t kib_per_second) {
  if (speed_limit_switch != 1 || kib_per_second <= 0) return 0;
  const auto kib = static_cast<std::uint64_t>(kib_per_second);
  if (kib > kMax / 1024) return kMax;
  return kib * 1024;
}

std::vector<TaskProgress> DownloadManager::progress_snapshot() {
  std::vector<TaskProgress> out;
  {
    std::lock_guard guard(queue_lock_);
    for (const DownloadTask& task : queue_) {
      TaskProgress item;
      item.key = task.key;
      out.push_back(std::move(item));
    }
  }
  std::lock_guard guard(tasks_lock_);
  for (const auto& [key, active] : tasks_) {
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

bool DownloadManager::has_active_download() { return !progress_snapshot().empty(); }

bool DownloadManager::has_task(const std::string& key) {
  for (const TaskProgress& item : progress_snapshot()) {
    if (item.key == key) return true;
  }
  return false;
}

bool DownloadManager::has_live_worker() {
  std::lock_guard guard(tasks_lock_);
  return !live_.empty();
}

}  // namespace vemora
