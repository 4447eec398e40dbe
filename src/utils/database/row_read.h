// Strict reads of one cell of a result row.
//
// A model column is read by its name as exactly one storage class: an
// integer column must hold an integer, a text column text. A column absent
// from the result, a NULL or a value of another class ends the read with an
// error naming the column, so a row is either read whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"
#include "utils/database/connection.h"

namespace vemora::db {

Result<std::int64_t> read_integer(const ResultRow& row, std::string_view column);
Result<std::string> read_text(const ResultRow& row, std::string_view column);

// Reads `column` into `out`; answers false and keeps the first error in
// `error` when it cannot. Lets a row reader stay one line per column.
bool read_into(const ResultRow& row, std::string_view column, std::int64_t& out, std::string& error);
bool read_into(const ResultRow& row, std::string_view column, std::string& out, std::string& error);

}  // namespace vemora::db
