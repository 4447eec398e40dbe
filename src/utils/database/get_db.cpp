/*
 * Ties the store's fixed path to the pool that hands out its connections.
 */
#include "utils/database/get_db.h"

#include "utils/database/connection_pool.h"
#include "utils/window/data_dir.h"

namespace vemora {

std::filesystem::path store_path() { return app_data_dir() / "Store.dat"; }

Result<db::Connection> get_db() { return db::pooled_connection(store_path()); }

}  // namespace vemora
