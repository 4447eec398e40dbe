// What still reads of a damaged "Store.dat", carried into the new one.
//
// One page of damage (a garbled index, a cache's overflow page cut off, a
// table's root page zeroed) would cost the whole store: the downloads, the
// settings, the update list. So once the damaged file is set aside
// (damaged_store.h), the new file takes the old one's tables and indexes
// as its schema declares them, and their rows:
//
//   - a cache table (`app`, `component`) whole or not at all: one that does
//     not read to its end is made again empty, as the catalogue refills it;
//   - every other table (`download`, `setting`, `update`, `db_version`, a
//     rebuild's leftover copy) row by row in rowid order: a row that does
//     not read is skipped, and a stretch of rowids that cannot be reached
//     (a damaged page of the table) is stepped over to the first row after
//     it that reads.
//
// Indexes are built anew from the rows; the start-up initialisation then
// runs on the new file as on any other. One log line per table says what
// was carried and what was lost. A file whose schema does not read carries
// nothing. The damaged file is opened read-only and never changed.
#pragma once

#include <filesystem>

namespace vemora::db {

// Fills `store`, which must not exist yet, from the damaged file `kept`.
void carry_readable_rows(const std::filesystem::path& kept, const std::filesystem::path& store);

}  // namespace vemora::db
