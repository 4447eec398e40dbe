// Table `download`: one application's download and install state.
//
// One row per application id (declared auto-increment, but every insert
// names its key). `status` and `install_status` hold the codes of
// download_states.h. Times are Unix milliseconds. `md5` is
// the catalogue's digest of the version being downloaded, kept so that a
// resume after a restart checks the file against the version that was
// started (empty: not known). `file_size` is the catalogue's size of it
// while the transfer runs, and once it has completed the length the
// transfer wrote (0: not known), which the installer check holds it to.
//
// The model fixes the table's columns in order (all NOT NULL), its key and
// how a row is read (strictly, naming the first unreadable column) and
// written (a change set with every column unchanged). Plain functions; any
// thread may call them with its own connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "entities/download_states.h"
#include "support/result.h"
#include "utils/database/change_set.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"
#include "utils/database/table_ops.h"

namespace vemora {

struct DownloadRow {
  std::int64_t app_id = 0;
  std::string app_name;
  std::string description;
  std::string icon;
  std::int64_t size = 0;
  std::string version_name;
  std::string app_url;
  std::int64_t status = code(DownloadStatus::queued);
  std::string error;
  std::string local_path;
  std::string install_param;
  std::int64_t install_status = code(InstallStatus::not_installed);
  std::string install_program;
  std::int64_t need_launch = 0;
  std::int64_t created_at = 0;
  std::int64_t completed_at = 0;
  std::string md5;
  std::int64_t file_size = 0;
  bool operator==(const DownloadRow&) const = default;
};

const db::TableModel& download_model();
std::string_view download_primary_key_name();
Result<DownloadRow> read_download_row(const db::ResultRow& row);
// The row as a change set with every column unchanged.
db::ChangeSet download_change_set(const DownloadRow& row);

}  // namespace vemora

template <>
struct vemora::db::Entity<vemora::DownloadRow> {
  static const TableModel& model() { return vemora::download_model(); }
  static Result<vemora::DownloadRow> read(const ResultRow& row) { return vemora::read_download_row(row); }
  static ChangeSet changes(const vemora::DownloadRow& row) { return vemora::download_change_set(row); }
};
