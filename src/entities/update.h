// Table `update`: installed programs and the newest version the catalogue
// knows.
//
// One row per display name, written by the update detection; `has_update`
// is 1 when a newer version exists.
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

struct UpdateRow {
  std::string name;
  std::string desc;
  std::string star;
  std::string current_version;
  std::string latest_version;
  std::int64_t app_id = 0;
  std::int64_t size = 0;
  std::int64_t updated_at = 0;
  std::string update_key;
  std::int64_t has_update = 0;
  bool operator==(const UpdateRow&) const = default;
};

const db::TableModel& update_model();
std::string_view update_primary_key_name();
Result<UpdateRow> read_update_row(const db::ResultRow& row);
// The row as a change set with every column unchanged.
db::ChangeSet update_change_set(const UpdateRow& row);

}  // namespace vemora

template <>
struct vemora::db::Entity<vemora::UpdateRow> {
  static const TableModel& model() { return vemora::update_model(); }
  static Result<vemora::UpdateRow> read(const ResultRow& row) { return vemora::read_update_row(row); }
  static ChangeSet changes(const vemora::UpdateRow& row) { return vemora::update_change_set(row); }
};
