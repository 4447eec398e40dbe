#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "api/api_base_url.h"
#include "entities/download_store.h"
#include "platform/download_files.h"
#include "support/log.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/database/settings.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_completion.h"
#include "utils/download/download_key_lock.h"
#include "utils/download/download_list.h"
#include "utils/download/finished_file.h"
#include "utils/download/local_file_name.h"
#include "utils/download/partial_file.h"
#include "utils/download/start_record.h"

namespace vemora {
namespace {

std::int64_t unix_millis_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

bool file_exists(const std::string& path) {
  if (platform::names_no_file(path)) return false;  // the system would look at the path cut at the NUL
  std::error_code error;
  return std::filesystem::exists(utf8_path(path), error);
}

// A chosen name stays free only while `names` is held: the caller keeps it
// until its own row names the file.
struct ChosenPath {
  std::string path;
  std::unique_lock<std::mutex> names;
};

// A name is taken when another app's row owns it (partial or finished), or
// a partial file is there that is not this row's own.
Result<ChosenPath> choose_local_path(db::Connection& connection, const std::string& dir, const AppDataResp& record,
                                     std::int64_t app_id, const std::string& own_path) {
  auto names = lock_download_names();
  auto rows = all_downloads(connection);
  if (!rows) return make_error(rows.error());
  const auto taken = [&](const std::string& final_path) {
    const std::string partial = final_path + ".tmp";
    for (const DownloadRow& row : *rows) {
      if (row.app_id != app_id && (row.local_path == final_path || row.local_path == partial)) return true;
    }
    return partial != own_path && file_exists(partial);
  };
  const std::string name = download_file_name(record.app_url, record.filename, app_id);
  return ChosenPath{local_download_path(effective_download_dir(dir), name, app_id, taken), std::move(names)};
}

DownloadRow new_row(std::int64_t app_id, const AppDataResp& record, const std::string& path, bool need_launch) {
  DownloadRow row;
  row.app_id = app_id;
  row.app_name = record.app_name;
  row.description = record.description;
  row.icon = record.icon;
  row.size = record.size;
  row.version_name = record.version_name;
  row.app_url = record.app_url;
  row.status = code(DownloadStatus::queued);
  row.local_path = path;
  row.install_param = record.exec_param;
  row.need_launch = need_launch ? 1 : 0;
  row.created_at = unix_millis_now();
  row.md5 = record.md5;
  row.file_size = record.size;
  return row;
}

// Everything the row takes from the catalogue record.
db::ChangeSet catalogue_changes(const DownloadRow& stored, const DownloadRow& fresh) {
  db::ChangeSet changes = copy_download_row(stored);
  changes.set("app_name", fresh.app_name)
      .set("description", fresh.description)
      .set("icon", fresh.icon)
      .set("size", fresh.size)
      .set("version_name", fresh.version_name)
      .set("app_url", fresh.app_url)
      .set("local_path", fresh.local_path)
      .set("install_param", fresh.install_param)
      .set("need_launch", fresh.need_launch)
      .set("md5", fresh.md5)
      .set("file_size", fresh.file_size);
  return changes;
}

// Whether a partial file of the stored row can be continued for the new
// one: the same name, and bytes of the same version.
bool same_file(const DownloadRow& stored, const DownloadRow& fresh) {
  return stored.local_path == fresh.local_path && stored.md5 == fresh.md5 && stored.app_url == fresh.app_url &&
         stored.version_name == fresh.version_name;
}

std::uint64_t unsigned_size(std::int64_t size) { return size > 0 ? static_cast<std::uint64_t>(size) : 0; }

// A finished file that the row does not record, of a version the catalogue
// no longer offers: it goes, as its partial file would.
void discard_unrecorded_file(db::Connection& connection, const DownloadRow& stored) {
  if (auto moved = forget_unrecorded_end(stored.app_id)) platform::remove_regular_file(*moved);
  auto rows = all_downloads(connection);
  if (!rows) return;
  if (auto found = find_finished_file(stored, *rows); found && found->moved) platform::remove_regular_file(found->path);
}

// A download whose transfer completed is never fetched again: under the
// app's lock, with no task for it, an end its row does not record yet is
// recorded instead while the catalogue still offers that file. A finished
// download lets both locks go, then reaches the pages as any change does and
// goes on to its installer when asked to. Answers whether it was finished.
Result<bool> finish_instead_of_fetching(platform::Shell& shell, db::Connection& connection, const DownloadRow& stored,
                                        const DownloadRow& fresh, ChosenPath& chosen,
                                        std::unique_lock<std::mutex>& guard) {
  if (!same_file(stored, fresh)) {
    discard_unrecorded_file(connection, stored);
    return false;
  }
  auto finished = record_unrecorded_end(connection, stored, fresh.need_launch == 1);
  if (!finished) return make_error(finished.error());
  if (!finished->has_value()) return false;
  chosen.names.unlock();
  guard.unlock();
  emit_download_progress(shell);
  install_if_asked(shell, **finished);
  return true;
}

// The row starts afresh from the catalogue's current record, if `due`
// still accepts it under the app's lock (nothing is done otherwise); its
// partial file goes when the record names another file or version.
Status restart_from_current_record(std::string_view base, platform::Shell& shell, std::int64_t app_id,
                                   const std::function<bool(const DownloadRow&)>& due) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto record = current_app_record(base, app_id);
  if (!record) return make_error(record.error());
  auto setting = get_setting();
  if (!setting) return make_error(setting.error());

