// Inspecting tables and bringing their columns up to the models.
//
// `table_info` reports a table's columns as SQLite's table_info pragma does.
// `migrate_table_columns` creates a missing table from its model, adds every
// model column the table lacks and warns about columns no model names (SQLite
// cannot drop them). An added column is NOT NULL with the default 0 or '',
// so the rows already stored keep reading strictly. Every statement works on
// the caller's connection; table names are bound or come from the models.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"

namespace vemora::db {

struct ColumnInfo {
  std::string name;
  std::string type;
  bool notnull = false;
  std::optional<std::string> dflt_value;
  bool pk = false;
  bool operator==(const ColumnInfo&) const = default;
};

Result<bool> table_exists(Connection& connection, std::string_view table);
// An empty list for a table that does not exist.
Result<std::vector<ColumnInfo>> table_info(Connection& connection, std::string_view table);

Status create_table_for_entity(Connection& connection, const TableModel& model);

// "INTEGER" or "TEXT".
std::string_view sql_type_for(ColumnType type);
// ALTER TABLE t ADD COLUMN c TYPE NOT NULL DEFAULT 0 / ''.
std::string add_column_statement(const TableModel& model, const ColumnDef& column);
Status add_column(Connection& connection, const TableModel& model, const ColumnDef& column);

Status migrate_table_columns(Connection& connection, const TableModel& model);

}  // namespace vemora::db
