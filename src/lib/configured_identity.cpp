/*
 * Keeps one process-wide identity behind a mutex; the setter replaces it whole and the getter
 * copies it out under the lock.
 */
#include "lib/configured_identity.h"

#include <mutex>

namespace vemora {
namespace {

std::mutex identity_mutex;
ConfiguredIdentity identity_cell;

}  // namespace

void set_configured_identity(ConfiguredIdentity identity) {
  std::lock_guard lock(identity_mutex);
  identity_cell = std::move(identity);
}

ConfiguredIdentity configured_identity() {
  std::lock_guard lock(identity_mutex);
  return identity_cell;
}

}  // namespace vemora
