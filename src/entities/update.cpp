/*
 * Maps the update table to and from UpdateRow, with the column list as the base of the model. The
 * reader and the change set repeat the ten column names as text, so they have to be kept in step
 * with that list. The functions in update_store.cpp build their statements on this model and
 * change set.
 */
#include "entities/update.h"

#include "utils/database/row_read.h"

namespace vemora {
namespace {

// The order counts: insert_chunk in update_store.cpp writes both the column names and the bound
// values by index into this list.
constexpr db::ColumnDef kColumns[] = {
    {"name", db::ColumnType::text, true},     {"desc", db::ColumnType::text},
    {"star", db::ColumnType::text},           {"current_version", db::ColumnType::text},
    {"latest_version", db::ColumnType::text}, {"app_id", db::ColumnType::integer},
    {"size", db::ColumnType::integer},        {"updated_at", db::ColumnType::integer},
    {"update_key", db::ColumnType::text},     {"has_update", db::ColumnType::integer},
};

}  // namespace

const db::TableModel& update_model() {
  // Created on first use and then shared by all callers.
  static const db::TableModel model{"update", kColumns};
  return model;
}

std::string_view update_primary_key_name() { return "name"; }

Result<UpdateRow> read_update_row(const db::ResultRow& row) {
  UpdateRow out;
  std::string error;
  db::read_into(row, "name", out.name, error);
  db::read_into(row, "desc", out.desc, error);
  db::read_into(row, "star", out.star, error);
  db::read_into(row, "current_version", out.current_version, error);
  db::read_into(row, "latest_version", out.latest_version, error);
  db::read_into(row, "app_id", out.app_id, error);
  db::read_into(row, "size", out.size, error);
  db::read_into(row, "updated_at", out.updated_at, error);
  db::read_into(row, "update_key", out.update_key, error);
  db::read_into(row, "has_update", out.has_update, error);
  // Checked once after the ten reads; an error from any column discards the partly filled row.
  if (!error.empty()) return make_error(std::move(error));
  return out;
}

db::ChangeSet update_change_set(const UpdateRow& row) {
  // Tied to the model, so that a value can be fetched by its column's position, which is how
  // insert_chunk reads them back through at(c).
  db::ChangeSet changes(update_model());
  changes.unchanged("name", db::Value{row.name});
  changes.unchanged("desc", db::Value{row.desc});
  changes.unchanged("star", db::Value{row.star});
  changes.unchanged("current_version", db::Value{row.current_version});
  changes.unchanged("latest_version", db::Value{row.latest_version});
  changes.unchanged("app_id", db::Value{row.app_id});
  changes.unchanged("size", db::Value{row.size});
  changes.unchanged("updated_at", db::Value{row.updated_at});
  changes.unchanged("update_key", db::Value{row.update_key});
  changes.unchanged("has_update", db::Value{row.has_update});
  return changes;
}

}  // namespace vemora
