/*
 * Looks up a table and its columns through queries, and creates or alters the table until it has
 * the columns of its model. Migration checks for the table first, since an absent one is created
 * whole and needs no column work. For an existing table it compares names only, so a column whose
 * type or default differs from the model is left as it is. Each missing column is added by its own
 * statement, and the first failure ends the run without undoing the earlier additions.
 */
#include "utils/database/schema.h"

#include <set>

#include "support/log.h"

namespace vemora::db {
namespace {

std::string text_or_empty(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

bool nonzero_integer(const Value& v) {
  const auto* n = std::get_if<std::int64_t>(&v);
  return n != nullptr && *n != 0;
}

// Cells are taken by position, so the order has to match the SELECT list in `table_info`.
ColumnInfo column_info(const ResultRow& row) {
  const auto& c = row.cells();
  ColumnInfo info;
  info.name = text_or_empty(c[0]);
  info.type = text_or_empty(c[1]);
  info.notnull = nonzero_integer(c[2]);
  // A column declared without a default yields NULL here and leaves the optional unset; a default
  // of '' arrives as the two quote characters.
  if (const auto* s = std::get_if<std::string>(&c[3])) info.dflt_value = *s;
  // SQLite reports the column's 1-based place in the primary key, so the second column of a
  // composite key holds 2 and counts as well.
  info.pk = nonzero_integer(c[4]);
  return info;
}

}  // namespace

Result<bool> table_exists(Connection& connection, std::string_view table) {
  const Value params[] = {Value{std::string(table)}};
  auto rows = connection.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", params);
  if (!rows) return make_error(rows.error());
  return !rows->empty();
}

Result<std::vector<ColumnInfo>> table_info(Connection& connection, std::string_view table) {
  const Value params[] = {Value{std::string(table)}};
  auto rows = connection.query("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", params);
  if (!rows) return make_error(rows.error());
  std::vector<ColumnInfo> out;
  out.reserve(rows->size());
  for (const ResultRow& row : *rows) out.push_back(column_info(row));
  return out;
}

Status create_table_for_entity(Connection& connection, const TableModel& model) {
  return connection.execute_script(table_create_if_missing_statement(model));
}

std::string_view sql_type_for(ColumnType type) { return type == ColumnType::integer ? "INTEGER" : "TEXT"; }

std::string add_column_statement(const TableModel& model, const ColumnDef& column) {
  std::string sql = "ALTER TABLE " + quote_identifier(model.name) + " ADD COLUMN " + quote_identifier(column.name) +
                    " " + std::string(sql_type_for(column.type)) + " NOT NULL DEFAULT ";
  // SQLite refuses to add a NOT NULL column without a non-NULL default.
  sql += column.type == ColumnType::integer ? "0" : "''";
  return sql;
}

Status add_column(Connection& connection, const TableModel& model, const ColumnDef& column) {
  return connection.execute_script(add_column_statement(model, column));
}

Status migrate_table_columns(Connection& connection, const TableModel& model) {
  auto exists = table_exists(connection, model.name);
  if (!exists) return make_error(exists.error());
  if (!*exists) return create_table_for_entity(connection, model);
  auto info = table_info(connection, model.name);
  if (!info) return make_error(info.error());
  std::set<std::string, std::less<>> present;
  for (const ColumnInfo& c : *info) present.insert(c.name);
  for (const ColumnDef& column : model.columns) {
    if (present.count(column.name)) continue;
    print_line("添加列: " + std::string(model.name) + "." + std::string(column.name));
    if (auto added = add_column(connection, model, column); !added) return added;
  }
  // The list predates the additions, which does no harm, as those columns are in the model. A
  // surplus column is logged and does not fail the migration.
  for (const ColumnInfo& c : *info) {
    if (model.index_of(c.name) >= 0) continue;
    print_line("警告: 表 " + std::string(model.name) + " 包含多余列 " + c.name + "，SQLite不支持删除列，请手动处理");
  }
  return {};
}

}  // namespace vemora::db
