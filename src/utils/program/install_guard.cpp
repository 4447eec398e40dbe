/*
 * Keeps the claimed app ids in one mutex-guarded set: claim_install inserts and release erases.
 */
#include "utils/program/install_guard.h"

#include <mutex>
#include <set>

namespace vemora {
namespace {

struct Claims {
  std::mutex lock;
  std::set<std::int64_t> ids;
};

Claims& claims() {
  static auto* registry = new Claims();  // lives as long as the process
  return *registry;
}

}  // namespace

void InstallClaim::release() {
  // A moved-from or already released claim stops here, so its destructor cannot erase an id
  // another run has claimed since.
  if (!held_) return;
  held_ = false;
  std::lock_guard hold(claims().lock);
  claims().ids.erase(app_id_);
}

std::optional<InstallClaim> claim_install(std::int64_t app_id) {
  std::lock_guard hold(claims().lock);
  if (!claims().ids.insert(app_id).second) return std::nullopt;
  return InstallClaim(app_id);
}

bool install_claimed(std::int64_t app_id) {
  std::lock_guard hold(claims().lock);
  return claims().ids.count(app_id) != 0;
}

}  // namespace vemora
