// Table models: the one source of every identifier and every DDL text.
//
// A `TableModel` fixes a table's name, its columns in declaration order with
// type and key flags, and its single-column primary key. Create statements,
// column definitions, inserts, updates and the migration are built only from
// these constants, never from outside text. The five models are static data
// of src/entities; `all_models` lists them in initialisation order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "utils/database/value.h"

namespace vemora::db {

enum class ColumnType { integer, text };

struct ColumnDef {
  std::string_view name;
  ColumnType type;
  bool primary_key = false;
  bool auto_increment = false;
};

struct TableModel {
  std::string_view name;
  std::span<const ColumnDef> columns;

  const ColumnDef& key() const;
  std::string_view key_name() const { return key().name; }
  // Index of the column with this name, or -1.
  int index_of(std::string_view column) const;
};

// "integer" or "text" as declared in the create statement.
std::string_view declared_type(ColumnType type);

// The quoted name, its type, NOT NULL, and the key flags of the key column.
std::string column_definition(const ColumnDef& column);

// CREATE TABLE "t" (definitions...), without IF NOT EXISTS.
std::string table_create_statement(const TableModel& model);
// The same statement in its CREATE TABLE IF NOT EXISTS form.
std::string table_create_if_missing_statement(const TableModel& model);

// The value every column of the probe row and every filled-in column takes:
// 0 for integer columns, the empty text for text columns.
Value zero_value(ColumnType type);

}  // namespace vemora::db
