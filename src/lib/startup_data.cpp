#include "lib/startup_data.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "entities/download_store.h"
#include "entities/setting.h"
#include "support/log.h"
#include "support/runtime.h"
#include "utils/database/damaged_store.h"
#include "utils/database/get_db.h"
#include "utils/database/init_database.h"
#include "utils/database/lock_wait.h"
#include "utils/database/store_salvage.h"
#include "utils/database/table_ops.h"
#include "utils/download/download_list.h"
#include "utils/download/download_manager.h"
#include "utils/download/interrupted_downloads.h"
#include "utils/program/install_guard.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kFirstSettleRetry = 1s;
constexpr std::chrono::seconds kLongestSettleRetry = 30s;

SettingRow default_setting_row() { return SettingRow{1, user_downloads_dir(), 0, 1024}; }

// The stored limit reaches the manager only when switched on with a
// positive value; a negative value means unlimited.
Status apply_stored_settings(db::Connection& connection) {
  auto row = db::select_first<SettingRow>(connection);
  if (!row) return make_error(row.error());
  if (!row->has_value()) return db::insert(connection, default_setting_row());
  const SettingRow& stored = **row;
  const std::uint64_t rate = speed_limit_bytes(stored.speed_limit, stored.speed_limit_value);
  if (rate > 0) download_manager().set_speed_limit(rate);
  return {};
}

// Installs left "installing" by a crash are cleared; one that runs in this
// process (the step may run late) holds its claim and is left alone.
Status reset_unclaimed_installs(db::Connection& connection) {
  auto rows = installing_downloads(connection);
  if (!rows) return make_error(rows.error());
  std::vector<InstallClaim> claims;
  std::vector<std::int64_t> ids;
  for (const DownloadRow& row : *rows) {
    if (auto claim = claim_install(row.app_id)) {
      claims.push_back(std::move(*claim));
      ids.push_back(row.app_id);
    }
  }
  return reset_interrupted_installs(connection, ids);
}

// Both parts, each waiting out another process's lock a few times; whether
// both took. `report` prints each failure.
bool settle_interrupted_work(bool report) {
  bool settled = true;
  for (auto* part : {&settle_interrupted_downloads, &reset_unclaimed_installs}) {
    if (auto done = db::write_waiting_out_locks(*part); !done) {
      if (report) print_line("下载初始化失败：" + done.error());
      settled = false;
    }
  }
  return settled;
}

// Nothing is transferring at start-up, so downloads left queued or running
// are finished from their files or paused, and installs left "installing"
// by a crash are cleared. A row left queued would never move again (the
// manager holds no task for it), so the step does not give up: when the
// store does not take it while the setup hook runs, it goes on trying on a
// thread of its own, less and less often, until the store takes it or the
// program ends. The hook itself waits no longer than before.
void reset_interrupted_work() {
  if (settle_interrupted_work(true)) return;
  try {
    spawn_thread([] {
      for (auto delay = kFirstSettleRetry;; delay = std::min(delay * 2, kLongestSettleRetry)) {
        std::this_thread::sleep_for(delay);
        if (settle_interrupted_work(false)) {
          log_line("[SETUP] Interrupted downloads settled once the store took the write");
          return;
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread: the rows stay as they are until the next start.
  }
}

// The pages get the whole list once; from then on the pusher sends what moves.
void start_download_progress(platform::Shell& shell) {
  emit_download_progress(shell);
  start_progress_pusher(shell);
}

}  // namespace

void setup_init_database() {
  log_line("[SETUP] Start Init database...");
  if (auto kept = db::set_aside_damaged_store(store_path())) db::carry_readable_rows(*kept, store_path());
  if (auto done = db::init_database(); done) {
    log_line("[SETUP] Database initialization successful!");
  } else {
    log_line("[SETUP] Database initialization failed: " + done.error());
  }
}

void setup_settings_and_downloads(platform::Shell& shell) {
  if (auto settings = db::write_waiting_out_locks(apply_stored_settings); !settings)
    print_line("设置初始化失败：" + settings.error());
  reset_interrupted_work();
  start_download_progress(shell);
}

}  // namespace vemora
