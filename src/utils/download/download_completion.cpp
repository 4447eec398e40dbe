#include "utils/download/download_completion.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "api/http_client.h"
#include "entities/download_store.h"
#include "support/log.h"
#include "support/runtime.h"
#include "utils/database/get_db.h"
#include "utils/download/download_installer.h"
#include "utils/download/download_key_lock.h"
#include "utils/download/download_list.h"
#include "utils/download/finished_file.h"
#include "utils/download/partial_file.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

constexpr auto kFirstRetry = 1s;
constexpr auto kLongestRetry = 30s;

std::int64_t unix_millis_now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// An end of a download that its row does not record yet.
struct PendingEnd {
  DownloadOutcome outcome;
  std::optional<std::string> moved_to;
  bool found_on_disk = false;  // no transfer of this process: no generation to check
};

// The waiting ends, by app. Each app's entry is read and replaced under
// that app's lock; the map itself under `mutex`.
struct Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<std::int64_t, std::shared_ptr<PendingEnd>> ends;
};

Waiting& waiting() {
  static auto* kept = new Waiting();  // outlives retry threads still running at exit
  return *kept;
}

std::shared_ptr<PendingEnd> waiting_end(std::int64_t app_id) {
  Waiting& w = waiting();
  std::lock_guard guard(w.mutex);
  auto it = w.ends.find(app_id);
  return it == w.ends.end() ? nullptr : it->second;
}

void keep_waiting(std::int64_t app_id, const std::shared_ptr<PendingEnd>& end) {
  Waiting& w = waiting();
  std::lock_guard guard(w.mutex);
  w.ends[app_id] = end;
}

void stop_waiting(std::int64_t app_id, const std::shared_ptr<PendingEnd>& end) {
  Waiting& w = waiting();
  {
    std::lock_guard guard(w.mutex);
    auto it = w.ends.find(app_id);
    if (it == w.ends.end() || it->second != end) return;
    w.ends.erase(it);
  }
  w.changed.notify_all();
}

// Sleeps `delay`, or less when the end stops waiting; whether it still waits.
bool still_waiting_after(std::int64_t app_id, const std::shared_ptr<PendingEnd>& end, std::chrono::seconds delay) {
  Waiting& w = waiting();
  std::unique_lock guard(w.mutex);
  const auto gone = [&] {
    auto it = w.ends.find(app_id);
    return it == w.ends.end() || it->second != end;
  };
  return !w.changed.wait_for(guard, delay, gone);
}

enum class Attempt { recorded, stale, store_failed };

struct AttemptResult {
  Attempt attempt = Attempt::stale;
  std::optional<DownloadRow> row;  // recorded: as written
  std::string error;               // store_failed: the store's text
};

AttemptResult store_failed(std::string error) { return {Attempt::store_failed, std::nullopt, std::move(error)}; }

// Under the app's lock: one try at writing the end into the row.
AttemptResult apply_end(db::Connection& connection, std::int64_t app_id, PendingEnd& end,
                        std::optional<bool> need_launch) {
  const DownloadOutcome& outcome = end.outcome;
  if (!end.found_on_disk && !download_manager().is_latest_generation(download_key(app_id), outcome.generation)) {
    return {};
  }
  auto found = find_download(connection, app_id);
  if (!found) return store_failed(found.error());
  if (!found->has_value()) return {};
  const DownloadRow& stored = **found;
  if (stored.local_path != outcome.path) return {};  // the row moved on to another file
  db::ChangeSet changes = copy_download_row(stored);
  if (outcome.status == TransferStatus::completed) {
    if (!end.moved_to) {
      auto moved = move_to_final_name(outcome.path);
      if (moved) {
        end.moved_to = *moved;
        keep_validator(outcome.path, std::nullopt);  // a file found whole on disk may still have one
      } else {
        changes.set("status", code(DownloadStatus::failed)).set("error", moved.error());
      }
    }
    if (end.moved_to) {
      changes.set("local_path", *end.moved_to)
          .set("status", code(DownloadStatus::completed))
          .set("completed_at", unix_millis_now());
      // The installer check holds the file to this length. The
      // catalogue's size counted in the transfer: it bounds a body without
      // a length, and without an md5 the file must have it.
      changes.set("file_size", static_cast<std::int64_t>(outcome.length));
    }
  } else {
    changes.set("status", code(DownloadStatus::failed)).set("error", stored_error_text(outcome));
  }
  if (need_launch) changes.set("need_launch", std::int64_t{*need_launch ? 1 : 0});
  auto written = update_download(connection, changes);
  if (!written) return store_failed(written.error());
  return {Attempt::recorded, std::move(written).value(), {}};
}

