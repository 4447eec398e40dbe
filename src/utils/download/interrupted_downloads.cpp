#include "utils/download/interrupted_downloads.h"

#include <mutex>
#include <vector>

#include "entities/download_store.h"
#include "support/log.h"
#include "utils/download/download_completion.h"
#include "utils/download/download_key_lock.h"
#include "utils/download/download_manager.h"

namespace vemora {

Status settle_interrupted_downloads(db::Connection& connection) {
  auto listed = queued_or_running_downloads(connection);
  if (!listed) return make_error(listed.error());
  // Held until the pause is written, so no command changes these rows in
  // between. A command waits for nothing but its own worker while it holds
  // its app's lock, so holding several here closes no cycle.
  std::vector<std::unique_lock<std::mutex>> held;
  std::vector<std::int64_t> to_pause;
  for (const DownloadRow& candidate : *listed) {
    const std::int64_t app_id = candidate.app_id;
    auto guard = lock_download(app_id);
    if (download_manager().has_task(download_key(app_id)) || has_unrecorded_end(app_id)) continue;
    auto row = find_download(connection, app_id);
    if (!row) return make_error(row.error());
    if (!row->has_value() || !queued_or_downloading((**row).status)) continue;
    auto ended = record_unrecorded_end(connection, **row);
    if (!ended) return make_error(ended.error());
    if (ended->has_value()) {
      print_line("[download] app " + std::to_string(app_id) + " finished from its file " + (**ended).local_path);
      continue;
    }
    held.push_back(std::move(guard));
    to_pause.push_back(app_id);
  }
  return pause_interrupted_downloads(connection, to_pause);
}

}  // namespace vemora
