#include "utils/download/download_list.h"

#include <charconv>
#include <chrono>
#include <filesystem>
#include <memory>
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
  const auto length = std::filesystem::file_size(utf8_path(path), error);
  return error ? 0 : static_cast<std::uint64_t>(length);
}

std::unordered_map<std::int64_t, TaskProgress> live_by_app_id() {
  std::unordered_map<std::int64_t, TaskProgress> out;
  for (TaskProgress& item : download_manager().progress_snapshot()) {
    const std::int64_t id = app_id_of_key(item.key);
    out[id] = std::move(item);  // a later (running) entry replaces a queued one
  }
  return out;
}

void emit_records(platform::Shell& shell, const std::vector<DownloadRecord>& records) {
  (void)shell.emit("download_progress", to_json(records));
}

void schedule_push(platform::Shell& shell, std::shared_ptr<asio::steady_timer> timer) {
  timer->expires_after(std::chrono::seconds(1));
  timer->async_wait([&shell, timer](const std::error_code&) {
    guarded("progress", [&shell] { push_progress_once(shell); });
    schedule_push(shell, timer);
  });
}

}  // namespace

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
  if (task) {
    r.status = code(shown_status(task->state));
    if (task->total != 0) r.size = task->total;
    r.downloaded = task->downloaded != 0 ? task->downloaded : file_length(row.local_path);
    r.remaining_time = task->remaining_time;
    r.speed = task->speed;
  } else {
    r.status = row.status;
    r.downloaded = file_length(row.local_path);
  }
  return r;
}

bool keep_pushed_progress(const DownloadRecord& record) {
  return queued_or_downloading(record.status) || record.status == code(DownloadStatus::paused) ||
         record.install_status == code(InstallStatus::installing);
}

Result<std::vector<DownloadRecord>> list_downloads() {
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

void emit_download_progress(platform::Shell& shell) {
  auto records = list_downloads();
  if (records) emit_records(shell, *records);
}

void emit_download_row(platform::Shell& shell, std::int64_t app_id) {
  auto records = list_downloads();
  if (!records) return;
  std::vector<DownloadRecord> one;
  for (DownloadRecord& r : *records) {
    if (r.app_id == app_id) one.push_back(std::move(r));
  }
  if (!one.empty()) emit_records(shell, one);
}

void push_progress_once(platform::Shell& shell) {
  if (!download_manager().has_active_download()) return;
  auto records = list_downloads();
  if (!records) return;
  std::vector<DownloadRecord> moving;
  for (DownloadRecord& r : *records) {
    if (keep_pushed_progress(r)) moving.push_back(std::move(r));
  }
  if (!moving.empty()) emit_records(shell, moving);
}

void start_progress_pusher(platform::Shell& shell) {
  schedule_push(shell, std::make_shared<asio::steady_timer>(runtime().get_executor()));
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome download_data(CommandContext&, const Args&) {
  auto records = list_downloads();
  if (!records) return make_error(records.error());
  return to_json(*records);
}

}  // namespace vemora::commands
