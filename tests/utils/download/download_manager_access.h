// A door into a download manager for its tests: tasks placed in the queue or
// as running without any thread, a slot more, and the dispatcher's count of
// waits for a slot. Each takes the lock the manager itself would take.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "utils/download/download_manager.h"

namespace vemora {

struct DownloadManagerTestAccess {
  static void queue(DownloadManager& manager, DownloadTask task) {
    std::lock_guard guard(manager.queue_lock_);
    manager.queue_.push_back(std::move(task));
  }
  static void run(DownloadManager& manager, const std::string& key, std::shared_ptr<ActiveDownload> active) {
    std::lock_guard guard(manager.tasks_lock_);
    manager.tasks_[key] = std::move(active);
  }
  static void add_slot(DownloadManager& manager) { manager.permits_.release(); }
  static std::uint64_t slot_waits(DownloadManager& manager) {
    std::lock_guard guard(manager.dispatcher_lock_);
    return manager.slot_waits_;
  }
};

}  // namespace vemora
