// Table `app`: the catalogue client's cache of application details.
//
// One row per application id: the catalogue record as JSON text and the
// Unix milliseconds of the row's last write. Written whole by an upsert.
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

struct AppRow {
  std::int64_t app_id = 0;
  std::string data;
  std::int64_t created_at = 0;
  bool operator==(const AppRow&) const = default;
};

const db::TableModel& app_model();
std::string_view app_primary_key_name();
Result<AppRow> read_app_row(const db::ResultRow& row);
// The row as a change set with every column unchanged.
db::ChangeSet app_change_set(const AppRow& row);

}  // namespace vemora

template <>
struct vemora::db::Entity<vemora::AppRow> {
  static const TableModel& model() { return vemora::app_model(); }
  static Result<vemora::AppRow> read(const ResultRow& row) { return vemora::read_app_row(row); }
  static ChangeSet changes(const vemora::AppRow& row) { return vemora::app_change_set(row); }
};
