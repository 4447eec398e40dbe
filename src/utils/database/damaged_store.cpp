/*
 * Checks whether a store file is damaged and, if so, renames it out of the way.
 * `set_aside_damaged_store` asks `damage_of` for a verdict, picks a new name, and moves the main
 * file before its companions. Doubt leaves the file in place: only a bad check result or a damage
 * code counts.
 */
#include "utils/database/damaged_store.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>

#include "support/log.h"

namespace vemora::db {
namespace {

constexpr int kCheckBusyTimeoutMs = 5000;
// Atomic because the wait can be replaced while a check on another thread reads it.
std::atomic<int> check_busy_timeout_ms{kCheckBusyTimeoutMs};
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

bool is_damage_code(int code) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
  // 0xff is 11, SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// What is wrong with the file, or nothing when it reads as a database (or
// could not be checked, which is no proof of damage).
std::optional<std::string> damage_of(const std::filesystem::path& store) {
  sqlite3* db = nullptr;
  const std::string file = store.string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return std::nullopt;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, check_busy_timeout_ms.load());
  std::optional<std::string> damage;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  // A sound database yields the single row "ok"; otherwise the first row already describes a
  // problem and is enough.
  if (rc == SQLITE_ROW) {
    const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string verdict = first == nullptr ? "" : first;
    if (verdict != "ok") damage = verdict;
  } else if (is_damage_code(sqlite3_extended_errcode(db))) {
    // The message is copied before the handle that owns it is closed. A lock that outlasts the
    // wait has another code and reports no damage.
    damage = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close_v2(db);
  return damage;
}

// Milliseconds in the name keep files set aside at different times apart.
std::filesystem::path kept_name(const std::filesystem::path& store) {
  using namespace std::chrono;
  const auto millis = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  std::filesystem::path kept = store;
  kept += ".damaged-" + std::to_string(millis);
  return kept;
}

// A journal left beside a file that is set aside belongs to that file: a
// fresh database must never replay it.
void move_companions(const std::filesystem::path& store, const std::filesystem::path& kept) {
  for (const char* suffix : kCompanionSuffixes) {
    std::filesystem::path from = store;
    from += suffix;
    std::filesystem::path to = kept;
    to += suffix;
    std::error_code ignored;
    // A companion that cannot be moved does not undo the rename of the main file.
    if (std::filesystem::exists(from, ignored)) std::filesystem::rename(from, to, ignored);
  }
}

}  // namespace

std::chrono::milliseconds set_damage_check_lock_wait(std::chrono::milliseconds wait) {
  return std::chrono::milliseconds(check_busy_timeout_ms.exchange(static_cast<int>(wait.count())));
}

std::optional<std::filesystem::path> set_aside_damaged_store(const std::filesystem::path& store) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(store, error)) return std::nullopt;
  auto damage = damage_of(store);
  if (!damage) return std::nullopt;
  const std::filesystem::path kept = kept_name(store);
  // `damage_of` has closed its handle by now, which matters on Windows, where an open file may
  // refuse a rename.
  std::filesystem::rename(store, kept, error);
  if (error) {
    log_line("[DB_INIT] " + store.string() + " cannot be read as a database (" + *damage +
             ") and cannot be set aside: " + error.message());
    return std::nullopt;
  }
  move_companions(store, kept);
  log_line("[DB_INIT] " + store.string() + " cannot be read as a database (" + *damage + "): kept as " + kept.string() +
           ", a new one is made");
  return kept;
}

}  // namespace vemora::db
