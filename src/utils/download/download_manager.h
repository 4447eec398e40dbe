// The download manager: the queue, the transfer slots, the running
// transfers and the shared speed limit. The program has one
// (`download_manager`); tests build their own.
//
// Life of a task. `enqueue` appends it to the queue (queued in the
// snapshot) and starts a dispatcher thread; the one active dispatcher takes
// a slot (three by default) and the oldest task whose key has no live
// worker, and, under the same hold of the queue's lock, registers its
// `ActiveDownload` as running and as live before it starts the worker
// thread. So a task is always either queued or running, and a cancel can
// never miss it: the state is private, and each member that moves a task
// keeps that rule. The worker runs the transfer (transfer_worker.h); when it
// ends, the manager removes the worker's own entries by identity, frees its
// slot and only then reports the `DownloadOutcome` once through
// `on_finish`. A key has at most one live worker: a newer task of the same
// key waits in the queue until the old worker has gone, so two workers
// never write one file.
//
// Cancels and generations. `cancel` drops queued tasks of the key and flags
// a running one (it stops within about a second, also in a blocked read);
// `cancel_and_wait` also waits, at most the given time, until the worker
// has ended, and when the time runs out has the worker's file deleted on
// its way out. Every enqueue gives the task a new generation; a finished
// transfer's outcome carries it, and the completion applies it only while
// it is still the key's latest (`is_latest_generation`).
//
// The speed limit (bytes per second, 0 = unlimited) is an atomic that
// `set_speed_limit` overwrites before it gives every running transfer its
// share as the transfer's own atomic `limit`; each worker's speed monitor
// shares it again once a second (`apply_speed_limit`).
//
// Locks (all private): the queue's (the queue, the generations), the
// tasks' (running and live workers, `delete_on_exit`), the dispatcher's
// (whether one runs, the slot waits) and the limit's. They nest only as
// limit -> tasks, queue -> tasks and queue -> dispatcher; none is held
// across I/O, a sleep or a wait for a thread (the condition waits release
// the tasks' lock). Counters and limits are atomics read without locks.
//
// Who calls what. Any thread may call any public member: the download
// commands enqueue, cancel, read snapshots and generations; the settings
// and start-up set the limit; the transfer worker reads `limits` and
// re-shares the limit. Only the manager's own threads run `dispatch` and
// end workers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <span>
#include <string>
#include <vector>

#include "entities/download_states.h"
#include "utils/download/wake_channel.h"

namespace vemora {

// Live figures of one transfer.
struct DownloadCounters {
  WakeChannel wake;
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> downloaded{0};
  std::atomic<std::uint64_t> speed{0};
  std::atomic<std::uint64_t> demand{0};  // speed * 120 / 100, the weight in the limit's sharing
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  std::atomic<bool> worker_ended{false};
  // Set (under the manager's tasks lock) by a cancel whose wait ran out:
  // the worker's file is removed when it ends.
  bool delete_on_exit = false;
};

// A transfer's share when it starts, replaced at once by apply_speed_limit.
inline constexpr std::uint64_t kInitialTransferLimit = 8192;

struct ActiveDownload {
  std::string url;
  std::string path;
  std::uint64_t generation = 0;
  std::shared_ptr<DownloadCounters> state = std::make_shared<DownloadCounters>();
  std::atomic<std::uint64_t> limit{kInitialTransferLimit};  // 0 = not throttled
};

// Why a transfer failed, by code rather than by message text; `gone`: the
// address answered 404 or 410.
enum class FailureKind { none, network, disk_full, path_missing, verification, gone, other };

struct DownloadOutcome {
  std::string error;
  TransferStatus status = TransferStatus::failed;  // set by every end of a transfer
  FailureKind kind = FailureKind::none;
  std::uint64_t generation = 0;
  std::string path;
  std::uint64_t length = 0;  // completed: the bytes of the finished file
};

struct DownloadTask {
  std::string key;
  std::string url;
  std::string path;
  std::function<void(DownloadOutcome)> on_finish;
  // What the finished file must match: the md5 decides when given, else
  // the size when positive and the length the server announced. The size
  // also bounds a body whose answer gives no length.
  std::string expected_md5;
  std::uint64_t expected_size = 0;
  std::uint64_t generation = 0;  // given by DownloadManager::enqueue
};

struct TaskProgress {
  std::optional<double> remaining_time;
  std::string key;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::uint64_t speed = 0;
  TaskState state = TaskState::queued;
};

// The HTTP client's limits for one transfer: the answer head and each read
// of the body. Tests shorten them.
struct TransferLimits {
  std::chrono::milliseconds head{std::chrono::seconds(30)};
  std::chrono::milliseconds read{std::chrono::seconds(30)};
};

class DownloadManager {
 public:
  explicit DownloadManager(std::ptrdiff_t slots = 3, TransferLimits limits = {});
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Appends the task and starts a dispatcher thread; answers its generation.
  std::uint64_t enqueue(DownloadTask task);

