/*
 * Fetches an application's catalogue record and falls back to the cached copy only when the fetch
 * failed on the network.
 */
#include "utils/download/start_record.h"

#include <string>

#include "api/app_cache.h"
#include "support/log.h"

namespace vemora {

Result<AppDataResp> current_app_record(std::string_view base, std::int64_t app_id) {
  auto fresh = catalogue::fetch_and_store_app_data(base, app_id, kStartRecordLimits);
  if (fresh || !is_network_failure(fresh.error())) return fresh;
  auto cached = cached_app_data(app_id);
  if (!cached) return make_error(cached.error());
  // With nothing cached the network failure is reported; a failed cache read reports its own error
  // instead.
  if (!cached->has_value()) return make_error(fresh.error());
  print_line("[download] catalogue out of reach (" + fresh.error() +
             "), starting from the cached record: app_id=" + std::to_string(app_id));
  return std::move(**cached);
}

}  // namespace vemora
