// The two catalogue caches (table `app`, table `component`) are copies of
// what the catalogue answers, so a store that fails them costs the copy and
// never the answer.
//
// A row that cannot be read (a table that initialisation never made, a
// store that cannot be opened) reads as no row, and a copy that cannot be
// written (a read-only or full store) is not kept; either way one log line
// names the cache entry (`what`, such as "[APP_CACHE] app 9") and the
// store's error text, and the caller goes on with the catalogue. Any
// thread; each call opens its own connection.
#pragma once

#include <optional>
#include <string>

#include "support/log.h"
#include "utils/database/get_db.h"
#include "utils/database/table_ops.h"

namespace vemora {

template <typename Row>
std::optional<Row> read_cached_row(const db::Value& key, const std::string& what) {
  auto connection = get_db();
  auto row = connection ? db::select_by_key<Row>(*connection, key)
                        : Result<std::optional<Row>>(make_error(connection.error()));
  if (row) return std::move(row).value();
  log_line(what + " cache not read: " + row.error());
  return std::nullopt;
}

template <typename Row>
void store_cached_copy(const Row& row, const std::string& what) {
  auto connection = get_db();
  Status stored = connection ? db::upsert(*connection, row) : Status(make_error(connection.error()));
  if (!stored) log_line(what + " not cached: " + stored.error());
}

}  // namespace vemora
