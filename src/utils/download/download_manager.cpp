#include "utils/download/download_manager.h"

#include <limits>

namespace vemora {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::optional<double> remaining_seconds(std::uint64_t total, std::uint64_t downloaded, std::uint64_t speed) {
  if (speed == 0) return std::nullopt;
  // Wraps on purpose when the size was not announced: a very large time.
  return static_cast<double>(total - downloaded) / static_cast<double>(speed);
}

}  // namespace

DownloadManager& download_manager() {
  static auto* manager = new DownloadManager();  // never destroyed: threads may still use it at exit
  return *manager;
}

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
    item.state = 1;
    item.downloaded = active->state->downloaded.load();
    item.total = active->state->total.load();
    item.speed = active->state->speed.load();
    item.remaining_time = remaining_seconds(item.total, item.downloaded, item.speed);
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace vemora
