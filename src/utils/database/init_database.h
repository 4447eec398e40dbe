// Start-up initialisation of "Store.dat".
//
// For each table in the fixed order (app, component, download, setting,
// update) one step with its own connection: record the program version,
// create the table or add the columns it lacks, fold in a copy left by an
// interrupted rebuild, prove the table usable with a probe insert that is
// rolled back, and rebuild it (keeping its rows) when the migration or the
// probe fails. A probe that fails only because a row with the probe's key
// exists is a pass. A rebuild whose backup fails leaves that table as it is
// and the next table goes on; the result then names that failure. Messages
// go through `log_line`. Runs once per process, on a runtime task.
#pragma once

#include "support/result.h"
#include "utils/database/connection.h"
#include "utils/database/model.h"

namespace vemora::db {

Status init_database();

// The probe of one table: insert the all-zero row in a transaction that is
// always rolled back. Exposed for tests.
Status probe_table(Connection& connection, const TableModel& model);

}  // namespace vemora::db
