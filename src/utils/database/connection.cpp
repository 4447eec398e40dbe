/*
 * Runs SQL on a SQLite handle: `prepare` compiles the text, `bind_all` fills the parameters, and
 * `Statement::query` steps to the end, copying every row out so that results outlive the
 * statement. The other query and execute forms go through that one loop, while scripts go straight
 * to sqlite3_exec. SQLite failures on an open connection pass through `fail`, which reads the
 * handle's current error and so must run before another SQLite call changes it. Transactions are
 * BEGIN, COMMIT and ROLLBACK scripts on the same connection.
 */
#include "utils/database/connection.h"

#include <sqlite3.h>

#include <utility>

namespace vemora::db {
namespace {

// How long a connection waits for another connection's lock.
constexpr int kBusyTimeoutMs = 5000;

Value read_cell(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER: return Value{static_cast<std::int64_t>(sqlite3_column_int64(stmt, i))};
    case SQLITE_FLOAT: return Value{sqlite3_column_double(stmt, i)};
    case SQLITE_NULL: return Value{};
    // Text and blobs both land here and become a string. The byte count is asked for after the
    // text, since fetching the text may convert the cell and change its length; using the count
    // keeps embedded zero bytes.
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      const int size = sqlite3_column_bytes(stmt, i);
      return Value{std::string(text == nullptr ? "" : text, static_cast<std::size_t>(size))};
    }
  }
}

// Copies the names, because SQLite's pointers do not outlive the statement. The rows of one result
// share this single vector.
std::shared_ptr<const std::vector<std::string>> column_names(sqlite3_stmt* stmt) {
  auto names = std::make_shared<std::vector<std::string>>();
  const int count = sqlite3_column_count(stmt);
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    names->emplace_back(name == nullptr ? "" : name);
  }
  return names;
}

}  // namespace

// The pointer refers into this row's own cells and is valid only as long as they are.
const Value* ResultRow::find(std::string_view column) const {
  for (std::size_t i = 0; i < names_->size(); ++i) {
    if ((*names_)[i] == column) return &cells_[i];
  }
  return nullptr;
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept : owner_(other.owner_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // The statement held so far is finalized first, or it would leak and keep its connection from
    // counting as clean. Finalizing null does nothing.
    sqlite3_finalize(stmt_);
    owner_ = other.owner_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Status Statement::bind_all(std::span<const Value> params) {
  // Bindings survive a reset, so they are cleared as well; no value of an earlier run can leak
  // into this one.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  // A count mismatch is found here and not by SQLite, so `last_error_code` keeps its earlier
  // value.
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt_)) {
    return make_error("statement expects " + std::to_string(sqlite3_bind_parameter_count(stmt_)) + " values, got " +
                      std::to_string(params.size()));
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1: params[0] binds to parameter 1.
    const int at = static_cast<int>(i) + 1;
    const Value& v = params[i];
    int rc = SQLITE_OK;
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt_, at, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt_, at, *d);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's values need not outlive the
      // call.
      rc = sqlite3_bind_text64(stmt_, at, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt_, at);
    }
    if (rc != SQLITE_OK) return owner_->fail();
  }
  return {};
}

Result<std::vector<ResultRow>> Statement::query(std::span<const Value> params) {
  if (auto bound = bind_all(params); !bound) return make_error(bound.error());
  std::vector<ResultRow> rows;
  auto names = column_names(stmt_);
  const int count = sqlite3_column_count(stmt_);
  for (;;) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      // The error is captured before the reset, and the rows read so far are dropped.
      Error error = owner_->fail();
      sqlite3_reset(stmt_);
      return error;
    }
    std::vector<Value> cells;
    cells.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) cells.push_back(read_cell(stmt_, i));
    rows.emplace_back(names, std::move(cells));
  }
  // Ends the run, so that the statement holds no read lock while it waits for reuse.
  sqlite3_reset(stmt_);
  return rows;
}

// Goes through `query` to step the statement to its end, then reads the connection's change
// counter; rows the statement returns are discarded.
Result<std::int64_t> Statement::execute(std::span<const Value> params) {
  auto rows = query(params);
  if (!rows) return make_error(rows.error());
  return static_cast<std::int64_t>(sqlite3_changes64(owner_->db_));
}

