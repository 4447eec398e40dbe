/*
 * Serves the stored settings row to other code and to the commands that show it, save it and pick
 * a download directory. Saving reads the row first, because the change set built from it carries
 * the key the update needs. The new rate is handed on after the write has succeeded, so a failed
 * save passes nothing on. A process-wide flag, held through a scoped object, keeps the folder
 * dialogs to one at a time.
 */
#include "utils/database/settings.h"

#include <atomic>

#include "support/json_writer.h"
#include "utils/database/get_db.h"
#include "utils/database/table_ops.h"
#include "utils/database/speed_limit_hook.h"

namespace vemora {
namespace {

// A failed query and an empty table both become errors, so callers get either a row or a message.
Result<SettingRow> first_setting(db::Connection& connection) {
  auto row = db::select_first<SettingRow>(connection);
  if (!row) return make_error(row.error());
  if (!row->has_value()) return make_error("No data");
  return std::move(**row);
}

// Held while this process shows its folder dialog; only one holder at a time.
class FolderDialogClaim {
 public:
  // `exchange` returns the previous value: the first claim sees false and holds, a second sees
  // true, does not hold and leaves the flag true.
  FolderDialogClaim() : held_(!open().exchange(true)) {}
  ~FolderDialogClaim() {
    // Only the holder clears the flag; if a refused claim cleared it, a third call could open a
    // second dialog.
    if (held_) open().store(false);
  }
  FolderDialogClaim(const FolderDialogClaim&) = delete;
  FolderDialogClaim& operator=(const FolderDialogClaim&) = delete;
  bool held() const { return held_; }

 private:
  static std::atomic<bool>& open() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool held_;
};

}  // namespace

Result<SettingRow> get_setting() {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  return first_setting(*connection);
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome setting_data(CommandContext&, const Args&) {
  auto row = get_setting();
  if (!row) return make_error(row.error());
  return serialize_setting_row(*row);
}

CommandOutcome setting_save(CommandContext&, const Args& args) {
  const std::string& download_path = args.text("downloadPath");
  const std::int64_t speed_limit = args.integer("speedLimit");
  const std::int64_t speed_limit_value = args.integer("speedLimitValue");
  // A negative value would shift into a huge or negative rate; it is no
  // more a limit than 0 is.
  if (speed_limit == 1 && speed_limit_value <= 0) return make_error("Speed limit cannot be 0");
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto row = first_setting(*connection);
  if (!row) return make_error("没有数据");
  // The row just read supplies the key; the `set` calls below mark the columns the UPDATE writes.
  db::ChangeSet changes = setting_change_set(*row);
  changes.set("download_path", download_path)
      .set("speed_limit", speed_limit)
      .set("speed_limit_value", speed_limit_value);
  if (auto updated = db::update_row<SettingRow>(*connection, changes); !updated) return make_error(updated.error());
  hand_speed_limit(speed_limit, speed_limit_value);
  return reply_null();
}

CommandOutcome setting_choose_dir(CommandContext& context, const Args&) {
  // Without that window the answer is null, the same as when no folder is chosen.
  if (!context.shell.has_window("setting")) return reply_null();
  // Lives until the function returns, so it spans the wait in the dialog and is released on the
  // error paths too.
  FolderDialogClaim claim;
  if (!claim.held()) return make_error("A folder dialog is already open");
  auto row = get_setting();
  if (!row) return make_error(row.error());
  auto chosen = context.shell.choose_folder("setting", "选择下载目录", row->download_path);
  if (!chosen) return reply_null();
  JsonWriter w;
  // A path may hold bytes that are not valid UTF-8, which JSON text has to be.
  w.string(sanitize_utf8(*chosen));
  return w.take();
}

}  // namespace vemora::commands
