/*
 * Builds the INSERT, upsert, UPDATE and SELECT statements from a model and runs the writing ones
 * with their values bound. Both inserting paths gather columns and values from the change set in
 * one pass, then refuse an invalid or empty set before any SQL runs. The update takes only the
 * columns marked set, and treats a key that matches no row as a failure.
 */
#include "utils/database/table_ops.h"

namespace vemora::db {
namespace {

// The lists run in parallel: `values[i]` is bound to the placeholder of `columns[i]`, so both must
// grow together.
struct Written {
  std::vector<std::string_view> columns;
  std::vector<Value> values;
};

// The columns an insert writes: set or unchanged, in model order.
Written inserted_columns(const ChangeSet& changes) {
  Written w;
  const TableModel& model = changes.model();
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    const ColumnChange& c = changes.at(i);
    // A column left out of the INSERT gets its default from the table; binding NULL for it would
    // override that default.
    if (c.state == ColumnState::not_set) continue;
    w.columns.push_back(model.columns[i].name);
    w.values.push_back(c.value);
  }
  return w;
}

// Columns a and b give, before quoting, "(a, b) VALUES (?, ?)". The caller checks first that there
// is at least one column.
std::string insert_statement(const TableModel& model, const Written& w) {
  std::string sql = "INSERT INTO " + quote_identifier(model.name) + " (";
  std::string marks;
  for (std::size_t i = 0; i < w.columns.size(); ++i) {
    if (i > 0) {
      sql += ", ";
      marks += ", ";
    }
    sql += quote_identifier(w.columns[i]);
    marks += '?';
  }
  sql += ") VALUES (" + marks + ")";
  return sql;
}

Status check_insertable(const ChangeSet& changes, const Written& w) {
  if (auto ok = changes.valid(); !ok) return ok;
  if (w.columns.empty()) return make_error("nothing to insert into `" + std::string(changes.model().name) + "`");
  return {};
}

}  // namespace

std::string select_statement(const TableModel& model, std::string_view tail) {
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quote_identifier(model.columns[i].name);
  }
  sql += " FROM " + quote_identifier(model.name);
  // The tail is appended as it stands; no placeholder comes before it, so its first "?" takes the
  // first bound value.
  if (!tail.empty()) {
    sql += ' ';
    sql += tail;
  }
  return sql;
}

Status insert_row(Connection& connection, const ChangeSet& changes) {
  const Written w = inserted_columns(changes);
  if (auto ok = check_insertable(changes, w); !ok) return ok;
  auto done = connection.execute(insert_statement(changes.model(), w), w.values);
  if (!done) return make_error(done.error());
  return {};
}

Status upsert_row(Connection& connection, const ChangeSet& changes) {
  const Written w = inserted_columns(changes);
  if (auto ok = check_insertable(changes, w); !ok) return ok;
  const TableModel& model = changes.model();
  std::string sql = insert_statement(model, w);
  // `excluded` is SQLite's name for the row the INSERT tried to write, so each value is bound
  // once. The key column needs a primary key or unique constraint, or SQLite rejects the
  // statement. Columns not written keep their stored values.
  sql += " ON CONFLICT(" + quote_identifier(model.key_name()) + ") DO UPDATE SET ";
  for (std::size_t i = 0; i < w.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quote_identifier(w.columns[i]) + " = excluded." + quote_identifier(w.columns[i]);
  }
  auto done = connection.execute(sql, w.values);
  if (!done) return make_error(done.error());
  return {};
}

Status update_by_key(Connection& connection, const ChangeSet& changes) {
  if (auto ok = changes.valid(); !ok) return ok;
  const TableModel& model = changes.model();
  const std::optional<Value> key = changes.key_value();
  if (!key) return make_error("update of `" + std::string(model.name) + "` without its key");
  std::string sql = "UPDATE " + quote_identifier(model.name) + " SET ";
  std::vector<Value> values;
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    const ColumnChange& c = changes.at(i);
    // Unlike an insert, an update skips unchanged columns too, so it does not write back values
    // read earlier.
    if (c.state != ColumnState::set) continue;
    if (!values.empty()) sql += ", ";
    sql += quote_identifier(model.columns[i].name) + " = ?";
    values.push_back(c.value);
  }
  // Nothing to write still has to find its row.
  if (values.empty()) {
    // An empty SET list is a syntax error, so the key is assigned to itself; the row still counts
    // as changed if it exists.
    sql = "UPDATE " + quote_identifier(model.name) + " SET " + quote_identifier(model.key_name()) + " = " +
          quote_identifier(model.key_name());
  }
  sql += " WHERE " + quote_identifier(model.key_name()) + " = ?";
  // The key's placeholder stands last: with two set columns it is the third value. Adding it
  // earlier would defeat the empty check above.
  values.push_back(*key);
  auto changed = connection.execute(sql, values);
  if (!changed) return make_error(changed.error());
  // SQLite counts a matched row even when its values stay the same, so zero means that no row has
  // this key.
  if (*changed == 0) return make_error("no record was updated");
  return {};
}

}  // namespace vemora::db
