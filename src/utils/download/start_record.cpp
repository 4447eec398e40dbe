#include "utils/download/start_record.h"

#include <cstdio>
#include <string>

#include "api/app_cache.h"

namespace vemora {

Result<AppDataResp> current_app_record(std::string_view base, std::int64_t app_id) {
  auto fresh = catalogue::fetch_and_store_app_data(base, app_id, kStartRecordLimits);
  if (fresh || !is_network_failure(fresh.error())) return fresh;
  auto cached = cached_app_data(app_id);
  if (!cached) return make_error(cached.error());
  if (!cached->has_value()) return make_error(fresh.error());
  std::printf("[download] catalogue out of reach (%s), starting from the cached record: app_id=%lld\n",
              fresh.error().c_str(), static_cast<long long>(app_id));
  std::fflush(stdout);
  return std::move(**cached);
}

}  // namespace vemora
