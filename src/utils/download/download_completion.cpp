#include "utils/download/download_completion.h"

#include <chrono>

#include "api/http_client.h"
#include "entities/download_store.h"
#include "platform/download_files.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/download/download_installer.h"
#include "utils/download/download_key_lock.h"
#include "utils/download/download_list.h"
#include "utils/download/local_file_name.h"

namespace vemora {
namespace {

constexpr int kFreeNameAttempts = 100;

std::int64_t unix_millis_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The final name, or the move's error text.
Result<std::string> move_to_final_name(const std::string& path) {
  const std::string final_path = strip_tmp_suffix(path);
  if (final_path == path) return make_error("安装文件不存在，请重新下载");
  std::string last_error;
  for (int attempt = 1; attempt <= kFreeNameAttempts; ++attempt) {
    const std::string candidate = free_final_name(final_path, attempt);
    bool exists = false;
    auto moved = platform::rename_no_replace(path, candidate, &exists);
    if (moved) return candidate;
    last_error = moved.error();
    if (!exists) break;
  }
  return make_error(last_error);
}

}  // namespace

std::string stored_error_text(const DownloadOutcome& outcome) {
  switch (outcome.kind) {
    case FailureKind::network: return "网络错误";
    case FailureKind::disk_full: return "磁盘空间不足";
    case FailureKind::path_missing: return "下载路径不存在";
    default: break;
  }
  if (is_network_failure(outcome.error)) return "网络错误";
  return outcome.error;
}

void on_download_event(platform::Shell& shell, std::int64_t app_id, DownloadOutcome outcome) {
  if (outcome.status == TransferStatus::cancelled) return;
  spawn_wait([&shell, app_id, outcome = std::move(outcome)] { on_download_finished(shell, app_id, outcome); });
}

void on_download_finished(platform::Shell& shell, std::int64_t app_id, const DownloadOutcome& outcome) {
  if (outcome.status != TransferStatus::completed && outcome.status != TransferStatus::failed) return;
  bool launch = false;
  bool completed = false;
  {
    auto guard = lock_download(app_id);
    if (!download_manager().is_latest_generation(download_key(app_id), outcome.generation)) return;
    auto connection = get_db();
    if (!connection) return;
    auto row = find_download(*connection, app_id);
    if (!row || !row->has_value()) return;
    const DownloadRow& stored = **row;
    if (stored.local_path != outcome.path) return;  // the row moved on to another file
    launch = stored.need_launch == 1;
    db::ChangeSet changes = copy_download_row(stored);
    if (outcome.status == TransferStatus::completed) {
      auto final_path = move_to_final_name(stored.local_path);
      if (final_path) {
        changes.set("local_path", *final_path)
            .set("status", code(DownloadStatus::completed))
            .set("completed_at", unix_millis_now());
        // The installer check holds the file to this length, not to the
        // catalogue's size, which only shows in the list.
        changes.set("file_size", static_cast<std::int64_t>(outcome.length));
        completed = true;
      } else {
        changes.set("status", code(DownloadStatus::failed)).set("error", final_path.error());
      }
    } else {
      changes.set("status", code(DownloadStatus::failed)).set("error", stored_error_text(outcome));
    }
    if (!update_download(*connection, changes)) return;
  }
  emit_download_row(shell, app_id);
  // The installer waits for the user for as long as the user takes: on a
  // thread of its own, never on the wait pool that pause and delete need.
  if (completed && launch) spawn_thread([&shell, app_id] { run_download_installer(shell, app_id); });
}

}  // namespace vemora
