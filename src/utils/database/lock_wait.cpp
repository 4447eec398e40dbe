/*
 * Repeats a write on a fresh connection while SQLite reports a lock, and classes result codes by
 * their primary code.
 */
#include "utils/database/lock_wait.h"

#include <sqlite3.h>

#include "utils/database/get_db.h"

namespace vemora::db {
namespace {

// Extended codes keep the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff is 5,
// SQLITE_BUSY.
int primary_code(int extended_code) { return extended_code & 0xff; }

}  // namespace

bool is_lock_code(int extended_code) {
  const int code = primary_code(extended_code);
  return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool is_read_only_code(int extended_code) { return primary_code(extended_code) == SQLITE_READONLY; }

Status write_waiting_out_locks(const std::function<Status(Connection&)>& write) {
  for (int attempt = 1;; ++attempt) {
    auto connection = get_db();
    if (!connection) return make_error(connection.error());
    Status done = write(*connection);
    if (done || !is_lock_code(connection->last_error_code()) || attempt == kLockAttempts) return done;
  }
}

}  // namespace vemora::db
