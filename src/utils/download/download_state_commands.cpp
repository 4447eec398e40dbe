/*
 * Changes the state of stored downloads on request: pause, resume and delete, for one app or for
 * all, and opens the download folder. Pause and resume weigh the stored row against the manager's
 * running task, since either can lag behind the other. A single-app change works under that app's
 * lock, writes the row, and signals the shell once the lock is released. Bulk pause and resume
 * list the rows first, then run the single-app operation on each id. The command handlers at the
 * end turn the resulting status into a reply.
 */
#include <filesystem>
#include <mutex>
#include <optional>

#include "api/api_base_url.h"
#include "entities/download_store.h"
#include "platform/download_files.h"
#include "utils/database/get_db.h"
#include "utils/database/settings.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_completion.h"
#include "utils/download/download_key_lock.h"
#include "utils/download/download_list.h"
#include "utils/download/local_file_name.h"
#include "utils/download/partial_file.h"

namespace vemora {
namespace {

// Searches a snapshot, so the answer holds for that moment; pause and resume ask while holding the
// app's lock.
bool has_task(std::int64_t app_id) {
  const std::string key = download_key(app_id);
  for (const TaskProgress& item : download_manager().progress_snapshot()) {
    if (item.key == key) return true;
  }
  return false;
}

// A negative size becomes 0 instead of wrapping: a plain cast would turn -1 into the largest
// 64-bit value.
std::uint64_t unsigned_size(std::int64_t size) { return size > 0 ? static_cast<std::uint64_t>(size) : 0; }

// The JSON array is built by hand, which works because integers need no escaping: ids 7 and 12
// give "[7,12]".
void emit_deleted(platform::Shell& shell, const std::vector<std::int64_t>& ids) {
  std::string payload = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) payload += (i ? "," : "") + std::to_string(ids[i]);
  emit_in_list_order(shell, "download_delete", payload + "]");
}

// An app's download row as a state change finds it: read under the app's
// lock, which the change keeps, with the connection that writes it back.
struct HeldDownload {
  // Members are destroyed in reverse order, so an early return releases the lock before the
  // connection goes.
  db::Connection connection;
  std::unique_lock<std::mutex> guard;
  std::optional<DownloadRow> row;  // none: the app has no download
};

// The row is read after the lock is taken, so a decision based on it cannot rest on a state that a
// previous holder has since changed. An app without a row is a success with an empty `row`, which
// callers treat as nothing to do.
Result<HeldDownload> hold_download(std::int64_t app_id) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto guard = lock_download(app_id);
  auto row = find_download(*connection, app_id);
  if (!row) return make_error(row.error());
  return HeldDownload{std::move(*connection), std::move(guard), std::move(*row)};
}

}  // namespace

Status pause_download(platform::Shell& shell, std::int64_t app_id) {
  auto held = hold_download(app_id);
  if (!held) return make_error(held.error());
  if (!held->row) return {};
  const DownloadRow& stored = *held->row;
  // Only what is queued or running can be paused; a paused, failed or
  // completed row keeps its state.
  if (!queued_or_downloading(stored.status) && !has_task(app_id)) return {};
  db::ChangeSet changes = copy_download_row(stored);
  changes.set("status", code(DownloadStatus::paused));
  // The row is written before the task is cancelled: if the store refuses, the transfer goes on.
  if (auto updated = update_download(held->connection, changes); !updated) return make_error(updated.error());
  download_manager().cancel(download_key(app_id));
  // Unlocked by hand because `held` lives until the function returns, and the emit would otherwise
  // run under the lock.
  held->guard.unlock();
  emit_download_progress(shell);
  return {};
}

// Takes one of three ways: a failed row goes to the retry, a transfer whose end was never recorded
// is recorded now, and anything else is queued again with a new task.
Status resume_download(std::string_view base, platform::Shell& shell, std::int64_t app_id) {
  {
    // This first look takes no lock, so the retry is entered without holding it. For other rows
    // the result is dropped and the row is read again under the lock.
    auto connection = get_db();
    if (!connection) return make_error(connection.error());
    auto row = find_download(*connection, app_id);
    if (!row) return make_error(row.error());
    // A failed file is fetched again from what the catalogue offers now: the
    // stored record may name a file it no longer has or an md5 it has changed.
    const bool failed = row->has_value() && (*row)->status == code(DownloadStatus::failed);
    if (failed) return retry_failed_download(base, shell, app_id);
  }
  auto held = hold_download(app_id);
  if (!held) return make_error(held.error());
  if (!held->row) return {};
  const DownloadRow& stored = *held->row;
  // A queued row without a task is stranded (the end of its transfer never
  // reached the store) and resumes as a paused one does.
  if (stored.status == code(DownloadStatus::completed) || has_task(app_id)) return {};
  // A value here is the row of a download that had already ended, so no new transfer is started
  // for it.
  auto finished = record_unrecorded_end(held->connection, stored);
  if (!finished) return make_error(finished.error());
  if (finished->has_value()) {
    held->guard.unlock();
    emit_download_progress(shell);
    install_if_asked(shell, **finished);
    return {};
  }
  db::ChangeSet changes = copy_download_row(stored);
  // The old error text is cleared along with the status, so a queued row does not carry the
  // message of an earlier attempt.
  changes.set("status", code(DownloadStatus::queued)).set("error", std::string());
  // The queued state is stored before the task starts; a refused write returns here with no
  // transfer begun.
  if (auto updated = update_download(held->connection, changes); !updated) return make_error(updated.error());
  spawn_download_task(shell, app_id, stored.app_url, stored.local_path, stored.md5, unsigned_size(stored.file_size),
                      std::string(base));
  held->guard.unlock();
  emit_download_progress(shell);
  return {};
}

