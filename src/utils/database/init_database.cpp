/*
 * Brings each model's table into shape at start-up. For each table a step opens a connection,
 * checks the version record, then migrates or creates the table and proves it with a trial insert
 * that is rolled back. A failed migration or trial leads to a rebuild, unless a lock or an
 * unwritable file is the cause. Lock failures repeat the whole step on a new connection. An error
 * ends the run, whereas a table kept after a failed backup lets the others proceed and is reported
 * at the end.
 */
#include "utils/database/init_database.h"

#include <sqlite3.h>

#include <optional>

#include "entities/models.h"
#include "support/log.h"
#include "utils/database/change_set.h"
#include "utils/database/db_version.h"
#include "utils/database/get_db.h"
#include "utils/database/lock_wait.h"
#include "utils/database/rebuild.h"
#include "utils/database/schema.h"
#include "utils/database/table_ops.h"

namespace vemora::db {
namespace {

std::string tag(std::string_view text) { return "[DB_INIT] " + std::string(text); }

ChangeSet probe_row(const TableModel& model) {
  ChangeSet changes(model);
  // Marked unchanged, a column is still written by an insert, so the trial row covers the full
  // model.
  for (const ColumnDef& column : model.columns) changes.unchanged(column.name, zero_value(column.type));
  return changes;
}

// The table's own key is the model's key column and nothing else.
bool keyed_like_model(Connection& connection, const TableModel& model) {
  auto info = table_info(connection, model.name);
  // Unreadable table info counts as no match, so the insert error stands.
  if (!info) return false;
  int keys = 0;
  bool model_key = false;
  for (const ColumnInfo& c : *info) {
    if (!c.pk) continue;
    ++keys;
    // Each key column overwrites this flag, but with exactly one key it is that column's verdict.
    model_key = c.name == model.key_name();
  }
  return keys == 1 && model_key;
}

// A failed rebuild whose table was kept: the step goes on to the next table.
struct StepEnd {
  // Why the table was kept, or empty when the step completed.
  std::optional<std::string> kept;
};

// Three outcomes: an error when the rebuild fails outright, a reason in `kept` when the backup
// failed and the old table stays, or an empty end when the table was rebuilt.
Result<StepEnd> rebuild(Connection& connection, const TableModel& model) {
  std::string backup_error;
  auto end = recreate_table(connection, model, &backup_error);
  if (!end) return make_error(end.error());
  if (*end == RebuildEnd::kept_backup_failed) {
    const std::string text =
        "table " + std::string(model.name) + " kept without rebuild, backup failed: " + backup_error;
    log_line(tag("Table recreation failed: ") + text);
    return StepEnd{text};
  }
  return StepEnd{};
}

// A lock or a file that cannot be written fails the same statements on the
// rebuilt table: it is no fault of the table, and a rebuild risks its rows.
bool rebuild_cannot_mend(const Connection& connection) {
  // Reads the code of the latest failure on the connection, so call it right after the failed
  // operation.
  return is_lock_code(connection.last_error_code()) || is_read_only_code(connection.last_error_code());
}

// `failed_code` receives the connection's last error code when the step fails.
Result<StepEnd> table_step(const TableModel& model, int& failed_code) {
  const std::string t(model.name);
  log_line(tag("Initializing " + t + " table..."));
  auto opened = get_db();
  if (!opened) return make_error(opened.error());
  Connection& connection = *opened;
  // Copies the code on every return path. It is declared after `opened` and therefore destroyed
  // before it, while the connection still exists. If opening fails, this is never reached and the
  // caller's 0 stays, so no retry follows.
  struct CodeOnExit {
    Connection& connection;
    int& code;
    ~CodeOnExit() { code = connection.last_error_code(); }
  } code_on_exit{connection, failed_code};
  // Only a failure matters here; the tables are processed whether or not the version matched.
  if (auto version = check_db_version(connection); !version) return make_error(version.error());
  auto exists = table_exists(connection, model.name);
  if (!exists) return make_error(exists.error());
  log_line(tag("Processing table: " + t));
  log_line(tag(std::string("Table exists: ") + (*exists ? "true" : "false")));
  if (*exists) {
    log_line(tag("Table " + t + " exists, attempting structure migration"));
    if (auto migrated = migrate_table_columns(connection, model); migrated) {
      log_line(tag("Table " + t + " structure migration successful"));
      merge_leftover_backup(connection, model);
    } else if (rebuild_cannot_mend(connection)) {
      log_line(tag("Table structure migration failed: " + migrated.error() + ", table kept as it is"));
      return make_error(migrated.error());
    } else {
      log_line(tag("Table structure migration failed: " + migrated.error() +
                   ", attempting table recreation (WARNING: This will cause data loss)"));
      auto rebuilt = rebuild(connection, model);
      // A kept table skips the trial insert below, which would only ask for another rebuild.
      if (!rebuilt || rebuilt->kept) return rebuilt;
    }
  } else {
    log_line(tag("Table " + t + " does not exist, creating new table"));
    if (auto created = create_table_for_entity(connection, model); !created) return make_error(created.error());
    merge_leftover_backup(connection, model);
  }
  if (auto probed = probe_table(connection, model); !probed) {
    if (rebuild_cannot_mend(connection)) {
      log_line(tag("Insert validation failed: " + probed.error() + ", table kept as it is"));
      return make_error(probed.error());
    }
    log_line(tag("Insert validation failed: " + probed.error() + ", attempting table recreation"));
    auto rebuilt = rebuild(connection, model);
    if (!rebuilt || rebuilt->kept) return rebuilt;
  }
  log_line(tag("Table " + t + " initialization completed"));
  return StepEnd{};
}

// A step that met another process's lock runs again once its connection is gone.
Result<StepEnd> table_step_waiting_out_locks(const TableModel& model) {
  for (int attempt = 1;; ++attempt) {
    int failed_code = 0;
    auto step = table_step(model, failed_code);
    // Success, a failure other than a lock, or the last attempt ends the loop. By now `table_step`
    // has dropped its connection, so the next attempt does not hold on to the old one.
    if (step || !is_lock_code(failed_code) || attempt == kLockAttempts) return step;
    log_line(tag("Table " + std::string(model.name) + " is locked by another connection, trying again"));
  }
}

}  // namespace

Status probe_table(Connection& connection, const TableModel& model) {
  auto transaction = Transaction::begin(connection);
  if (!transaction) return make_error(transaction.error());
  // The trial key is a zero value, which a real row may already use.
  Status inserted = insert_row(connection, probe_row(model));
  // The code is read before the rollback, because a failing rollback would overwrite it. A primary
  // key clash on the model's own key means only that such a row exists, so it passes as success.
  const bool key_taken =
      !inserted && connection.last_error_code() == SQLITE_CONSTRAINT_PRIMARYKEY && keyed_like_model(connection, model);
  if (auto rolled_back = transaction->rollback(); !rolled_back) return rolled_back;
  if (key_taken) return {};
  return inserted;
}

Status init_database() {
  log_line(tag("Starting database initialization..."));
  std::optional<std::string> first_kept;
  for (const TableModel& model : table_models()) {
    auto step = table_step_waiting_out_locks(model);
    if (!step) return make_error(step.error());
    // Later kept tables are logged in their own steps; only the first reason is returned.
    if (step->kept && !first_kept) first_kept = step->kept;
  }
  if (first_kept) return make_error(*first_kept);
  log_line(tag("All tables initialized successfully!"));
  return {};
}

}  // namespace vemora::db