// One try under the app's lock; true when the end is settled (recorded or
// stale). A retry whose end a command has settled meanwhile does nothing.
bool try_end(platform::Shell& shell, std::int64_t app_id, const std::shared_ptr<PendingEnd>& end, bool retry) {
  std::optional<DownloadRow> written;
  {
    auto guard = lock_download(app_id);
    if (retry && waiting_end(app_id) != end) return true;
    auto connection = get_db();
    AttemptResult result =
        connection ? apply_end(*connection, app_id, *end, std::nullopt) : store_failed(connection.error());
    if (result.attempt == Attempt::store_failed) {
      if (!retry) {
        print_line("[download] the end of app " + std::to_string(app_id) + " waits for the store: " + result.error);
      }
      keep_waiting(app_id, end);
      return false;
    }
    stop_waiting(app_id, end);
    if (result.attempt == Attempt::stale) return true;
    written = std::move(result.row);
  }
  emit_download_row(shell, app_id);
  install_if_asked(shell, *written);
  return true;
}

void retry_until_settled(platform::Shell& shell, std::int64_t app_id, std::shared_ptr<PendingEnd> end) {
  try {
    spawn_thread([&shell, app_id, end] {
      for (auto delay = std::chrono::seconds(kFirstRetry);; delay = std::min(delay * 2, kLongestRetry)) {
        if (!still_waiting_after(app_id, end, delay)) return;
        if (try_end(shell, app_id, end, true)) return;
      }
    });
  } catch (const std::system_error&) {
    // No thread: the end waits for the next command or start.
  }
}

}  // namespace

std::string stored_error_text(const DownloadOutcome& outcome) {
  switch (outcome.kind) {
    case FailureKind::network:
    case FailureKind::gone: return "网络错误";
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
  auto end = std::make_shared<PendingEnd>(PendingEnd{outcome, std::nullopt});
  if (!try_end(shell, app_id, end, false)) retry_until_settled(shell, app_id, std::move(end));
}

Result<std::optional<DownloadRow>> record_unrecorded_end(db::Connection& connection, const DownloadRow& row,
                                                         std::optional<bool> need_launch) {
  const std::int64_t app_id = row.app_id;
  if (auto end = waiting_end(app_id)) {
    AttemptResult result = apply_end(connection, app_id, *end, need_launch);
    if (result.attempt == Attempt::store_failed) return make_error(result.error);
    stop_waiting(app_id, end);
    if (result.attempt == Attempt::recorded) return std::move(result.row);
  }
  auto rows = all_downloads(connection);
  if (!rows) return make_error(rows.error());
  auto found = find_finished_file(row, *rows);
  if (!found) return std::optional<DownloadRow>();
  DownloadOutcome outcome;
  outcome.status = TransferStatus::completed;
  outcome.path = row.local_path;
  outcome.length = found->length;
  auto end = std::make_shared<PendingEnd>(PendingEnd{outcome, std::nullopt, true});
  if (found->moved) end->moved_to = found->path;
  AttemptResult result = apply_end(connection, app_id, *end, need_launch);
  if (result.attempt == Attempt::store_failed) {
    if (end->moved_to) keep_waiting(app_id, end);  // the name it now has is known only here
    return make_error(result.error);
  }
  return std::move(result.row);
}

void install_if_asked(platform::Shell& shell, const DownloadRow& row) {
  if (row.status != code(DownloadStatus::completed) || row.need_launch != 1) return;
  // The installer waits for the user for as long as the user takes: on a
  // thread of its own, never on the wait pool that pause and delete need.
  const std::int64_t app_id = row.app_id;
  spawn_thread([&shell, app_id] { run_download_installer(shell, app_id); });
}

std::optional<std::string> forget_unrecorded_end(std::int64_t app_id) {
  auto end = waiting_end(app_id);
  if (!end) return std::nullopt;
  stop_waiting(app_id, end);
  return end->moved_to;
}

bool has_unrecorded_end(std::int64_t app_id) { return waiting_end(app_id) != nullptr; }

bool wait_for_recorded_ends(std::chrono::milliseconds limit) {
  Waiting& w = waiting();
  std::unique_lock guard(w.mutex);
  return w.changed.wait_for(guard, limit, [&] { return w.ends.empty(); });
}

}  // namespace vemora
