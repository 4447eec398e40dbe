/*
 * Rebuilds a table from its model by copying its rows to a backup table, recreating the table in
 * one transaction and inserting the rows again, converted to the model's types. The rebuild and
 * the merge of a leftover copy both read the copy in rowid order and pass its rows to
 * `restore_rows`, which turns each one into bound values and runs one insert for it. That function
 * needs a transaction opened by its caller, and a filled `aborted` in its counts tells the caller
 * not to commit. The copy is dropped or renamed only after the commit, so until then the old rows
 * also exist outside the transaction.
 */
#include "utils/database/rebuild.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <charconv>
#include <cmath>
#include <limits>

#include "support/ascii.h"
#include "support/log.h"
#include "utils/database/schema.h"

namespace vemora::db {
namespace {

std::atomic<CrashPointHook> crash_hook{nullptr};

void crash_point(std::string_view point) {
  if (CrashPointHook hook = crash_hook.load()) hook(point);
}

std::string name_of(const TableModel& model) { return std::string(model.name); }

// Exactly the decimal form SQLite would print for an integer.
std::optional<std::int64_t> canonical_integer(const std::string& text) {
  std::int64_t out = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  // Printing the number again rejects text that parses but would not come back the same: "007"
  // gives 7 and "-0" gives 0, so both are refused, while "-12" passes.
  if (std::to_string(out) != text) return std::nullopt;
  return out;
}

std::optional<std::int64_t> whole_real(double d) {
  // 2^63 as a double; every double below it in magnitude fits an int64.
  constexpr double kLimit = 9223372036854775808.0;
  // The range is checked before the cast because converting an out-of-range double to an integer
  // is undefined. 5.0 gives 5 and 5.5 is refused; -2^63 is accepted, but 2^63 is not, as it is one
  // above the largest int64.
  if (!std::isfinite(d) || d != std::floor(d) || d >= kLimit || d < -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// `to_chars` without a precision writes the shortest text that reads back as the same double, so
// 0.1 becomes "0.1" and not a long run of digits.
std::string shortest_real(double d) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string();
}

Error loss(const ColumnDef& column, const Value& v) {
  return make_error("column `" + std::string(column.name) + "`: " + std::string(storage_class_name(v)) +
                    " value cannot be stored as " + std::string(declared_type(column.type)) + " without loss");
}

// SQLite matches column names without regard to ASCII letter case, so a
// copy's APP_ID is the model's app_id.
const Value* find_cell(const BackupRow& row, std::string_view column) {
  // An exact match wins over one that differs only in letter case. The pointer refers to a cell
  // inside `row`, so it must not be used after the row is gone.
  if (const Value* exact = row.find(column)) return exact;
  for (std::size_t i = 0; i < row.names().size(); ++i) {
    if (ascii_iequals(row.names()[i], column)) return &row.cells()[i];
  }
  return nullptr;
}

// Turns one cell into the value to bind for `column`; a null pointer means the copy has no such
// column. An integer column takes 5, 5.0 and "5" as 5 but refuses 5.5 and "5.5". A text column
// takes numbers in decimal form. Blobs, and infinities in either kind of column, end in `loss`.
Result<Value> convert(const ColumnDef& column, const Value* cell) {
  // A filled-in key would make every such row the same row.
  if (column.primary_key && (cell == nullptr || is_null(*cell))) {
    return make_error("column `" + std::string(column.name) + "`: the key is missing");
  }
  if (cell == nullptr || is_null(*cell)) return zero_value(column.type);
  if (column.type == ColumnType::integer) {
    if (const auto* n = std::get_if<std::int64_t>(cell)) return Value{*n};
    if (const auto* d = std::get_if<double>(cell)) {
      if (auto n = whole_real(*d)) return Value{*n};
    }
    if (const auto* s = std::get_if<std::string>(cell)) {
      if (auto n = canonical_integer(*s)) return Value{*n};
    }
    return loss(column, *cell);
  }
  if (const auto* s = std::get_if<std::string>(cell)) return Value{*s};
  if (const auto* n = std::get_if<std::int64_t>(cell)) return Value{std::to_string(*n)};
  if (const auto* d = std::get_if<double>(cell); d != nullptr && std::isfinite(*d)) return Value{shortest_real(*d)};
  return loss(column, *cell);
}

// For a table t with key id and a column name, `replace` gives INSERT INTO "t" ("id", "name")
// VALUES (?, ?) ON CONFLICT("id") DO UPDATE SET "id" = excluded."id", "name" = excluded."name".
// The placeholders follow the model's column order, the same order in which `model_values` returns
// its values.
std::string insert_all_statement(const TableModel& model, OnConflict on_conflict) {
  std::string names;
  std::string marks;
  std::string updates;
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    const std::string column = quote_identifier(model.columns[i].name);
    if (i > 0) {
      names += ", ";
      marks += ", ";
      updates += ", ";
    }
    names += column;
    marks += '?';
    updates += column + " = excluded." + column;
  }
  std::string sql = "INSERT INTO " + quote_identifier(model.name) + " (" + names + ") VALUES (" + marks + ")";
  sql += " ON CONFLICT(" + quote_identifier(model.key_name()) + ") DO ";
  sql += on_conflict == OnConflict::replace ? "UPDATE SET " + updates : std::string("NOTHING");
  return sql;
}

// A copy left from before: give it every model column, then append the
// current rows, so the copy holds all the table's rows before anything drops.
Status extend_existing_copy(Connection& connection, const TableModel& model) {
  const std::string copy = backup_table_name(model);
  auto copy_info = table_info(connection, copy);
  if (!copy_info) return make_error(copy_info.error());
  auto table_columns = table_info(connection, model.name);
  if (!table_columns) return make_error(table_columns.error());
  auto has = [](const std::vector<ColumnInfo>& info, std::string_view name) {
    for (const ColumnInfo& c : info) {
      if (ascii_iequals(c.name, name)) return true;
    }
    return false;
  };
  auto transaction = Transaction::begin(connection);
  if (!transaction) return make_error(transaction.error());
  std::string shared;
  for (const ColumnDef& column : model.columns) {
    // The added column has no declared type, so SQLite stores the appended values without
    // converting them. Rows already in the copy read NULL there, which `convert` later turns into
    // the zero value, or into a failure if the column is the key.
    if (!has(*copy_info, column.name)) {
      auto added = connection.execute_script("ALTER TABLE " + quote_identifier(copy) + " ADD COLUMN " +
                                             quote_identifier(column.name));
      if (!added) return added;
    }
    // The SELECT may name only columns the table really has. A model column the table lacks is
    // left out of the list and stays NULL in the appended rows.
    if (!has(*table_columns, column.name)) continue;
    if (!shared.empty()) shared += ", ";
    shared += quote_identifier(column.name);
  }
  if (!shared.empty()) {
    auto copied = connection.execute_script("INSERT INTO " + quote_identifier(copy) + " (" + shared + ") SELECT " +
                                            shared + " FROM " + quote_identifier(model.name));
    if (!copied) return copied;
  }
  return transaction->commit();
}

// Rowid order puts the older rows of an extended copy before the current rows appended to it. A
// restore with `replace` depends on this: when a key occurs twice, the later, current row is the
// one that remains.
Result<std::vector<BackupRow>> read_copy(Connection& connection, const TableModel& model) {
  return connection.query("SELECT * FROM " + quote_identifier(backup_table_name(model)) + " ORDER BY rowid");
}

// Any schema object (table, view, index, trigger) of that name, in SQLite's
// case-insensitive sense.
Result<bool> name_taken(Connection& connection, const std::string& name) {
  const Value params[] = {Value{name}};
  auto rows = connection.query("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE", params);
  if (!rows) return make_error(rows.error());
  return !rows->empty();
}

std::int64_t unix_seconds_now() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// A copy kept on purpose (it holds rows that could not be put back) moves
// out of the way at once: start-up merges only "<t>_backup", the mark of an
// interrupted rebuild, and a kept copy merged at every start would bring
// back each row the user deleted since. The new name is
// "<t>_kept_<unix seconds>_<n>" with the first n that is free. When the
// rename fails the copy stays where it was, and the line says so.
void keep_copy_aside(Connection& connection, const TableModel& model) {
  const std::string copy = backup_table_name(model);
  const std::string stem = name_of(model) + "_kept_" + std::to_string(unix_seconds_now()) + "_";
  std::string error = "no free name";
  // The suffix separates copies renamed within the same second: if the name ending in _0 is taken,
  // _1 is tried. An error from the lookup or the rename ends the loop at once; only a taken name
  // leads to another try.
  for (int n = 0; n < 1000; ++n) {
    const std::string kept = stem + std::to_string(n);
    auto taken = name_taken(connection, kept);
    if (!taken) {
      error = taken.error();
      break;
    }
    if (*taken) continue;
    auto renamed =
        connection.execute_script("ALTER TABLE " + quote_identifier(copy) + " RENAME TO " + quote_identifier(kept));
    if (renamed) {
      print_line("备份表 " + copy + " 已保留为 " + kept);
      return;
    }
    error = renamed.error();
    break;
  }
  print_line("备份表 " + copy + " 已保留，改名失败: " + error);
}

void restore_finished_line(const TableModel& model, const RestoreCounts& counts) {
  print_line("表 " + name_of(model) + " 数据恢复完成: 成功 " + std::to_string(counts.restored) + " 条，失败 " +
             std::to_string(counts.failed) + " 条");
}

}  // namespace

void set_rebuild_crash_hook(CrashPointHook hook) { crash_hook.store(hook); }

std::string backup_table_name(const TableModel& model) { return name_of(model) + "_backup"; }

Result<std::vector<BackupRow>> backup_table(Connection& connection, const TableModel& model) {
  const std::string copy = backup_table_name(model);
  auto exists = table_exists(connection, copy);
  if (!exists) return make_error(exists.error());
  // CREATE TABLE AS SELECT carries over no primary key or NOT NULL, so a copy can hold NULLs and,
  // once extended, two rows with the same key. Either branch finishes before `recreate_table`
  // opens its own transaction, so a rollback there leaves the copy in place.
  Status made = *exists ? extend_existing_copy(connection, model)
                        : connection.execute_script("CREATE TABLE " + quote_identifier(copy) + " AS SELECT * FROM " +
                                                    quote_identifier(model.name));
  if (!made) return make_error(made.error());
  return read_copy(connection, model);
}

Status drop_backup_table(Connection& connection, const TableModel& model) {
  return connection.execute_script("DROP TABLE IF EXISTS " + quote_identifier(backup_table_name(model)));
}

// Walks the model's columns, not the row's, so extra columns in the copy are ignored. The first
// column that cannot be converted fails the whole row.
Result<std::vector<Value>> model_values(const TableModel& model, const BackupRow& row) {
  std::vector<Value> values;
  values.reserve(model.columns.size());
  for (const ColumnDef& column : model.columns) {
    auto value = convert(column, find_cell(row, column.name));
    if (!value) return make_error(value.error());
    values.push_back(std::move(value).value());
  }
  return values;
}

RestoreCounts restore_rows(Connection& connection, const TableModel& model, const std::vector<BackupRow>& rows,
                           OnConflict on_conflict) {
  RestoreCounts counts;
  // The statement is prepared once and executed again for each row. If preparing fails, the loop
  // still runs and counts the rows as failed with that error, so callers learn of it through the
  // counts.
  auto statement = connection.prepare(insert_all_statement(model, on_conflict));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With 5 rows the hook is called before the third (index 2); with a single row, before that
    // row.
    if (i == rows.size() / 2) crash_point("mid_restore");
    Status stored;
    if (!statement) {
      stored = make_error(statement.error());
    } else if (auto values = model_values(model, rows[i]); !values) {
      stored = make_error(values.error());
    } else if (auto done = statement->execute(*values); !done) {
      stored = make_error(done.error());
    }
    if (stored) {
      ++counts.restored;
    } else {
      ++counts.failed;
      print_line("恢复第 " + std::to_string(i + 1) + " 条记录失败: " + stored.error());
      // Rows after a rolled-back transaction would land outside it.
      if (sqlite3_get_autocommit(connection.handle()) != 0) {
        counts.aborted = stored.error();
        break;
      }
    }
  }
  return counts;
}

