// A connection to one SQLite file and the statements run on it.
//
// A `Connection` owns one sqlite3 handle from `open_database` until it is
// destroyed; it is opened with a busy timeout and extended result codes and
// belongs to one command, task or start-up step at a time (hand it between
// threads, never share it). SQL text is always a constant of the program or
// built from model identifiers; every value is bound to a "?" parameter.
// Results are read whole into `ResultRow`s, which keep each cell's storage
// class so the strict row reads can tell NULL and wrong kinds apart.
// A failed call answers the layer's error text: SQLite's message with its
// extended result code; `last_error_code` gives that code for callers that
// must tell one constraint from another.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "utils/database/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vemora::db {

// One row of a result: the cells in result order with the shared column names.
class ResultRow {
 public:
  ResultRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<Value> cells)
      : names_(std::move(names)), cells_(std::move(cells)) {}

  // The cell of the first result column with this name, or nullptr.
  const Value* find(std::string_view column) const;
  const std::vector<std::string>& names() const { return *names_; }
  const std::vector<Value>& cells() const { return cells_; }

 private:
  std::shared_ptr<const std::vector<std::string>> names_;
  std::vector<Value> cells_;
};

class Connection;

// Where a connection's handle goes when its holder drops it: a pool takes
// back a handle in a clean state (no transaction, no open statement) and
// closes any other. Any thread.
class ConnectionHome {
 public:
  virtual ~ConnectionHome() = default;
  virtual void take_back(sqlite3* db) = 0;
};

// A prepared statement, reusable: each run binds its parameters afresh.
// It must not outlive its connection, and the connection must not be moved
// while one of its statements exists.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Runs to completion and returns every row.
  Result<std::vector<ResultRow>> query(std::span<const Value> params = {});
  // Runs to completion and returns the number of rows changed.
  Result<std::int64_t> execute(std::span<const Value> params = {});

 private:
  friend class Connection;
  Statement(Connection* owner, sqlite3_stmt* stmt) : owner_(owner), stmt_(stmt) {}
  Status bind_all(std::span<const Value> params);
  Connection* owner_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  Result<Statement> prepare(std::string_view sql);
  Result<std::vector<ResultRow>> query(std::string_view sql, std::span<const Value> params = {});
  Result<std::int64_t> execute(std::string_view sql, std::span<const Value> params = {});
  // Runs one or more statements without parameters (DDL, BEGIN, COMMIT).
  Status execute_script(std::string_view sql);

  // Extended result code of the last failed call on this connection.
  int last_error_code() const { return last_error_code_; }
  // The error text for the connection's current error state.
  std::string error_text();

  sqlite3* handle() { return db_; }

  // A connection over an open handle; dropped, it goes back to `home`.
  static Connection adopt(sqlite3* db, std::shared_ptr<ConnectionHome> home);

 private:
  friend class Statement;
  friend Result<Connection> open_database(const std::filesystem::path& path);
  explicit Connection(sqlite3* db) : db_(db) {}
  Error fail();
  void release();
  sqlite3* db_;
  int last_error_code_ = 0;
  std::shared_ptr<ConnectionHome> home_;
};

// Opens the handle `open_database` would wrap, or the same error text.
Result<sqlite3*> open_handle(const std::filesystem::path& path);

// Opens (creating when missing) the SQLite file at the plain path, not a URI.
Result<Connection> open_database(const std::filesystem::path& path);

// A transaction rolled back unless committed; `commit` and `rollback` report
// their own failures.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Status commit();
  Status rollback();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  Connection* connection_;
};

// `name` as a double-quoted SQL identifier, inner quotes doubled.
std::string quote_identifier(std::string_view name);

}  // namespace vemora::db