// ---- Connection ----

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), last_error_code_(other.last_error_code_), home_(std::move(other.home_)) {}

// Gives up the present handle before taking the other one, whose `db_` becomes null so that only
// one object releases it.
Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    release();
    db_ = std::exchange(other.db_, nullptr);
    last_error_code_ = other.last_error_code_;
    home_ = std::move(other.home_);
  }
  return *this;
}

Connection::~Connection() { release(); }

// Clearing `db_` first makes a second call harmless. The exchanged `home_` pointer lives until
// `take_back` returns, so the home cannot vanish during the call.
void Connection::release() {
  sqlite3* db = std::exchange(db_, nullptr);
  if (db == nullptr) return;
  if (home_) {
    std::exchange(home_, nullptr)->take_back(db);
  } else {
    sqlite3_close_v2(db);
  }
}

Connection Connection::adopt(sqlite3* db, std::shared_ptr<ConnectionHome> home) {
  Connection connection(db);
  connection.home_ = std::move(home);
  return connection;
}

std::string Connection::error_text() {
  const int code = sqlite3_extended_errcode(db_);
  return std::string("database error: ") + sqlite3_errmsg(db_) + " (code " + std::to_string(code) + ")";
}

// The stored code stays until the next failure overwrites it; success does not reset it.
Error Connection::fail() {
  last_error_code_ = sqlite3_extended_errcode(db_);
  return make_error(error_text());
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed along, so the view need not end in a zero byte. Only the first statement
  // in the text is compiled.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail();
  }
  // Blank text or a lone comment compiles without error to a null statement, which must not be
  // stepped.
  if (stmt == nullptr) return make_error("database error: empty statement");
  return Statement(this, stmt);
}

Result<std::vector<ResultRow>> Connection::query(std::string_view sql, std::span<const Value> params) {
  auto stmt = prepare(sql);
  if (!stmt) return make_error(stmt.error());
  return stmt->query(params);
}

Result<std::int64_t> Connection::execute(std::string_view sql, std::span<const Value> params) {
  auto stmt = prepare(sql);
  if (!stmt) return make_error(stmt.error());
  return stmt->execute(params);
}

Status Connection::execute_script(std::string_view sql) {
  // sqlite3_exec needs a zero-terminated string, which a view does not promise. It stops at the
  // first statement that fails.
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail();
  return {};
}

Result<Connection> open_database(const std::filesystem::path& path) {
  auto db = open_handle(path);
  if (!db) return make_error(db.error());
  // Without a home, this connection closes its handle when dropped.
  return Connection(*db);
}

Result<sqlite3*> open_handle(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  const std::string file = path.string();
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // SQLite usually hands out a handle even when opening fails. It carries the message, so the text
  // is built before the close; with no handle at all, the text comes from the result code.
  if (rc != SQLITE_OK) {
    std::string text = "cannot open database \"" + file +
                       "\": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + " (code " +
                       std::to_string(db != nullptr ? sqlite3_extended_errcode(db) : rc) + ")";
    sqlite3_close_v2(db);
    return make_error(std::move(text));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return db;
}

// ---- Transaction ----

Result<Transaction> Transaction::begin(Connection& connection) {
  if (auto status = connection.execute_script("BEGIN"); !status) return make_error(status.error());
  return Transaction(&connection);
}

Transaction::~Transaction() {
  // A destructor cannot report a failure, so the result is dropped.
  if (connection_ != nullptr) (void)connection_->execute_script("ROLLBACK");
}

// Clearing `connection_` first ends this object's part, so the destructor does not roll back
// again. A COMMIT refused by a lock leaves the transaction open, hence the ROLLBACK; the caller
// still gets the COMMIT's error.
Status Transaction::commit() {
  Connection* c = std::exchange(connection_, nullptr);
  if (c == nullptr) return make_error("transaction already ended");
  auto status = c->execute_script("COMMIT");
  if (!status) (void)c->execute_script("ROLLBACK");
  return status;
}

Status Transaction::rollback() {
  Connection* c = std::exchange(connection_, nullptr);
  if (c == nullptr) return make_error("transaction already ended");
  return c->execute_script("ROLLBACK");
}

// For example, a"b becomes "a""b".
std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace vemora::db
