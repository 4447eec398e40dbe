/*
 * Holds the SQL for table `download` on top of the generic row functions. Reads pass only the
 * clause that follows the select and get typed rows back; single-row inserts and updates go
 * through the row mapping, while deletes and the start-up repairs run their own statements. Values
 * are bound as parameters, with state codes taken from the enums. The bulk operations share one
 * helper and return early on an empty list.
 */
#include "entities/download_store.h"

namespace vemora {
namespace {

// One statement for a list of ids: `sql` ends with "IN (", and the ids are
// bound after `params`.
Status execute_for_ids(db::Connection& connection, std::string sql, std::vector<db::Value> params,
                       std::span<const std::int64_t> app_ids) {
  // Adds one placeholder and one bound value per id, keeping both in step. Ids 7 and 9 turn `IN (`
  // into `IN (?, ?)`, with 7 and 9 last in `params`. The statement's earlier placeholders must
  // therefore all come before the id list. With no ids the text would end in `IN ()`, which the
  // callers avoid by returning first.
  for (std::size_t i = 0; i < app_ids.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    params.emplace_back(app_ids[i]);
  }
  sql += ')';
  auto done = connection.execute(sql, params);
  if (!done) return make_error(done.error());
  return {};
}

}  // namespace

db::ChangeSet copy_download_row(const DownloadRow& row) { return download_change_set(row); }

// Returning by value makes the copy, so marking columns on the result leaves the caller's set as
// it was.
db::ChangeSet clone_download_row(const db::ChangeSet& changes) { return changes; }

Result<std::optional<DownloadRow>> find_download(db::Connection& connection, std::int64_t app_id) {
  return db::select_by_key<DownloadRow>(connection, db::Value{app_id});
}

Result<std::vector<DownloadRow>> all_downloads(db::Connection& connection) {
  return db::select_rows<DownloadRow>(connection);
}

Result<std::vector<DownloadRow>> downloads_newest_first(db::Connection& connection) {
  // `app_id` settles the order of rows created in the same millisecond, so repeated reads list
  // them alike.
  return db::select_rows<DownloadRow>(connection, "ORDER BY \"created_at\" DESC, \"app_id\" ASC");
}

Result<std::vector<DownloadRow>> queued_or_running_downloads(db::Connection& connection) {
  // Asks for both codes although `downloading` is not meant to be stored, so a row that holds it
  // anyway is still found.
  const db::Value params[] = {db::Value{code(DownloadStatus::queued)}, db::Value{code(DownloadStatus::downloading)}};
  return db::select_rows<DownloadRow>(connection, "WHERE \"status\" IN (?, ?)", params);
}

Result<std::vector<DownloadRow>> paused_downloads_newest_first(db::Connection& connection) {
  const db::Value params[] = {db::Value{code(DownloadStatus::paused)}};
  return db::select_rows<DownloadRow>(connection, "WHERE \"status\" = ? ORDER BY \"created_at\" DESC, \"app_id\" ASC",
                                      params);
}

Status insert_download(db::Connection& connection, const DownloadRow& row) { return db::insert(connection, row); }

Result<DownloadRow> update_download(db::Connection& connection, const db::ChangeSet& changes) {
  return db::update_row<DownloadRow>(connection, changes);
}

Status delete_download(db::Connection& connection, std::int64_t app_id) {
  const db::Value params[] = {db::Value{app_id}};
  auto done = connection.execute("DELETE FROM \"download\" WHERE \"app_id\" = ?", params);
  // Only a failed statement is reported; the result's value is not looked at, so the caller does
  // not learn whether a row was there.
  if (!done) return make_error(done.error());
  return {};
}

Status delete_downloads(db::Connection& connection, std::span<const std::int64_t> app_ids) {
  if (app_ids.empty()) return {};
  return execute_for_ids(connection, "DELETE FROM \"download\" WHERE \"app_id\" IN (", {}, app_ids);
}

Status pause_interrupted_downloads(db::Connection& connection, std::span<const std::int64_t> app_ids) {
  if (app_ids.empty()) return {};
  // Parameters follow the placeholders from left to right: the new status, the two old ones, then
  // the ids. For ids 7 and 9 that is 2, 0, 1, 7, 9. The status test keeps a listed row that is
  // already completed or failed from being turned back to paused.
  return execute_for_ids(connection,
                         "UPDATE \"download\" SET \"status\" = ? WHERE \"status\" IN (?, ?) AND \"app_id\" IN (",
                         {db::Value{code(DownloadStatus::paused)}, db::Value{code(DownloadStatus::queued)},
                          db::Value{code(DownloadStatus::downloading)}},
                         app_ids);
}

Result<std::vector<DownloadRow>> installing_downloads(db::Connection& connection) {
  const db::Value params[] = {db::Value{code(InstallStatus::installing)}};
  return db::select_rows<DownloadRow>(connection, "WHERE \"install_status\" = ?", params);
}

Status reset_interrupted_installs(db::Connection& connection, std::span<const std::int64_t> app_ids) {
  if (app_ids.empty()) return {};
  // Binds 0 as the new value and 1 as the required old one, then the ids. A listed row that is
  // already installed or failed keeps its state, and the download's own `status` is not touched.
  return execute_for_ids(
      connection, "UPDATE \"download\" SET \"install_status\" = ? WHERE \"install_status\" = ? AND \"app_id\" IN (",
      {db::Value{code(InstallStatus::not_installed)}, db::Value{code(InstallStatus::installing)}}, app_ids);
}

}  // namespace vemora
