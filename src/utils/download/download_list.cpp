/*
 * Joins the stored download rows with the manager's live task progress into the records the pages
 * list, and sends them as "download_progress" events. list_downloads takes the progress snapshot
 * and the rows, and download_record merges each row with its task. The senders hold list_order
 * from the read to the emit. A one-second timer runs ProgressPusher, which sends the moving
 * records while a download is active and the whole list once the workers have ended.
 */
#include "utils/download/download_list.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <asio/steady_timer.hpp>

#include "entities/download_store.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/download/local_file_name.h"

namespace vemora {
namespace {

std::uint64_t file_length(const std::string& path) {
  std::error_code error;
  // The error_code overload does not throw; a missing file reports an error and counts as 0 bytes.
  const auto length = std::filesystem::file_size(utf8_path(path), error);
  return error ? 0 : static_cast<std::uint64_t>(length);
}

std::unordered_map<std::int64_t, TaskProgress> live_by_app_id() {
  std::unordered_map<std::int64_t, TaskProgress> out;
  for (TaskProgress& item : download_manager().progress_snapshot()) {
    // Read before the item is moved from, since the key goes with it.
    const std::int64_t id = app_id_of_key(item.key);
    out[id] = std::move(item);  // a later (running) entry replaces a queued one
  }
  return out;
}

// Held from the moment a list is read until it has been sent, and around
// every other event that changes what the pages list: so a list read before
// a change always reaches the pages before the change's own event, never
// after it.
std::mutex& list_order() {
  static std::mutex lock;
  return lock;
}

void emit_records(platform::Shell& shell, const std::vector<DownloadRecord>& records) {
  (void)shell.emit("download_progress", to_json(records));
}

// The records still moving; nothing when none is.
void send_moving(platform::Shell& shell) {
  std::lock_guard order(list_order());
  auto records = list_downloads();
  if (!records) return;
  std::vector<DownloadRecord> moving;
  for (DownloadRecord& r : *records) {
    if (keep_pushed_progress(r)) moving.push_back(std::move(r));
  }
  if (!moving.empty()) emit_records(shell, moving);
}

// The handler holds the timer and the pusher, which keeps both alive between ticks. It re-arms
// only after the pass returns, so passes of one chain never overlap. The shell is held by
// reference and must outlive the timer.
void schedule_push(platform::Shell& shell, std::shared_ptr<asio::steady_timer> timer,
                   std::shared_ptr<ProgressPusher> pusher) {
  timer->expires_after(std::chrono::seconds(1));
  timer->async_wait([&shell, timer, pusher](const std::error_code&) {
    guarded("progress", [&shell, &pusher] { pusher->pass(shell); });
    schedule_push(shell, timer, pusher);
  });
}

}  // namespace

// "42" and "+42" give 42. An empty key, trailing text as in "42x" or an overflow gives 0, so 0
// stands for no usable id.
std::int64_t app_id_of_key(std::string_view key) {
  if (!key.empty() && key.front() == '+') key.remove_prefix(1);
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (error != std::errc() || end != key.data() + key.size() || key.empty()) return 0;
  return id;
}

DownloadRecord download_record(const DownloadRow& row, const std::optional<TaskProgress>& task) {
  DownloadRecord r;
  r.app_id = row.app_id;
  r.app_name = row.app_name;
  r.description = row.description;
  r.icon = row.icon;
  r.error = row.error;
  r.completed_at = static_cast<std::uint64_t>(row.completed_at);
  r.install_status = row.install_status;
  r.install_program = row.install_program;
  r.app_version_name = row.version_name;
  r.size = static_cast<std::uint64_t>(row.size);
  // A task counts only for a row that still waits for it: once a pause or a
  // failure has been stored, the task is on its way out (cancelled, or read
  // a moment before it went) and the row's state is the true one.
  if (task && queued_or_downloading(row.status)) {
    r.status = code(shown_status(task->state));
    // A total of 0 means the length is not known yet, so the row's size stays.
    if (task->total != 0) r.size = task->total;
    // A task that has not counted any bytes yet shows what is on disk: a resumed file of 300 bytes
    // starts at 300, not at 0.
    r.downloaded = task->downloaded != 0 ? task->downloaded : file_length(row.local_path);
    r.remaining_time = task->remaining_time;
    r.speed = task->speed;
  } else {
    r.status = row.status;
    r.downloaded = file_length(row.local_path);
  }
  return r;
}

// Paused rows and running installs are kept too, so they go out beside the active transfers;
// completed and failed rows drop out unless they are installing.
bool keep_pushed_progress(const DownloadRecord& record) {
  return queued_or_downloading(record.status) || record.status == code(DownloadStatus::paused) ||
         record.install_status == code(InstallStatus::installing);
}

Result<std::vector<DownloadRecord>> list_downloads() {
  // Taken before the rows: if a transfer ends and is recorded in between, the newer row's status
  // makes download_record ignore the old task.
  auto live = live_by_app_id();
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  auto rows = downloads_newest_first(*connection);
  if (!rows) return make_error(rows.error());
  std::vector<DownloadRecord> out;
  out.reserve(rows->size());
  for (const DownloadRow& row : *rows) {
    auto it = live.find(row.app_id);
    out.push_back(download_record(row, it == live.end() ? std::nullopt : std::optional<TaskProgress>(it->second)));
  }
  return out;
}

// Sends an empty list too, unlike the pusher, so pages can see that the last row has gone. A store
// error sends nothing.
void emit_download_progress(platform::Shell& shell) {
  std::lock_guard order(list_order());
  auto records = list_downloads();
  if (records) emit_records(shell, *records);
}

// Picks the app's record out of the full list, so it is merged just as there; a row that no longer
// exists sends nothing.
void emit_download_row(platform::Shell& shell, std::int64_t app_id) {
  std::lock_guard order(list_order());
  auto records = list_downloads();
  if (!records) return;
  std::vector<DownloadRecord> one;
  for (DownloadRecord& r : *records) {
    if (r.app_id == app_id) one.push_back(std::move(r));
  }
  if (!one.empty()) emit_records(shell, one);
}

void emit_in_list_order(platform::Shell& shell, const std::string& event, const std::string& payload_json) {
  std::lock_guard order(list_order());
  (void)shell.emit(event, payload_json);
}

void ProgressPusher::pass(platform::Shell& shell) {
  DownloadManager& manager = download_manager();
  // Read before the activity checks, so a worker that ends later in this pass still differs from
  // seen_ended_ in the next one.
  const std::uint64_t ended = manager.ended_workers();
  if (manager.has_active_download()) {
    owes_whole_list_ = true;
    send_moving(shell);
    return;
  }
  // Catches a transfer that started and ended between two passes and was never seen active.
  if (ended != seen_ended_) owes_whole_list_ = true;
  // The list stays owed while a worker is still live, and a later pass sends it.
  if (!owes_whole_list_ || manager.has_live_worker()) return;
  owes_whole_list_ = false;
  seen_ended_ = ended;
  // Locked only here because send_moving takes the same mutex, which is not recursive.
  std::lock_guard order(list_order());
  auto records = list_downloads();
  if (records && !records->empty()) emit_records(shell, *records);
}

void push_progress_once(platform::Shell& shell) {
  // Kept between calls, since a pass depends on what earlier ones saw; the timer has a pusher of
  // its own.
  static ProgressPusher pusher;
  pusher.pass(shell);
}

void start_progress_pusher(platform::Shell& shell) {
  schedule_push(shell, std::make_shared<asio::steady_timer>(runtime().get_executor()),
                std::make_shared<ProgressPusher>());
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_data(CommandContext&, const Args&) {
  auto records = list_downloads();
  if (!records) return make_error(records.error());
  return to_json(*records);
}

}  // namespace vemora::commands