  auto guard = lock_download(app_id);
  auto row = find_download(*connection, app_id);
  if (!row) return make_error(row.error());
  if (!row->has_value() || !due(**row)) return {};  // deleted, or moved on meanwhile
  const DownloadRow& stored = **row;
  auto chosen = choose_local_path(*connection, setting->download_path, *record, app_id, stored.local_path);
  if (!chosen) return make_error(chosen.error());
  DownloadRow fresh = new_row(app_id, *record, chosen->path, stored.need_launch == 1);
  db::ChangeSet changes = catalogue_changes(stored, fresh);
  changes.set("status", code(DownloadStatus::queued)).set("error", std::string());
  if (auto updated = update_download(*connection, changes); !updated) return make_error(updated.error());
  if (!same_file(stored, fresh)) remove_partial_file(stored.local_path);
  chosen->names.unlock();
  spawn_download_task(shell, app_id, fresh.app_url, fresh.local_path, fresh.md5, unsigned_size(fresh.file_size));
  guard.unlock();
  emit_download_progress(shell);
  return {};
}

// The row's stored address answered that its file is gone: the catalogue
// has published another since. While the row is still this transfer's, it
// goes on with the current record; when that cannot be had, the failure
// is recorded as any other.
void restart_gone_download(const std::string& base, platform::Shell& shell, std::int64_t app_id,
                           const DownloadOutcome& outcome) {
  const auto still_this_transfer = [&](const DownloadRow& row) {
    return row.status == code(DownloadStatus::queued) && row.local_path == outcome.path &&
           download_manager().is_latest_generation(download_key(app_id), outcome.generation);
  };
  if (!restart_from_current_record(base, shell, app_id, still_this_transfer)) {
    on_download_finished(shell, app_id, outcome);
  }
}

}  // namespace

void spawn_download_task(platform::Shell& shell, std::int64_t app_id, const std::string& url, const std::string& path,
                         const std::string& md5, std::uint64_t size, std::optional<std::string> record_base) {
  DownloadManager& manager = download_manager();
  const std::string key = download_key(app_id);
  for (const TaskProgress& item : manager.progress_snapshot()) {
    if (item.key == key) return;  // one task per app: the queued or running one goes on
  }
  DownloadTask task;
  task.key = key;
  task.url = url;
  task.path = path;
  task.expected_md5 = md5;
  task.expected_size = size;
  task.on_finish = [&shell, app_id, record_base = std::move(record_base)](DownloadOutcome outcome) {
    if (record_base && outcome.status == TransferStatus::failed && outcome.kind == FailureKind::gone) {
      spawn_network([&shell, app_id, base = *record_base, outcome = std::move(outcome)] {
        restart_gone_download(base, shell, app_id, outcome);
      });
      return;
    }
    on_download_event(shell, app_id, std::move(outcome));
  };
  manager.enqueue(std::move(task));
}

Status start_download(std::string_view base, platform::Shell& shell, std::int64_t app_id, bool need_launch) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto refusal = [&]() -> Status {
    auto row = find_download(*connection, app_id);
    if (!row) return make_error(row.error());
    if (!row->has_value()) return {};
    const std::int64_t status = (*row)->status;
    if (queued_or_downloading(status)) return make_error("Download task already exists");
    if (status == code(DownloadStatus::completed)) return make_error("Download task already completed");
    return {};
  };
  if (auto refused = refusal(); !refused) return refused;
  auto setting = get_setting();
  if (!setting) return make_error(setting.error());
  auto record = current_app_record(base, app_id);
  if (!record) return make_error(record.error());

  auto guard = lock_download(app_id);
  if (auto refused = refusal(); !refused) return refused;  // a start that ran while the record was fetched
  auto row = find_download(*connection, app_id);
  if (!row) return make_error(row.error());
  const std::string own = row->has_value() ? (*row)->local_path : std::string();
  auto chosen = choose_local_path(*connection, setting->download_path, *record, app_id, own);
  if (!chosen) return make_error(chosen.error());
  DownloadRow fresh = new_row(app_id, *record, chosen->path, need_launch);
  if (!row->has_value()) {
    if (auto inserted = insert_download(*connection, fresh); !inserted) return inserted;
  } else {
    const DownloadRow& stored = **row;
    auto finished = finish_instead_of_fetching(shell, *connection, stored, fresh, *chosen, guard);
    if (!finished) return make_error(finished.error());
    if (*finished) return {};
    // A partial file of another name or of another version cannot be continued.
    if (!same_file(stored, fresh)) remove_partial_file(stored.local_path);
    if (auto updated = update_download(*connection, catalogue_changes(stored, fresh)); !updated) {
      return make_error(updated.error());
    }
  }
  chosen->names.unlock();
  spawn_download_task(shell, app_id, fresh.app_url, fresh.local_path, fresh.md5, unsigned_size(fresh.file_size));
  guard.unlock();
  emit_download_progress(shell);
  return {};
}