Status resume_download(platform::Shell& shell, std::int64_t app_id) {
  return resume_download(API_BASE_URL, shell, app_id);
}

// One operation on each selected row in turn; the first failure ends it.
template <typename Select, typename Operation>
Status for_each_download(Select select, Operation operation) {
  // The list is only a starting point, as each operation reads its row again under the lock. If
  // the third of five fails, the first two stay changed and the last two are not touched.
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto rows = select(*connection);
  if (!rows) return make_error(rows.error());
  for (const DownloadRow& row : *rows) {
    if (auto done = operation(row.app_id); !done) return done;
  }
  return {};
}

Status pause_all_downloads(platform::Shell& shell) {
  return for_each_download(queued_or_running_downloads, [&](std::int64_t id) { return pause_download(shell, id); });
}

// Tasks are spawned in the order of this list, so its sorting decides which downloads are queued
// first.
Status resume_all_downloads(platform::Shell& shell) {
  return for_each_download(paused_downloads_newest_first, [&](std::int64_t id) { return resume_download(shell, id); });
}

Status delete_download_and_file(platform::Shell& shell, std::int64_t app_id) {
  DownloadManager& manager = download_manager();
  const std::string key = download_key(app_id);
  // Taken before the cancel and kept until the row is gone, so a resume of this app cannot start a
  // new task in between.
  auto guard = lock_download(app_id);
  manager.cancel_and_wait(key, kCancelWait);
  manager.forget_generation(key);
  // A finished file may already have its final name while the row still names the ".tmp"; its path
  // comes from the waiting outcome, not from the row.
  if (auto moved = forget_unrecorded_end(app_id)) platform::remove_regular_file(*moved);
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto row = find_download(*connection, app_id);
  if (!row) return make_error(row.error());
  if (row->has_value()) {
    remove_partial_file((*row)->local_path);
    if (auto deleted = delete_download(*connection, app_id); !deleted) return deleted;
  }
  guard.unlock();
  // Also sent when there was no row, so deleting an absent download succeeds and is still
  // announced.
  emit_deleted(shell, {app_id});
  return {};
}

// Everything is cancelled first, then one wait covers every worker.
Status delete_all_downloads(platform::Shell& shell) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto rows = all_downloads(*connection);
  if (!rows) return make_error(rows.error());
  if (rows->empty()) return {};
  DownloadManager& manager = download_manager();
  std::vector<std::string> keys;
  std::vector<std::int64_t> ids;
  for (const DownloadRow& row : *rows) {
    keys.push_back(download_key(row.app_id));
    ids.push_back(row.app_id);
  }
  // No app lock is held during this wait; the loop below takes the locks one at a time.
  manager.cancel_all_and_wait(keys, kCancelWait);
  for (const DownloadRow& row : *rows) {
    auto guard = lock_download(row.app_id);
    manager.forget_generation(download_key(row.app_id));
    if (auto moved = forget_unrecorded_end(row.app_id)) platform::remove_regular_file(*moved);
    remove_partial_file(row.local_path);
  }
  // Deletes just the ids listed at the start, so a row for another app added since then stays.
  if (auto deleted = delete_downloads(*connection, ids); !deleted) return deleted;
  emit_deleted(shell, ids);
  return {};
}

// Only an existing folder is opened, never a file the setting happens to name.
Status open_download_folder(platform::Shell& shell) {
  auto setting = get_setting();
  if (!setting) return make_error(setting.error());
  const std::string dir = effective_download_dir(setting->download_path);
  std::error_code error;
  // With the error_code overload a missing or unreadable path counts as no folder instead of
  // throwing. The result of the open is dropped, so the command succeeds either way.
  if (!dir.empty() && std::filesystem::is_directory(utf8_path(dir), error)) (void)shell.open(dir);
  return {};
}

}  // namespace vemora

namespace vemora::commands {

// Handlers for one app read the integer argument "appId"; the others ignore their arguments.
CommandOutcome download_pause(CommandContext& context, const Args& args) {
  return reply_status(pause_download(context.shell, args.integer("appId")));
}
CommandOutcome download_pause_all(CommandContext& context, const Args&) {
  return reply_status(pause_all_downloads(context.shell));
}
CommandOutcome download_resume(CommandContext& context, const Args& args) {
  return reply_status(resume_download(context.shell, args.integer("appId")));
}
CommandOutcome download_resume_all(CommandContext& context, const Args&) {
  return reply_status(resume_all_downloads(context.shell));
}
CommandOutcome download_del(CommandContext& context, const Args& args) {
  return reply_status(delete_download_and_file(context.shell, args.integer("appId")));
}
CommandOutcome download_del_all(CommandContext& context, const Args&) {
  return reply_status(delete_all_downloads(context.shell));
}
CommandOutcome download_folder(CommandContext& context, const Args&) {
  return reply_status(open_download_folder(context.shell));
}

}  // namespace vemora::commands
