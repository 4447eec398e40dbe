// The process-wide download manager: its running transfers and the shared
// speed limit.
//
// `download_manager()` is created on first use (thread-safe) and lives until
// the process ends. `speed_limit` (bytes per second, 0 = unlimited) is an
// atomic that the settings and the start-up step overwrite with one store
// and then call `apply_speed_limit`, which takes `limit_lock` and then
// `tasks_lock` and gives every running transfer its share of the limit as
// its own atomic `limit`. `queue` (behind `queue_lock`) holds the tasks
// waiting for a slot; `tasks` (behind `tasks_lock`) maps a key (the
// application id in decimal) to its running transfer. Locks nest only as
// limit_lock -> tasks_lock; none is held across I/O or a wait. Counters and
// limits are atomics read without locks. Any thread may use the manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vemora {

// Live figures of one transfer.
struct DownloadCounters {
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> downloaded{0};
  std::atomic<std::uint64_t> speed{0};
  std::atomic<std::uint64_t> demand{0};  // speed * 120 / 100, the weight in the limit's sharing
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
};

// A transfer's share when it starts, replaced at once by apply_speed_limit.
inline constexpr std::uint64_t kInitialTransferLimit = 8192;

struct ActiveDownload {
  std::string url;
  std::string path;
  std::shared_ptr<DownloadCounters> state = std::make_shared<DownloadCounters>();
  std::atomic<std::uint64_t> limit{kInitialTransferLimit};  // 0 = not throttled
};

struct DownloadOutcome {
  std::string error;
  std::uint8_t status = 0;  // 3 completed, 4 cancelled, 5 failed
};

struct DownloadTask {
  std::string key;
  std::string url;
  std::string path;
  std::function<void(DownloadOutcome)> on_finish;
};

struct TaskProgress {
  std::optional<double> remaining_time;
  std::string key;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  std::uint64_t speed = 0;
  std::uint8_t state = 0;  // 0 queued, 1 running
};

class DownloadManager {
 public:
  std::atomic<std::uint64_t> speed_limit{0};
  std::mutex limit_lock;

  std::mutex tasks_lock;
  std::map<std::string, std::shared_ptr<ActiveDownload>> tasks;

  std::mutex queue_lock;
  std::deque<DownloadTask> queue;
};

DownloadManager& download_manager();

// Recomputes every running transfer's `limit` from `speed_limit`.
void apply_speed_limit(DownloadManager& manager);

// The shares of `limit` for transfers with these demands, in order: in
// proportion to demand (each capped by what is still unassigned), then the
// rest spread evenly, one more to the first ones. Products and sums are
// taken in 128 bits, so nothing wraps.
std::vector<std::uint64_t> share_speed_limit(std::uint64_t limit, std::span<const std::uint64_t> demands);

// The manager's byte rate for a stored or saved setting: value x 1024 when
// the switch is 1 and the value positive (saturating), else 0 (unlimited).
std::uint64_t speed_limit_bytes(std::int64_t speed_limit_switch, std::int64_t kib_per_second);

// Queued tasks in queue order (state 0, figures 0), then running transfers
// in map order (state 1). Takes each lock only while it copies.
std::vector<TaskProgress> download_progress_snapshot(DownloadManager& manager);

}  // namespace vemora
