/*
 * Maps table `app` to `AppRow` and back: the column list defines the model, the reader fills a row
 * by column name, and the change set carries a row's values out again. The `Entity` specialization
 * in the header hands these functions to the generic database code.
 */
#include "entities/app.h"

#include "utils/database/row_read.h"

namespace vemora {
namespace {

constexpr db::ColumnDef kColumns[] = {
    {"app_id", db::ColumnType::integer, true},
    {"data", db::ColumnType::text},
    {"created_at", db::ColumnType::integer},
};

}  // namespace

const db::TableModel& app_model() {
  static const db::TableModel model{"app", kColumns};
  return model;
}

std::string_view app_primary_key_name() { return "app_id"; }

Result<AppRow> read_app_row(const db::ResultRow& row) {
  AppRow out;
  // Shared by all the reads and tested once after the last, so a partly filled row is never
  // returned.
  std::string error;
  db::read_into(row, "app_id", out.app_id, error);
  db::read_into(row, "data", out.data, error);
  db::read_into(row, "created_at", out.created_at, error);
  if (!error.empty()) return make_error(std::move(error));
  return out;
}

db::ChangeSet app_change_set(const AppRow& row) {
  db::ChangeSet changes(app_model());
  changes.unchanged("app_id", db::Value{row.app_id});
  changes.unchanged("data", db::Value{row.data});
  changes.unchanged("created_at", db::Value{row.created_at});
  return changes;
}

}  // namespace vemora
