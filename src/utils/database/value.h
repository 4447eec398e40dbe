// One SQLite value as the database layer carries it.
//
// A value is what SQLite stores in a cell: NULL, a signed 64-bit integer, a
// 64-bit real or UTF-8 text (blobs never occur in our tables and are read as
// their bytes in a text). Values travel to SQLite only as bound parameters,
// never inside SQL text. Plain data; copy freely between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vemora::db {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool is_null(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// "NULL", "integer", "real" or "text", for error texts.
std::string_view storage_class_name(const Value& v);

}  // namespace vemora::db
