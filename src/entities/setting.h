// Table `setting`: the user's download settings.
//
// One row in use (id 1, written at start-up): the download directory, the
// speed-limit switch (1 on, anything else off) and the limit in KiB/s.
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

struct SettingRow {
  std::int64_t id = 0;
  std::string download_path;
  std::int64_t speed_limit = 0;
  std::int64_t speed_limit_value = 0;
  bool operator==(const SettingRow&) const = default;
};

const db::TableModel& setting_model();
std::string_view setting_primary_key_name();
Result<SettingRow> read_setting_row(const db::ResultRow& row);
// The row as a change set with every column unchanged.
db::ChangeSet setting_change_set(const SettingRow& row);
// The JSON form: compact, keys in column order, texts as strings.
std::string serialize_setting_row(const SettingRow& row);

}  // namespace vemora

template <>
struct vemora::db::Entity<vemora::SettingRow> {
  static const TableModel& model() { return vemora::setting_model(); }
  static Result<vemora::SettingRow> read(const ResultRow& row) { return vemora::read_setting_row(row); }
  static ChangeSet changes(const vemora::SettingRow& row) { return vemora::setting_change_set(row); }
};
