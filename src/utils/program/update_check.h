// Update detection: which installed programs the catalogue has newer
// versions of, and starting all those updates.
//
// `check_for_updates` sends the catalogue one item per installed program
// (keyed by `program_key_md5`), fetches the record of every application the
// answer names, and then replaces table `update` with the result in one
// transaction, so a check that fails anywhere (the request, the answer, one
// record, the store) leaves the table as it was. The program list is
// refreshed afterwards ("Program initialization failed: " and the text when
// that fails; the check still succeeds). One row per display name: when
// two programs share a name, the row that offers an update is kept.
//
// Checks do not overlap: a check asked for while one runs waits for the
// next run, and every check asked for meanwhile shares that one run and its
// outcome. Any thread may ask; the caller blocks until its run is over.
//
// `update_all_programs` starts a fresh download, installed when complete,
// for every row that offers an update, one after another, skipping apps
// whose download is queued or running or which are being installed. Every
// row is tried; the failures' texts, joined by "; ", are the error.
#pragma once

#include "support/result.h"
#include "utils/program/program_neighbours.h"

namespace vemora {

Status check_for_updates(const ProgramNeighbours& around);
Status update_all_programs(const ProgramNeighbours& around);

}  // namespace vemora
