// Inserting, updating and selecting the rows of a model.
//
// Each entity header specialises `Entity<Row>` with its model, its strict
// row reader and the change set of a whole row (every column unchanged).
// The generic operations build their SQL from the model and bind every
// value: `insert_row` writes the set and unchanged columns; `update_row`
// writes the set columns of the row with the change set's key and fails
// when no row has it, then reads the row back; `upsert_row` inserts or, when
// the key exists, overwrites every written column with the new values. The
// selects take a fixed SQL tail (WHERE / ORDER BY / LIMIT written by the
// program, "?" for each value) and the values to bind.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "utils/database/change_set.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"

namespace vemora::db {

template <typename Row>
struct Entity;  // specialised beside each row type

Status insert_row(Connection& connection, const ChangeSet& changes);
Status upsert_row(Connection& connection, const ChangeSet& changes);
// Fails with "no record was updated" when the key matches no row.
Status update_by_key(Connection& connection, const ChangeSet& changes);

// SELECT of the model's columns in model order, then `tail`.
std::string select_statement(const TableModel& model, std::string_view tail);

template <typename Row>
Result<std::vector<Row>> select_rows(Connection& connection, std::string_view tail = {},
                                     std::span<const Value> params = {}) {
  auto rows = connection.query(select_statement(Entity<Row>::model(), tail), params);
  if (!rows) return make_error(rows.error());
  std::vector<Row> out;
  out.reserve(rows->size());
  for (const ResultRow& r : *rows) {
    auto row = Entity<Row>::read(r);
    if (!row) return make_error(row.error());
    out.push_back(std::move(row).value());
  }
  return out;
}

// The first row the table returns (no ordering), or nothing.
template <typename Row>
Result<std::optional<Row>> select_first(Connection& connection) {
  auto rows = select_rows<Row>(connection, "LIMIT 1");
  if (!rows) return make_error(rows.error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>(std::move(rows->front()));
}

template <typename Row>
Result<std::optional<Row>> select_by_key(Connection& connection, Value key) {
  const TableModel& model = Entity<Row>::model();
  const std::string tail = "WHERE " + quote_identifier(model.key_name()) + " = ?";
  const Value params[] = {std::move(key)};
  auto rows = select_rows<Row>(connection, tail, params);
  if (!rows) return make_error(rows.error());
  if (rows->empty()) return std::optional<Row>{};
  return std::optional<Row>(std::move(rows->front()));
}

// Updates by key and reads the row back.
template <typename Row>
Result<Row> update_row(Connection& connection, const ChangeSet& changes) {
  if (auto updated = update_by_key(connection, changes); !updated) return make_error(updated.error());
  auto row = select_by_key<Row>(connection, *changes.key_value());
  if (!row) return make_error(row.error());
  if (!row->has_value()) return make_error("no record was updated");
  return std::move(**row);
}

template <typename Row>
Status insert(Connection& connection, const Row& row) {
  return insert_row(connection, Entity<Row>::changes(row));
}

template <typename Row>
Status upsert(Connection& connection, const Row& row) {
  return upsert_row(connection, Entity<Row>::changes(row));
}

}  // namespace vemora::db
