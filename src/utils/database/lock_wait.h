// Waiting out another process's lock on "Store.dat".
//
// Each connection already waits its busy timeout for a lock; a lock held
// longer (another copy of the program, a backup tool) fails the statement
// with SQLITE_BUSY or SQLITE_LOCKED. Such a failure says nothing about the
// file: the same write succeeds once the lock is gone, so the start-up
// steps run it again, at most `kLockAttempts` times in all, and never take
// it (nor a file that cannot be written) as a reason to rebuild a table.
#pragma once

#include <functional>

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora::db {

inline constexpr int kLockAttempts = 4;

// Another connection held the lock past the busy timeout.
bool is_lock_code(int extended_code);
// The file or its folder cannot be written.
bool is_read_only_code(int extended_code);

// Runs `write` on a connection of `get_db`; while it fails on a lock, runs
// it again on a fresh one. The last outcome is answered.
Status write_waiting_out_locks(const std::function<Status(Connection&)>& write);

}  // namespace vemora::db
