/*
 * Runs the statements on the update table over the caller's connection. The two readers go through
 * the generic select with an optional WHERE clause, and inserting splits its rows into chunks that
 * each become one multi-row INSERT. No transaction is opened here, so a caller that wants a delete
 * and the following insert to take effect together has to open one itself.
 */
#include "entities/update_store.h"

#include <algorithm>

namespace vemora {
namespace {

// SQLite accepts at most 32766 bound values per statement.
constexpr std::size_t kRowsPerInsert = 3000;

// Builds the placeholder group of one row: 3 columns give "(?, ?, ?)".
std::string row_marks(std::size_t columns) {
  std::string marks = "(";
  for (std::size_t i = 0; i < columns; ++i) marks += i == 0 ? "?" : ", ?";
  return marks + ")";
}

Status insert_chunk(db::Connection& connection, std::span<const UpdateRow> rows) {
  const db::TableModel& model = update_model();
  std::string sql = "INSERT INTO " + db::quote_identifier(model.name) + " (";
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += db::quote_identifier(model.columns[i].name);
  }
  sql += ") VALUES ";
  const std::string marks = row_marks(model.columns.size());
  std::vector<db::Value> params;
  params.reserve(rows.size() * model.columns.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) sql += ", ";
    sql += marks;
    const db::ChangeSet changes = update_change_set(rows[r]);
    // Values are appended row by row in model column order, matching the column names and the
    // placeholder groups above.
    for (std::size_t c = 0; c < model.columns.size(); ++c) params.push_back(changes.at(c).value);
  }
  auto done = connection.execute(sql, params);
  if (!done) return make_error(done.error());
  return {};
}

}  // namespace

Result<std::vector<UpdateRow>> all_updates(db::Connection& connection) {
  return db::select_rows<UpdateRow>(connection);
}

Result<std::vector<UpdateRow>> updates_available(db::Connection& connection) {
  return db::select_rows<UpdateRow>(connection, "WHERE \"has_update\" = 1");
}

Status delete_all_updates(db::Connection& connection) {
  // The table name is quoted because UPDATE is an SQL keyword.
  auto done = connection.execute("DELETE FROM \"update\"");
  if (!done) return make_error(done.error());
  return {};
}

Status insert_updates(db::Connection& connection, std::span<const UpdateRow> rows) {
  // With 7000 rows the chunks hold 3000, 3000 and 1000. A full chunk binds 3000 * 10 = 30000
  // values, below the limit of 32766; an eleventh column would make 33000 and need a smaller
  // chunk. The first failure stops the loop, with earlier chunks already executed.
  for (std::size_t at = 0; at < rows.size(); at += kRowsPerInsert) {
    const std::size_t count = std::min(kRowsPerInsert, rows.size() - at);
    if (auto done = insert_chunk(connection, rows.subspan(at, count)); !done) return done;
  }
  return {};
}

}  // namespace vemora
