#include "utils/database/store_salvage.h"

#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "entities/app.h"
#include "entities/component.h"
#include "support/log.h"
#include "utils/database/connection.h"

namespace vemora::db {
namespace {

constexpr std::int64_t kFirstRowid = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLastRowid = std::numeric_limits<std::int64_t>::max();

__extension__ typedef __int128 Wide;  // rowid arithmetic that cannot wrap

struct SchemaEntry {
  std::string type;
  std::string name;
  std::string sql;
};

Result<Connection> open_read_only(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const std::string file = path.string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string text = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    return make_error("cannot open " + file + ": " + text);
  }
  sqlite3_extended_result_codes(db, 1);
  // A file cut short of the length its header names reads as malformed
  // unless the schema may be written; the connection is read-only, so this
  // only lets it read the pages that are there.
  sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
  return Connection::adopt(db, nullptr);
}

std::string text_of(const Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text == nullptr ? std::string() : *text;
}

// The tables and indexes the program made, in the order they were made.
Result<std::vector<SchemaEntry>> read_schema(Connection& from) {
  auto rows = from.query(
      "SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'index') AND sql IS NOT NULL "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid");
  if (!rows) return make_error(rows.error());
  std::vector<SchemaEntry> entries;
  for (const ResultRow& row : *rows) {
    entries.push_back({text_of(row.cells()[0]), text_of(row.cells()[1]), text_of(row.cells()[2])});
  }
  return entries;
}

bool is_cache_table(const std::string& name) { return name == app_model().name || name == component_model().name; }

// What one table lost, for the log.
struct Losses {
  std::vector<std::string> parts;
  std::string first_error;

  void add(std::string part, const std::string& error) {
    parts.push_back(std::move(part));
    if (first_error.empty()) first_error = error;
  }
  std::string text() const {
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : ", ") + part;
    return joined + " (" + first_error + ")";
  }
};

// Writes result rows into `table` of the new file, counting what it carried
// and what was lost, and says both in one line at the end.
class TableCarry {
 public:
  TableCarry(Connection& to, std::string table) : to_(to), table_(std::move(table)) {}

  // `part` names the row in the log when it is lost.
  void carry(const ResultRow& row, std::string part) {
    if (auto written = write(row); written) {
      ++carried_;
    } else {
      lose(std::move(part), written.error());
    }
  }
  void lose(std::string part, const std::string& error) { losses_.add(std::move(part), error); }

  void log(const std::string& from_text) const {
    std::string line = "[DB_INIT] " + table_ + ": " + std::to_string(carried_) + (carried_ == 1 ? " row" : " rows") +
                       " carried from " + from_text;
    if (!losses_.parts.empty()) line += "; lost: " + losses_.text();
    log_line(line);
  }

 private:
  Status write(const ResultRow& row) {
    if (!insert_) {
      std::string columns;
      std::string marks;
      for (const std::string& name : row.names()) {
        columns += (columns.empty() ? "" : ", ") + quote_identifier(name);
        marks += marks.empty() ? "?" : ", ?";
      }
      auto prepared =
          to_.prepare("INSERT INTO " + quote_identifier(table_) + " (" + columns + ") VALUES (" + marks + ")");
      if (!prepared) return make_error(prepared.error());
      insert_.emplace(std::move(*prepared));
    }
    auto done = insert_->execute(row.cells());
    if (!done) return make_error(done.error());
    return {};
  }

  Connection& to_;
  std::string table_;
  std::optional<Statement> insert_;
  int carried_ = 0;
  Losses losses_;
};

// A cache is carried whole or made again empty.
void carry_whole(Connection& from, Connection& to, const std::string& table, const std::string& from_text) {
  auto rows = from.query("SELECT * FROM " + quote_identifier(table));
  if (!rows) {
    log_line("[DB_INIT] " + table + ": not carried from " + from_text + ", made again empty: " + rows.error());
    return;
  }
  TableCarry carry(to, table);
  for (const ResultRow& row : *rows) carry.carry(row, "a row");
  carry.log(from_text);
}

// Reads a table row by row in rowid order, stepping over what does not read.
class RowStepper {
 public:
  static Result<RowStepper> open(Connection& from, const std::string& table) {
    const std::string t = quote_identifier(table);
    auto next = from.prepare("SELECT rowid FROM " + t + " WHERE rowid >= ? ORDER BY rowid LIMIT 1");
    if (!next) return make_error(next.error());
    auto one = from.prepare("SELECT * FROM " + t + " WHERE rowid = ?");
    if (!one) return make_error(one.error());
    return RowStepper(std::move(*next), std::move(*one));
  }

