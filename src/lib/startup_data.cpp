#include "lib/startup_data.h"

#include "entities/download_store.h"
#include "entities/setting.h"
#include "support/log.h"
#include "utils/database/damaged_store.h"
#include "utils/database/get_db.h"
#include "utils/database/init_database.h"
#include "utils/database/lock_wait.h"
#include "utils/database/table_ops.h"
#include "utils/download/download_list.h"
#include "utils/download/download_manager.h"
#include "utils/download/interrupted_downloads.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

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

// Nothing is transferring at start-up, so downloads left queued or running
// are finished from their files or paused, and installs left "installing"
// by a crash are cleared. A row left queued would never move again (the
// manager holds no task for it), so another process's lock is waited out
// rather than given up on.
void reset_interrupted_work() {
  if (auto settled = db::write_waiting_out_locks(settle_interrupted_downloads); !settled) {
    print_line("下载初始化失败：" + settled.error());
  }
  if (auto reset = db::write_waiting_out_locks(reset_interrupted_installs); !reset) {
    print_line("下载初始化失败：" + reset.error());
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
  (void)db::set_aside_damaged_store(store_path());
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
