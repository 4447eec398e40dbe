/*
 * Builds DDL text and default values from the static table models, so every statement about a
 * table follows the same column list. Both create statements share one builder and differ only in
 * their opening words.
 */
#include "utils/database/model.h"

#include <cstdlib>

#include "utils/database/connection.h"

namespace vemora::db {

const ColumnDef& TableModel::key() const {
  for (const ColumnDef& c : columns) {
    if (c.primary_key) return c;
  }
  std::abort();  // every model names its key; a model without one is a build mistake
}

int TableModel::index_of(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == column) return static_cast<int>(i);
  }
  return -1;
}

std::string_view declared_type(ColumnType type) { return type == ColumnType::integer ? "integer" : "text"; }

// An auto-increment integer key `id` gives "id" integer NOT NULL PRIMARY KEY AUTOINCREMENT. The
// auto_increment flag has no effect on a column that is not the key, since SQLite accepts
// AUTOINCREMENT only on an integer primary key.
std::string column_definition(const ColumnDef& column) {
  std::string out = quote_identifier(column.name);
  out += ' ';
  out += declared_type(column.type);
  out += " NOT NULL";
  if (column.primary_key) {
    out += " PRIMARY KEY";
    if (column.auto_increment) out += " AUTOINCREMENT";
  }
  return out;
}

static std::string create_statement(const TableModel& model, std::string_view head) {
  std::string out(head);
  out += quote_identifier(model.name);
  out += " (";
  for (std::size_t i = 0; i < model.columns.size(); ++i) {
    if (i > 0) out += ", ";
    out += column_definition(model.columns[i]);
  }
  out += ')';
  return out;
}

std::string table_create_statement(const TableModel& model) { return create_statement(model, "CREATE TABLE "); }

std::string table_create_if_missing_statement(const TableModel& model) {
  return create_statement(model, "CREATE TABLE IF NOT EXISTS ");
}

Value zero_value(ColumnType type) {
  if (type == ColumnType::integer) return Value{std::int64_t{0}};
  return Value{std::string()};
}

}  // namespace vemora::db
