// Downloads that the last run of the program left unfinished.
//
// No transfer outlives its process, so at start-up a row that is queued or
// downloading has no task. Its end may still be on disk: a transfer that
// completed just before the process ended, with its row never written (a
// full disk, a kill between the move and the write), is finished now from
// its file (finished_file.h), never fetched again. The other rows become
// paused in one statement, so resume continues their partial files.
//
// The step may run again while commands run (start-up tries it until the
// store takes it), so each row is settled under its app's lock, and a row
// whose app has a task or a waiting outcome in this process is left to
// them. Any thread, with the caller's connection.
#pragma once

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora {

Status settle_interrupted_downloads(db::Connection& connection);

}  // namespace vemora