Status start_download_smart(std::string_view base, platform::Shell& shell, std::int64_t app_id, bool need_launch) {
  const std::string id = std::to_string(app_id);
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto record = current_app_record(base, app_id);
  if (!record) return make_error(record.error());
  print_line("[download_start_smart] Fetched latest app data: app_id=" + id + ", app_name=" + record->app_name);

  auto guard = lock_download(app_id);
  auto row = find_download(*connection, app_id);
  if (!row) return make_error(row.error());
  auto setting = get_setting();
  if (!setting) return make_error(setting.error());
  std::string path_text;
  if (!row->has_value()) {
    auto chosen = choose_local_path(*connection, setting->download_path, *record, app_id, "");
    if (!chosen) return make_error(chosen.error());
    print_line("[download_start_smart] Creating new download record: app_id=" + id);
    DownloadRow fresh = new_row(app_id, *record, chosen->path, need_launch);
    if (auto inserted = insert_download(*connection, fresh); !inserted) return inserted;
    path_text = fresh.local_path;
  } else {
    const DownloadRow& stored = **row;
    print_line("[download_start_smart] Updating existing download record: app_id=" + id);
    // The old worker must be gone before its file is deleted; if it does
    // not stop in time it deletes the file itself on its way out.
    const bool stopped = download_manager().cancel_and_wait(download_key(app_id), kCancelWait);
    // The old file is this row's own, so its name stays free for it. The
    // row says first that it starts afresh, then the file goes: the other
    // way round, a row refused by the database or a process ended between
    // the two left a completed download whose file is gone.
    auto chosen = choose_local_path(*connection, setting->download_path, *record, app_id, stored.local_path);
    if (!chosen) return make_error(chosen.error());
    DownloadRow fresh = new_row(app_id, *record, chosen->path, need_launch);
    // Only a row recorded as completed starts afresh; one whose transfer
    // completed without the row saying so is finished instead.
    if (stopped) {
      auto finished = finish_instead_of_fetching(shell, *connection, stored, fresh, *chosen, guard);
      if (!finished) return make_error(finished.error());
      if (*finished) {
        print_line("[download_start_smart] Download finished from its file: app_id=" + id);
        return {};
      }
    }
    db::ChangeSet changes = catalogue_changes(stored, fresh);
    changes.set("created_at", fresh.created_at).set("status", code(DownloadStatus::queued)).set("error", std::string());
    if (auto updated = update_download(*connection, changes); !updated) return make_error(updated.error());
    remove_partial_file(stored.local_path);
    path_text = fresh.local_path;
  }
  spawn_download_task(shell, app_id, record->app_url, path_text, record->md5, unsigned_size(record->size));
  guard.unlock();
  emit_download_progress(shell);
  print_line("[download_start_smart] Download task started: app_id=" + id);
  return {};
}

Status retry_failed_download(std::string_view base, platform::Shell& shell, std::int64_t app_id) {
  return restart_from_current_record(base, shell, app_id,
                                     [](const DownloadRow& row) { return row.status == code(DownloadStatus::failed); });
}

Status start_download(platform::Shell& shell, std::int64_t app_id, bool need_launch) {
  return start_download(API_BASE_URL, shell, app_id, need_launch);
}

Status start_download_smart(platform::Shell& shell, std::int64_t app_id, bool need_launch) {
  return start_download_smart(API_BASE_URL, shell, app_id, need_launch);
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_start(CommandContext& context, const Args& args) {
  return reply_status(start_download(context.shell, args.integer("appId"), args.boolean("needLaunch")));
}

CommandOutcome download_start_smart(CommandContext& context, const Args& args) {
  return reply_status(start_download_smart(context.shell, args.integer("appId"), args.boolean("needLaunch")));
}

}  // namespace vemora::commands
