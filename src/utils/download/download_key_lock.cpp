/*
 * Hands out locks already taken, released when the returned unique_lock goes: one mutex per app
 * id, and a single one for names.
 */
#include "utils/download/download_key_lock.h"

#include <map>
#include <memory>

namespace vemora {

std::unique_lock<std::mutex> lock_download(std::int64_t app_id) {
  static std::mutex table_lock;
  static auto* locks = new std::map<std::int64_t, std::unique_ptr<std::mutex>>();  // kept for the process
  std::mutex* lock = nullptr;
  {
    std::lock_guard guard(table_lock);
    auto& slot = (*locks)[app_id];
    if (!slot) slot = std::make_unique<std::mutex>();
    lock = slot.get();
  }
  // Waits only after table_lock is released, so one busy app does not block the others.
  return std::unique_lock<std::mutex>(*lock);
}

std::unique_lock<std::mutex> lock_download_names() {
  static std::mutex names_lock;
  return std::unique_lock<std::mutex>(names_lock);
}

}  // namespace vemora