  // Drops queued tasks of `key` and flags its running transfer as cancelled.
  void cancel(const std::string& key);
  // cancel, then waits up to `limit` until no worker of `key` lives. True
  // when none lives; false when the wait ran out, after asking the worker
  // to delete its file when it ends.
  bool cancel_and_wait(const std::string& key, std::chrono::milliseconds limit);
  // Several keys: all are cancelled first, then one wait covers them all.
  bool cancel_all_and_wait(std::span<const std::string> keys, std::chrono::milliseconds limit);

  // Whether `generation` is the newest task given to `key` and the key has
  // not been forgotten since.
  bool is_latest_generation(const std::string& key, std::uint64_t generation);
  // A deleted download: no earlier outcome of `key` applies any more.
  void forget_generation(const std::string& key);

  // Stores the limit (bytes per second, 0 = unlimited) and re-shares it.
  void set_speed_limit(std::uint64_t bytes_per_second);
  std::uint64_t speed_limit() const { return speed_limit_.load(); }
  // Recomputes every running transfer's `limit` from the stored limit.
  void apply_speed_limit();

  // Queued tasks in queue order (figures 0), then running transfers in map
  // order. Takes each lock only while it copies.
  std::vector<TaskProgress> progress_snapshot();
  // True while any task is queued or running.
  bool has_active_download();
  // True while a task of `key` is queued or running.
  bool has_task(const std::string& key);
  // True while any worker has not ended, a cancelled one included: its
  // file may still grow by the bytes it had buffered.
  bool has_live_worker();
  // How many workers have ended since the manager was made.
  std::uint64_t ended_workers() const { return ended_workers_.load(); }

  const TransferLimits& limits() const { return limits_; }

 private:
  friend struct DownloadManagerTestAccess;  // tests place tasks without threads

  void dispatch();
  std::shared_ptr<DownloadTask> take_startable_task(std::shared_ptr<ActiveDownload>& active);
  void return_unstarted_task(std::shared_ptr<DownloadTask> task, const std::shared_ptr<ActiveDownload>& active);
  void wait_for_free_slot();
  bool no_live_worker(std::span<const std::string> keys) const;
  void run_worker(DownloadTask task, std::shared_ptr<ActiveDownload> active);
  bool unregister_worker(const std::string& key, const std::shared_ptr<ActiveDownload>& active);
  void free_slot();

  const TransferLimits limits_;
  std::atomic<std::uint64_t> speed_limit_{0};
  std::mutex limit_lock_;

  std::mutex tasks_lock_;
  std::map<std::string, std::shared_ptr<ActiveDownload>> tasks_;  // running, under tasks_lock_
  // Workers that have not ended yet, also cancelled ones no longer in `tasks_`.
  std::map<std::string, std::shared_ptr<ActiveDownload>> live_;
  std::condition_variable worker_gone_;  // with tasks_lock_
  std::atomic<std::uint64_t> ended_workers_{0};

  std::mutex queue_lock_;
  std::deque<DownloadTask> queue_;
  std::map<std::string, std::uint64_t> latest_generation_;  // under queue_lock_
  std::uint64_t next_generation_ = 1;                       // under queue_lock_

  std::counting_semaphore<64> permits_;
  std::mutex dispatcher_lock_;
  bool dispatcher_running_ = false;
  std::condition_variable slot_freed_;  // with dispatcher_lock_
  // How often the dispatcher found every slot taken (under dispatcher_lock_):
  // once it has, it has started every task the slots allow.
  std::uint64_t slot_waits_ = 0;
};

// The program's one manager, never destroyed (threads may still use it at exit).
DownloadManager& download_manager();

// The shares of `limit` for transfers with these demands, in order: in
// proportion to demand (each capped by what is still unassigned), then the
// rest spread evenly, one more to the first ones; then no share stays
// below half an equal share (at least 1), the difference taken from the
// shares above that floor. Products and sums are taken in 128 bits, so
// nothing wraps.
std::vector<std::uint64_t> share_speed_limit(std::uint64_t limit, std::span<const std::uint64_t> demands);

// The manager's byte rate for a stored or saved setting: value x 1024 when
// the switch is 1 and the value positive (saturating), else 0 (unlimited).
std::uint64_t speed_limit_bytes(std::int64_t speed_limit_switch, std::int64_t kib_per_second);

// The key of an application id: its decimal text ("-" before a negative).
std::string download_key(std::int64_t app_id);

}  // namespace vemora
