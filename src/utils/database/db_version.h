// The schema version record, table `db_version`.
//
// One row per program version ever recorded, with the Unix seconds of its
// recording; the newest row names the version the database was last
// recorded for. `check_db_version` answers whether that is the running
// program's version, creating the table on first use and recording a new
// version (the line "数据库版本从 A 升级到 B" on standard output). Values are
// bound, never written into SQL text.
#pragma once

#include <cstdint>

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora::db {

Result<bool> check_db_version(Connection& connection);

// Records `version` now (replacing an earlier row of the same version).
Status record_db_version(Connection& connection, const std::string& version, std::int64_t unix_seconds);

}  // namespace vemora::db
