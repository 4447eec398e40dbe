// Idle connections to one store file, kept open for the next `get_db`.
//
// Opening a connection and reading the schema costs far more than the one
// row a cached answer needs, so a connection its holder drops comes back
// here instead of closing, and the next caller for the same path takes it.
// Each caller still has the connection to itself while it holds it: a
// handle is in exactly one place at a time (a holder, or the idle list), so
// nothing is shared between two calls at once. A handle comes back only in
// a clean state (no transaction open, no statement left); any other is
// closed. A handle whose file has been removed or replaced since it was
// opened is closed on checkout, never reused. At most `kIdlePerPath` handles
// wait per path; more are closed. A handle gives back its page cache when it
// comes back: the pages a holder read stay in the system's file cache, and
// each idle handle keeping up to SQLite's 2 MB of them grew the program by
// every large row (a component page, an app record) any of them had read.
// Callers must leave no connection state behind (pragmas, attached
// databases); the program sets none. Any thread.
#pragma once

#include <filesystem>

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora::db {

inline constexpr int kIdlePerPath = 8;

// An idle connection to `path`, or a newly opened one (or its error text).
Result<Connection> pooled_connection(const std::filesystem::path& path);

// How many idle handles wait for `path` (tests).
int idle_connections(const std::filesystem::path& path);

}  // namespace vemora::db
