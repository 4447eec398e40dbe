// Rebuilding a table from its model without losing its rows.
//
// `recreate_table` copies the table into "<table>_backup" (committed on its
// own), then drops the table, creates it from the model and puts the rows
// back in ONE transaction, and drops the copy only when every row is back.
// A crash at any point therefore leaves either the old table or the rebuilt
// one, with the copy beside it. A copy found later under that name (an
// interrupted rebuild) is never taken as current: `merge_leftover_backup`
// inserts only its rows whose key the table lacks (current rows win) and
// drops it once all are in; a rebuild that meets one appends the current
// rows to it, and later rows win on restore. A copy kept on purpose (rows
// that could not be put back, by the rebuild or by the merge) is renamed at
// once to "<table>_kept_<unix seconds>_<n>", which no start-up reads, so
// rows deleted later never return from it; the rename is logged once.
// Values are copied by their storage class and converted to the model's
// column type where nothing is lost (the integer 5 and the text "5", a whole
// real and an integer); a column the copy lacks, or NULL, becomes 0 or '',
// except the key: a row without its key, or one that cannot be stored
// without loss, counts as failed and stays in the copy. Column names match
// as SQLite matches them, without regard to ASCII letter case. Every value is bound; identifiers come from the model only.
// Messages go to standard output, one line each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"

namespace vemora::db {

// One row of a copy: its cells by column name, read by storage class.
using BackupRow = ResultRow;

struct RestoreCounts {
  int restored = 0;
  int failed = 0;
  // The error with which SQLite rolled the whole transaction back (a full
  // disk, an I/O error); the rows after it were not tried.
  std::string aborted;
};

std::string backup_table_name(const TableModel& model);

// Makes (or extends) the copy and reads all its rows in copy order.
Result<std::vector<BackupRow>> backup_table(Connection& connection, const TableModel& model);
Status drop_backup_table(Connection& connection, const TableModel& model);

// How a restored row meets a row with the same key.
enum class OnConflict { replace, keep_existing };

// Puts `rows` into the table within the caller's transaction, one bound
// insert per row; a failed row is printed and counted, the others go on,
// unless the failure ended the transaction: then nothing more is written.
RestoreCounts restore_rows(Connection& connection, const TableModel& model, const std::vector<BackupRow>& rows,
                           OnConflict on_conflict);

// `restore_rows` in a transaction of its own, with the summary line; fails
// with "数据恢复过程中有 N 条记录失败" when any row failed. An empty list only
// prints "表 t 没有数据需要恢复".
Status restore_table_rows(Connection& connection, const TableModel& model, const std::vector<BackupRow>& rows);

// The values a backup row gives the model's columns, or why it cannot.
Result<std::vector<Value>> model_values(const TableModel& model, const BackupRow& row);

// How a rebuild ended when it did not fail.
enum class RebuildEnd { rebuilt, kept_backup_failed };

// Fails only when the table cannot be inspected, dropped or created (the
// transaction then leaves the table as it was). A failed backup rebuilds
// nothing: the table stays as it is and `kept_backup_failed` is answered.
Result<RebuildEnd> recreate_table(Connection& connection, const TableModel& model, std::string* backup_error = nullptr);

// Folds a leftover copy into the table; never fails, prints what it did.
void merge_leftover_backup(Connection& connection, const TableModel& model);

// Test hook: called at "after_backup", "after_drop", "after_create" and
// "mid_restore" of every rebuild. Null (the default) does nothing.
using CrashPointHook = void (*)(std::string_view point);
void set_rebuild_crash_hook(CrashPointHook hook);

}  // namespace vemora::db
