// What happens when a transfer ends: the row records the outcome.
//
// `on_download_event` is the task's one-shot callback; it runs on the
// worker thread and only hands the outcome to the wait pool, where
// `on_download_finished` runs. A cancelled transfer changes nothing.
// An outcome applies only while it belongs to the app's current download:
// its generation is still the key's latest and the row still names its
// file; a stale one is dropped, so it never completes a newer download or
// renames a file that is still being written. A completed (verified) file
// is moved to its name without ".tmp", never over another file (a free
// name "name (2).exe" instead); a failed move is a failure. The row then
// holds completed, the final path and the time, or failed and the text
// the user sees ("网络错误", "磁盘空间不足", "下载路径不存在" by the
// failure's kind; other texts unchanged). One "download_progress" with the
// row follows. With need_launch 1 a completed file goes on to the installer
// run (installer_hook.h) on a thread of its own.
//
// Outcomes the store refuses. A store that cannot take the row (another
// process's lock, a full disk, a file that cannot be opened) must not lose
// a finished download: the outcome waits, with the final name its file was
// moved to, and is tried again on a thread of its own (after 1 s, then
// less often, at least every 30 s) until it is recorded or found stale, or
// the process ends. The commands that would queue a transfer record it
// first (`record_unrecorded_end`), and so does the next start for a file
// the process left behind (finished_file.h). Waiting outcomes are
// process-wide, one per app, read and changed under the app's lock
// (download_key_lock.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "entities/download.h"
#include "platform/shell.h"
#include "utils/database/connection.h"
#include "utils/download/download_manager.h"

namespace vemora {

void on_download_event(platform::Shell& shell, std::int64_t app_id, DownloadOutcome outcome);
void on_download_finished(platform::Shell& shell, std::int64_t app_id, const DownloadOutcome& outcome);

// The stored text for a failed transfer.
std::string stored_error_text(const DownloadOutcome& outcome);

// Under the app's lock, for a row read under it with no task in the
// manager: records the end the row is missing, a waiting outcome or else a
// finished file on disk (moved to its final name first), instead of letting
// it be fetched again. `need_launch`, when given, is written with it.
// Answers the row as written, nothing when there was no end to record, or
// the store's error (a file already moved then waits for the next try).
Result<std::optional<DownloadRow>> record_unrecorded_end(db::Connection& connection, const DownloadRow& row,
                                                         std::optional<bool> need_launch = std::nullopt);
// A row that `record_unrecorded_end` wrote goes on to its installer when it
// is completed with need_launch 1.
void install_if_asked(platform::Shell& shell, const DownloadRow& row);

// Under the app's lock, for a deleted download: a waiting outcome is
// dropped; answers the final name its file was moved to, if any.
std::optional<std::string> forget_unrecorded_end(std::int64_t app_id);
bool has_unrecorded_end(std::int64_t app_id);

// Tests: whether no outcome waits any more within `limit`.
bool wait_for_recorded_ends(std::chrono::milliseconds limit);

}  // namespace vemora
