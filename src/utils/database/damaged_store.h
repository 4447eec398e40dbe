// A "Store.dat" that SQLite cannot read as a database.
//
// Truncation or garbage leaves a file on which every statement fails, for
// good: the program would run without its downloads, settings and caches
// and never say why. So at start-up, before the tables are brought into
// shape, the file is opened read-only and checked (`PRAGMA quick_check`).
// A file that SQLite reports as no database, as malformed, or that the
// check finds damaged is renamed "Store.dat.damaged-<unix ms>", with its
// journal and WAL files beside it; the start-up then makes a new one and
// carries into it what still reads of the kept file (store_salvage.h).
// Nothing is ever deleted. A missing file, a lock, or a file that cannot be
// opened at all is no damage: it is left as it is.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace vemora::db {

// Where the damaged file was kept, or nothing when it was left in place.
// Logs what it found and where it kept the file.
std::optional<std::filesystem::path> set_aside_damaged_store(const std::filesystem::path& store);

// How long the check waits for another connection's lock before it leaves
// the file as it is (5 s); answers the wait it replaces. Tests shorten it.
std::chrono::milliseconds set_damage_check_lock_wait(std::chrono::milliseconds wait);

}  // namespace vemora::db
