// The reads and writes of table `update` that the update detection uses.
//
// Every operation works on the caller's connection and answers the database
// layer's error text on failure.
#pragma once

#include <span>
#include <vector>

#include "entities/update.h"

namespace vemora {

Result<std::vector<UpdateRow>> all_updates(db::Connection& connection);
// Rows with `has_update` 1.
Result<std::vector<UpdateRow>> updates_available(db::Connection& connection);
Status delete_all_updates(db::Connection& connection);
// One multi-row INSERT naming all ten columns (split only past SQLite's
// limit of bound values); an empty list inserts nothing.
Status insert_updates(db::Connection& connection, std::span<const UpdateRow> rows);

}  // namespace vemora