Status restore_table_rows(Connection& connection, const TableModel& model, const std::vector<BackupRow>& rows) {
  if (rows.empty()) {
    print_line("表 " + name_of(model) + " 没有数据需要恢复");
    return {};
  }
  auto transaction = Transaction::begin(connection);
  if (!transaction) return make_error(transaction.error());
  const RestoreCounts counts = restore_rows(connection, model, rows, OnConflict::replace);
  if (!counts.aborted.empty()) return make_error(counts.aborted);
  // The commit comes before the check for failed rows: if 1 of 3 rows fails, the other 2 stay
  // stored although an error is returned.
  if (auto committed = transaction->commit(); !committed) return committed;
  restore_finished_line(model, counts);
  if (counts.failed > 0) return make_error("数据恢复过程中有 " + std::to_string(counts.failed) + " 条记录失败");
  return {};
}

Result<RebuildEnd> recreate_table(Connection& connection, const TableModel& model, std::string* backup_error) {
  const std::string t = name_of(model);
  auto exists = table_exists(connection, model.name);
  if (!exists) return make_error(exists.error());
  std::vector<BackupRow> rows;
  if (*exists) {
    print_line("⚠️ 准备重建表 " + t + "，正在备份数据...");
    auto backup = backup_table(connection, model);
    if (!backup) {
      print_line("表 " + t + " 数据备份失败: " + backup.error() + "，表保持原样，不重建");
      if (backup_error != nullptr) *backup_error = backup.error();
      return RebuildEnd::kept_backup_failed;
    }
    rows = std::move(backup).value();
    print_line("表 " + t + " 数据备份完成，共 " + std::to_string(rows.size()) + " 条记录");
    crash_point("after_backup");
  }

  // SQLite's DROP and CREATE take part in transactions, so a failure up to the commit brings back
  // the old table with its rows. The copy was made earlier and is not affected.
  auto transaction = Transaction::begin(connection);
  if (!transaction) return make_error(transaction.error());
  if (auto dropped = connection.execute_script("DROP TABLE IF EXISTS " + quote_identifier(model.name)); !dropped) {
    return make_error(dropped.error());
  }
  crash_point("after_drop");
  if (auto created = create_table_for_entity(connection, model); !created) return make_error(created.error());
  crash_point("after_create");
  print_line("表 " + t + " 重建完成");
  RestoreCounts counts;
  if (!rows.empty()) {
    print_line("正在恢复表 " + t + " 的数据...");
    counts = restore_rows(connection, model, rows, OnConflict::replace);
    // Returning here skips both the commit and the cleanup, so the copy keeps its "_backup" name
    // and a later merge can find it.
    if (!counts.aborted.empty()) return make_error(counts.aborted);
  }
  if (auto committed = transaction->commit(); !committed) return make_error(committed.error());
  // A table that did not exist had nothing to back up. A copy already present under the backup
  // name is left for `merge_leftover_backup`.
  if (!*exists) return RebuildEnd::rebuilt;

  if (!rows.empty()) restore_finished_line(model, counts);
  // Failed rows do not undo the rebuild: the table keeps the rows that went in, and the renamed
  // copy still holds all of them, including the failed ones.
  if (counts.failed > 0) {
    print_line("表 " + t + " 数据恢复失败: 数据恢复过程中有 " + std::to_string(counts.failed) + " 条记录失败");
    keep_copy_aside(connection, model);
    return RebuildEnd::rebuilt;
  }
  if (!rows.empty()) print_line("表 " + t + " 数据恢复完成");
  if (auto dropped = drop_backup_table(connection, model); !dropped) {
    print_line("清理备份表失败: " + dropped.error());
  }
  return RebuildEnd::rebuilt;
}

