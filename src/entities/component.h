// Table `component`: cached catalogue component pages.
//
// One row per cache id (the MD5 of code, page size and page); the page's
// entries are kept as compact JSON text. Written whole by an upsert.
//
// The model fixes the table's columns in order (all NOT NULL), its key and
// how a row is read (strictly, naming the first unreadable column) and
// written (a change set with every column unchanged). Plain functions; any
// thread may call them with its own connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"
#include "utils/database/change_set.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"
#include "utils/database/table_ops.h"

namespace vemora {

struct ComponentRow {
  std::string id;
  std::string component_code;
  std::string component_name;
  std::string component_subtitle;
  std::string component_type;
  std::int64_t component_version = 0;
  std::string component_data;
  bool operator==(const ComponentRow&) const = default;
};

const db::TableModel& component_model();
std::string_view component_primary_key_name();
Result<ComponentRow> read_component_row(const db::ResultRow& row);
// The row as a change set with every column unchanged.
db::ChangeSet component_change_set(const ComponentRow& row);
// The JSON form: compact, keys in column order, texts as strings.
std::string serialize_component_row(const ComponentRow& row);

}  // namespace vemora

template <>
struct vemora::db::Entity<vemora::ComponentRow> {
  static const TableModel& model() { return vemora::component_model(); }
  static Result<vemora::ComponentRow> read(const ResultRow& row) { return vemora::read_component_row(row); }
  static ChangeSet changes(const vemora::ComponentRow& row) { return vemora::component_change_set(row); }
};
