/*
 * Compares the newest recorded version with the running program's and records the latter when they
 * differ. `check_db_version` creates the table if needed, reads one row and leaves the writing to
 * `record_db_version`. Its answer is true only when the versions already matched; failures come
 * back as errors.
 */
#include "utils/database/db_version.h"

#include <algorithm>
#include <chrono>

#include "bridge/app_version.h"
#include "support/log.h"
#include "utils/database/schema.h"

namespace vemora::db {
namespace {

// A clock before 1970 records 0.
std::int64_t now_unix_seconds() {
  using namespace std::chrono;
  return std::max<std::int64_t>(0, duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

Status record_db_version(Connection& connection, const std::string& version, std::int64_t unix_seconds) {
  const Value params[] = {Value{version}, Value{unix_seconds}};
  // The version is the primary key, so recording it again replaces its row with a new time. After
  // A, B and A again there are two rows, and A is the newest.
  auto done = connection.execute("INSERT OR REPLACE INTO db_version (version, created_at) VALUES (?, ?)", params);
  if (!done) return make_error(done.error());
  return {};
}

Result<bool> check_db_version(Connection& connection) {
  auto exists = table_exists(connection, "db_version");
  if (!exists) return make_error(exists.error());
  const std::string program = get_app_version();
  if (!*exists) {
    auto created = connection.execute_script(
        "CREATE TABLE IF NOT EXISTS db_version (version TEXT PRIMARY KEY, created_at INTEGER)");
    if (!created) return make_error(created.error());
    if (auto recorded = record_db_version(connection, program, now_unix_seconds()); !recorded) {
      return make_error(recorded.error());
    }
    return false;
  }
  auto rows = connection.query("SELECT version FROM db_version ORDER BY created_at DESC LIMIT 1");
  if (!rows) return make_error(rows.error());
  if (rows->empty()) return false;
  const Value& cell = rows->front().cells()[0];
  // A cell that holds no text reads as an empty string, since std::get on the wrong kind would
  // throw.
  const std::string stored = std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell) : std::string();
  if (stored == program) return true;
  print_line("数据库版本从 " + stored + " 升级到 " + program);
  if (auto recorded = record_db_version(connection, program, now_unix_seconds()); !recorded) {
    return make_error(recorded.error());
  }
  return false;
}

}  // namespace vemora::db
