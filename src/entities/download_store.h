// The reads and writes of table `download` that the download services use.
//
// Every operation works on the caller's connection and answers the database
// layer's error text on failure. "Store order" is the table's own order (by
// `app_id`); newest-first reads break ties in store order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "entities/download.h"

namespace vemora {

// A change set with all 18 columns unchanged; mark what changes, then save.
db::ChangeSet copy_download_row(const DownloadRow& row);
// An equal change set: every state and value copied.
db::ChangeSet clone_download_row(const db::ChangeSet& changes);

Result<std::optional<DownloadRow>> find_download(db::Connection& connection, std::int64_t app_id);
Result<std::vector<DownloadRow>> all_downloads(db::Connection& connection);
Result<std::vector<DownloadRow>> downloads_newest_first(db::Connection& connection);
// Rows queued or downloading.
Result<std::vector<DownloadRow>> queued_or_running_downloads(db::Connection& connection);
// Paused rows, newest first.
Result<std::vector<DownloadRow>> paused_downloads_newest_first(db::Connection& connection);

// All 18 columns; an existing key fails.
Status insert_download(db::Connection& connection, const DownloadRow& row);
// Writes the set columns of the row with the set's `app_id`; no such row fails.
Result<DownloadRow> update_download(db::Connection& connection, const db::ChangeSet& changes);
Status delete_download(db::Connection& connection, std::int64_t app_id);
// One statement for the whole list; an empty list deletes nothing.
Status delete_downloads(db::Connection& connection, std::span<const std::int64_t> app_ids);

// Start-up: of these rows, the queued and downloading ones become paused.
Status pause_interrupted_downloads(db::Connection& connection, std::span<const std::int64_t> app_ids);
// Rows whose install is marked as running.
Result<std::vector<DownloadRow>> installing_downloads(db::Connection& connection);
// Start-up: of these rows, the installing ones (left by a crash) become not installed.
Status reset_interrupted_installs(db::Connection& connection, std::span<const std::int64_t> app_ids);

}  // namespace vemora
