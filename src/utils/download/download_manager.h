// The process-wide download manager: the queue, three transfer slots, the
// running transfers and the shared speed limit.
//
// A task's life: `enqueue_download` appends it to `queue` (queued in the
// snapshot) and starts a dispatcher thread; the one active dispatcher takes
// a slot (`permits`, three) and the oldest task whose key has no live
// worker, and, under the same hold of `queue_lock`, registers its
// `ActiveDownload` in `tasks` (running) and in `live` before it starts the
// worker thread, so a task is always in the queue or in the map and a
// cancel can never miss it. The worker (transfer_worker.h) removes its own
// entries by identity when it ends, frees its slot and then reports its
// `DownloadOutcome` once through `on_finish`. A key has at most one live
// worker: a newer task of the same key waits in the queue until the old
// worker has gone, so two workers never write one file.
//
// `cancel_download` drops queued tasks of the key and flags a running one
// (it stops within about a second, also in a blocked read);
// `cancel_and_wait` also waits, at most the given time, until the worker has
// ended, and when the time runs out asks the worker to delete its file on
// its way out. Every enqueue gives the task a new generation; a finished
// transfer's outcome carries it, and the completion applies it only while it
// is still the key's latest (`is_latest_generation`).
//
// The speed limit: `speed_limit` (bytes per second, 0 = unlimited) is an
// atomic that the settings and start-up overwrite with one store and then
// call `apply_speed_limit`, which takes `limit_lock` and then `tasks_lock`
// and gives every running transfer its share as its own atomic `limit`.
//
// Locks: `queue_lock`, `tasks_lock`, `dispatcher_lock`, `limit_lock`. They
// nest only as limit_lock -> tasks_lock, queue_lock -> tasks_lock and
// queue_lock -> dispatcher_lock; none is held across I/O, a sleep or a wait
// for a thread (the condition waits release `tasks_lock`). Counters and
// limits are atomics read without locks. Any thread may use the manager.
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
  // Set (under tasks_lock) by a cancel whose wait ran out: the worker
  // removes its file itself when it ends.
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

// Why a transfer failed, by code rather than by message text.
enum class FailureKind { none, network, disk_full, path_missing, verification, other };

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
  // the length the server announced.
  std::string expected_md5;
  std::uint64_t expected_size = 0;
  std::uint64_t generation = 0;  // given by enqueue_download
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
  explicit DownloadManager(std::ptrdiff_t slots = 3) : permits(slots) {}

  std::atomic<std::uint64_t> speed_limit{0};
  std::mutex limit_lock;

  std::mutex tasks_lock;
  std::map<std::string, std::shared_ptr<ActiveDownload>> tasks;
  // Workers that have not ended yet, also cancelled ones no longer in `tasks`.
  std::map<std::string, std::shared_ptr<ActiveDownload>> live;
  std::condition_variable worker_gone;  // with tasks_lock

  std::mutex queue_lock;
  std::deque<DownloadTask> queue;
  std::map<std::string, std::uint64_t> latest_generation;  // under queue_lock
  std::uint64_t next_generation = 1;                       // under queue_lock

  std::counting_semaphore<64> permits;
  std::mutex dispatcher_lock;
  bool dispatcher_running = false;
  std::condition_variable slot_freed;  // with dispatcher_lock
  // How often the dispatcher found every slot taken (under dispatcher_lock):
  // once it has, it has started every task the slots allow.
  std::uint64_t slot_waits = 0;

  TransferLimits limits;
};

DownloadManager& download_manager();

// Appends the task and starts a dispatcher thread; answers its generation.
std::uint64_t enqueue_download(DownloadManager& manager, DownloadTask task);

// Drops queued tasks of `key` and flags its running transfer as cancelled.
void cancel_download(DownloadManager& manager, const std::string& key);

// cancel_download, then waits up to `limit` until no worker of `key` lives.
// True when none lives; false when the wait ran out, after asking the
// worker to delete its file when it ends.
bool cancel_and_wait(DownloadManager& manager, const std::string& key, std::chrono::milliseconds limit);

// Several keys: all are cancelled first, then one wait covers them all.
bool cancel_all_and_wait(DownloadManager& manager, std::span<const std::string> keys, std::chrono::milliseconds limit);

// Whether `generation` is the newest task given to `key` and the key has
// not been forgotten since.
bool is_latest_generation(DownloadManager& manager, const std::string& key, std::uint64_t generation);
// A deleted download: no earlier outcome of `key` applies any more.
void forget_generation(DownloadManager& manager, const std::string& key);

// Recomputes every running transfer's `limit` from `speed_limit`.
void apply_speed_limit(DownloadManager& manager);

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

// Queued tasks in queue order (figures 0), then running transfers in map
// order. Takes each lock only while it copies.
std::vector<TaskProgress> download_progress_snapshot(DownloadManager& manager);

// True while any task is queued or running.
bool has_active_download(DownloadManager& manager);

// The key of an application id: its decimal text ("-" before a negative).
std::string download_key(std::int64_t app_id);

}  // namespace vemora