  // The first rowid from `bound` on, nothing at the end, or the error of a
  // part of the table that cannot be reached.
  Result<std::optional<std::int64_t>> next_rowid(std::int64_t bound) {
    const Value params[] = {Value{bound}};
    auto rows = next_.query(params);
    if (!rows) return make_error(rows.error());
    if (rows->empty()) return std::optional<std::int64_t>();
    return std::optional<std::int64_t>(std::get<std::int64_t>(rows->front().cells().at(0)));
  }

  Result<std::vector<ResultRow>> row(std::int64_t rowid) {
    const Value params[] = {Value{rowid}};
    return one_.query(params);
  }

  // The lowest bound above `failing` from which the table reads again
  // (perhaps to its end), or nothing when nothing after it does: a wider
  // and wider step past the damage, then halving back to its edge.
  std::optional<std::int64_t> step_over(std::int64_t failing) {
    Wide low = failing;
    Wide high = 0;
    for (Wide step = 1;; step *= 2) {
      const Wide probe = low + step > kLastRowid ? Wide{kLastRowid} : low + step;
      if (reads(static_cast<std::int64_t>(probe))) {
        high = probe;
        break;
      }
      if (probe == kLastRowid) return std::nullopt;
      low = probe;
    }
    while (high - low > 1) {
      const Wide middle = low + (high - low) / 2;
      (reads(static_cast<std::int64_t>(middle)) ? high : low) = middle;
    }
    return static_cast<std::int64_t>(high);
  }

 private:
  RowStepper(Statement next, Statement one) : next_(std::move(next)), one_(std::move(one)) {}
  bool reads(std::int64_t bound) { return next_rowid(bound).ok(); }

  Statement next_;
  Statement one_;
};

void carry_row_by_row(Connection& from, Connection& to, const std::string& table, const std::string& from_text) {
  auto stepper = RowStepper::open(from, table);
  if (!stepper) {
    log_line("[DB_INIT] " + table + ": not carried from " + from_text + ": " + stepper.error());
    return;
  }
  TableCarry carry(to, table);
  for (std::int64_t bound = kFirstRowid;;) {
    auto next = stepper->next_rowid(bound);
    if (!next) {
      auto again = stepper->step_over(bound);
      const std::string first = bound == kFirstRowid ? std::string("the first") : std::to_string(bound);
      const std::string last = again ? std::to_string(*again - 1) : std::string("the last");
      carry.lose("rowids " + first + " to " + last, next.error());
      if (!again) break;
      bound = *again;
      continue;
    }
    if (!next->has_value()) break;
    const std::int64_t rowid = **next;
    const std::string part = "row " + std::to_string(rowid);
    if (auto row = stepper->row(rowid); row && !row->empty()) {
      carry.carry(row->front(), part);
    } else {
      carry.lose(part, row ? std::string("gone") : row.error());
    }
    if (rowid == kLastRowid) break;
    bound = rowid + 1;
  }
  carry.log(from_text);
}

}  // namespace

void carry_readable_rows(const std::filesystem::path& kept, const std::filesystem::path& store) {
  const std::string from_text = kept.string();
  auto from = open_read_only(kept);
  auto schema = from ? read_schema(*from) : Result<std::vector<SchemaEntry>>(make_error(from.error()));
  if (!schema) {
    log_line("[DB_INIT] Nothing could be carried from " + from_text + ": " + schema.error());
    return;
  }
  auto to = open_database(store);
  if (!to) {
    log_line("[DB_INIT] Nothing could be carried from " + from_text + ": " + to.error());
    return;
  }
  auto transaction = Transaction::begin(*to);
  if (!transaction) {
    log_line("[DB_INIT] Nothing could be carried from " + from_text + ": " + transaction.error());
    return;
  }
  for (const SchemaEntry& entry : *schema) {
    if (entry.type != "table") continue;
    if (auto created = to->execute_script(entry.sql); !created) {
      log_line("[DB_INIT] " + entry.name + ": not carried from " + from_text + ": " + created.error());
      continue;
    }
    if (is_cache_table(entry.name)) {
      carry_whole(*from, *to, entry.name, from_text);
    } else {
      carry_row_by_row(*from, *to, entry.name, from_text);
    }
  }
  for (const SchemaEntry& entry : *schema) {
    if (entry.type != "index") continue;
    if (auto built = to->execute_script(entry.sql); !built) {
      log_line("[DB_INIT] Index " + entry.name + " not built again: " + built.error());
    }
  }
  if (auto committed = transaction->commit(); !committed) {
    log_line("[DB_INIT] Nothing could be carried from " + from_text + ": " + committed.error());
  }
}

}  // namespace vemora::db
