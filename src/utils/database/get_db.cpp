#include "utils/database/get_db.h"

#include "utils/window/data_dir.h"

namespace vemora {

std::filesystem::path store_path() { return app_data_dir() / "Store.dat"; }

Result<db::Connection> get_db() { return db::open_database(store_path()); }

}  // namespace vemora
