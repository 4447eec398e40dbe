/*
 * Binds table `download` to `DownloadRow`: one column list for the model, one reader and one
 * builder of change sets. All three work by column name, and the generic database code reaches
 * them through the `Entity` specialization in the header. Nothing here interprets the values;
 * status codes, times and sizes pass through as plain integers.
 */
#include "entities/download.h"

#include "utils/database/row_read.h"

namespace vemora {
namespace {

// A column is spelled in four places: here, in the struct, in `read_download_row` and in
// `download_change_set`. One added here but left out of the reader would leave its field at the
// struct's default without any error.
constexpr db::ColumnDef kColumns[] = {
    {"app_id", db::ColumnType::integer, true, true},
    {"app_name", db::ColumnType::text},
    {"description", db::ColumnType::text},
    {"icon", db::ColumnType::text},
    {"size", db::ColumnType::integer},
    {"version_name", db::ColumnType::text},
    {"app_url", db::ColumnType::text},
    {"status", db::ColumnType::integer},
    {"error", db::ColumnType::text},
    {"local_path", db::ColumnType::text},
    {"install_param", db::ColumnType::text},
    {"install_status", db::ColumnType::integer},
    {"install_program", db::ColumnType::text},
    {"need_launch", db::ColumnType::integer},
    {"created_at", db::ColumnType::integer},
    {"completed_at", db::ColumnType::integer},
    {"md5", db::ColumnType::text},
    {"file_size", db::ColumnType::integer},
};

}  // namespace

const db::TableModel& download_model() {
  // One instance for the whole program, created on first use. Change sets are built on this same
  // model.
  static const db::TableModel model{"download", kColumns};
  return model;
}

std::string_view download_primary_key_name() { return "app_id"; }

Result<DownloadRow> read_download_row(const db::ResultRow& row) {
  DownloadRow out;
  // Collects the failure text across all the reads. The test after the last column decides the
  // outcome, so a caller gets either a complete row or an error.
  std::string error;
  db::read_into(row, "app_id", out.app_id, error);
  db::read_into(row, "app_name", out.app_name, error);
  db::read_into(row, "description", out.description, error);
  db::read_into(row, "icon", out.icon, error);
  db::read_into(row, "size", out.size, error);
  db::read_into(row, "version_name", out.version_name, error);
  db::read_into(row, "app_url", out.app_url, error);
  // Any integer is accepted: a code outside `DownloadStatus` is not rejected and reaches the
  // caller as it stands. The same holds for `install_status`.
  db::read_into(row, "status", out.status, error);
  db::read_into(row, "error", out.error, error);
  db::read_into(row, "local_path", out.local_path, error);
  db::read_into(row, "install_param", out.install_param, error);
  db::read_into(row, "install_status", out.install_status, error);
  db::read_into(row, "install_program", out.install_program, error);
  db::read_into(row, "need_launch", out.need_launch, error);
  db::read_into(row, "created_at", out.created_at, error);
  db::read_into(row, "completed_at", out.completed_at, error);
  db::read_into(row, "md5", out.md5, error);
  db::read_into(row, "file_size", out.file_size, error);
  if (!error.empty()) return make_error(std::move(error));
  return out;
}

db::ChangeSet download_change_set(const DownloadRow& row) {
  // Every column starts out as unchanged, including the key, which an update needs to find its
  // row. A caller then marks the columns it wants written; saving the set as built here asks for
  // no column to be changed.
  db::ChangeSet changes(download_model());
  changes.unchanged("app_id", db::Value{row.app_id});
  changes.unchanged("app_name", db::Value{row.app_name});
  changes.unchanged("description", db::Value{row.description});
  changes.unchanged("icon", db::Value{row.icon});
  changes.unchanged("size", db::Value{row.size});
  changes.unchanged("version_name", db::Value{row.version_name});
  changes.unchanged("app_url", db::Value{row.app_url});
  changes.unchanged("status", db::Value{row.status});
  changes.unchanged("error", db::Value{row.error});
  changes.unchanged("local_path", db::Value{row.local_path});
  changes.unchanged("install_param", db::Value{row.install_param});
  changes.unchanged("install_status", db::Value{row.install_status});
  changes.unchanged("install_program", db::Value{row.install_program});
  changes.unchanged("need_launch", db::Value{row.need_launch});
  changes.unchanged("created_at", db::Value{row.created_at});
  changes.unchanged("completed_at", db::Value{row.completed_at});
  changes.unchanged("md5", db::Value{row.md5});
  changes.unchanged("file_size", db::Value{row.file_size});
  return changes;
}

}  // namespace vemora
