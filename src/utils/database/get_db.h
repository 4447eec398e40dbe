// The one connect operation to "Store.dat".
//
// Every command, task and start-up step that uses the database calls
// `get_db` and owns the connection it gets until it ends; no two holders
// ever share one. A dropped connection waits, open, for the next caller of
// the same path (see connection_pool.h), so a cached answer does not pay
// for opening the file and reading its schema. The file is "Store.dat" in `app_data_dir()` (relative to the
// working directory when no data directory can be determined), opened by its
// plain path, created when missing. Any thread may call.
#pragma once

#include <filesystem>

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora {

// The path `get_db` opens.
std::filesystem::path store_path();

Result<db::Connection> get_db();

}  // namespace vemora