void merge_leftover_backup(Connection& connection, const TableModel& model) {
  const std::string t = name_of(model);
  auto exists = table_exists(connection, backup_table_name(model));
  // A failed lookup is treated like an absent copy, and nothing is printed.
  if (!exists || !*exists) return;
  print_line("发现表 " + t + " 的遗留备份，正在合并缺失的记录...");
  auto rows = read_copy(connection, model);
  if (!rows) {
    print_line("读取遗留备份失败: " + rows.error() + "，备份表已保留");
    return;
  }
  auto transaction = Transaction::begin(connection);
  if (!transaction) {
    print_line("合并遗留备份失败: " + transaction.error() + "，备份表已保留");
    return;
  }
  // A row whose key is already in the table counts as restored, because DO NOTHING is a success.
  // With keys 1 and 2 in the table and 2 and 3 in the copy, only 3 is inserted, yet `restored` is
  // 2 and `failed` is 0.
  const RestoreCounts counts = restore_rows(connection, model, *rows, OnConflict::keep_existing);
  if (!counts.aborted.empty()) {
    print_line("合并遗留备份失败: " + counts.aborted + "，备份表已保留");
    return;
  }
  // The merged rows are committed before the copy is dropped or renamed; in the other order, a
  // failed commit could lose rows that exist only in the copy.
  if (auto committed = transaction->commit(); !committed) {
    print_line("合并遗留备份失败: " + committed.error() + "，备份表已保留");
    return;
  }
  if (counts.failed > 0) {
    print_line("表 " + t + " 的遗留备份中有 " + std::to_string(counts.failed) + " 条记录无法合并");
    keep_copy_aside(connection, model);
    return;
  }
  if (auto dropped = drop_backup_table(connection, model); !dropped) {
    print_line("清理备份表失败: " + dropped.error());
    return;
  }
  print_line("表 " + t + " 的遗留备份已合并并删除");
}

}  // namespace vemora::db
