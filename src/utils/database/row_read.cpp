/*
 * Turns one named cell of a result row into a C++ value, or into an error whose text names the
 * column. Both typed readers share one lookup that rules out an absent column and a NULL, then
 * accept a single variant alternative and convert nothing. The `read_into` overloads wrap them for
 * a run of calls sharing one error string, which has to start empty.
 */
#include "utils/database/row_read.h"

namespace vemora::db {
namespace {

Error column_error(std::string_view column, std::string_view reason) {
  return make_error("cannot read column `" + std::string(column) + "`: " + std::string(reason));
}

Result<const Value*> cell(const ResultRow& row, std::string_view column) {
  const Value* v = row.find(column);
  if (v == nullptr) return column_error(column, "not in the result");
  if (is_null(*v)) return column_error(column, "NULL");
  return v;
}

}  // namespace

Result<std::int64_t> read_integer(const ResultRow& row, std::string_view column) {
  auto v = cell(row, column);
  if (!v) return make_error(v.error());
  // An integer stored as text, such as '5', is refused, not parsed.
  if (const auto* n = std::get_if<std::int64_t>(*v)) return *n;
  return column_error(column, "holds " + std::string(storage_class_name(**v)) + ", expected integer");
}

Result<std::string> read_text(const ResultRow& row, std::string_view column) {
  auto v = cell(row, column);
  if (!v) return make_error(v.error());
  if (const auto* s = std::get_if<std::string>(*v)) return *s;
  return column_error(column, "holds " + std::string(storage_class_name(**v)) + ", expected text");
}

bool read_into(const ResultRow& row, std::string_view column, std::int64_t& out, std::string& error) {
  // An error left by an earlier column stops this read, so the first message survives and `out`
  // keeps its old value.
  if (!error.empty()) return false;
  auto v = read_integer(row, column);
  if (!v) {
    error = v.error();
    return false;
  }
  out = *v;
  return true;
}

bool read_into(const ResultRow& row, std::string_view column, std::string& out, std::string& error) {
  if (!error.empty()) return false;
  auto v = read_text(row, column);
  if (!v) {
    error = v.error();
    return false;
  }
  out = std::move(v).value();
  return true;
}

}  // namespace vemora::db
