/*
 * Maps the setting table to and from SettingRow. One column list feeds the model, while the
 * reader, the change set and the JSON writer each name the same four columns by hand, so a column
 * added or renamed has to change in all of them.
 */
#include "entities/setting.h"

#include "utils/database/row_read.h"

#include "support/json_writer.h"

namespace vemora {
namespace {

constexpr db::ColumnDef kColumns[] = {
    {"id", db::ColumnType::integer, true, true},
    {"download_path", db::ColumnType::text},
    {"speed_limit", db::ColumnType::integer},
    {"speed_limit_value", db::ColumnType::integer},
};

}  // namespace

const db::TableModel& setting_model() {
  // Built on the first call and shared afterwards; C++ makes this initialisation safe when threads
  // race to it.
  static const db::TableModel model{"setting", kColumns};
  return model;
}

std::string_view setting_primary_key_name() { return "id"; }

Result<SettingRow> read_setting_row(const db::ResultRow& row) {
  SettingRow out;
  std::string error;
  db::read_into(row, "id", out.id, error);
  db::read_into(row, "download_path", out.download_path, error);
  db::read_into(row, "speed_limit", out.speed_limit, error);
  db::read_into(row, "speed_limit_value", out.speed_limit_value, error);
  // The four reads share one error string and are checked once here, so a single unreadable column
  // fails the whole row and no partly filled SettingRow gets out.
  if (!error.empty()) return make_error(std::move(error));
  return out;
}

db::ChangeSet setting_change_set(const SettingRow& row) {
  db::ChangeSet changes(setting_model());
  changes.unchanged("id", db::Value{row.id});
  changes.unchanged("download_path", db::Value{row.download_path});
  changes.unchanged("speed_limit", db::Value{row.speed_limit});
  changes.unchanged("speed_limit_value", db::Value{row.speed_limit_value});
  return changes;
}

}  // namespace vemora

namespace vemora {

std::string serialize_setting_row(const SettingRow& row) {
  JsonWriter w;
  w.begin_object();
  w.key("id").integer(row.id);
  w.key("download_path").string(row.download_path);
  w.key("speed_limit").integer(row.speed_limit);
  w.key("speed_limit_value").integer(row.speed_limit_value);
  w.end_object();
  return w.take();
}

}  // namespace vemora
