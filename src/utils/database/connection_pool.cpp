#include "utils/database/connection_pool.h"

#include <sqlite3.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vemora::db {
namespace {

// True when the handle may serve another caller as if freshly opened.
bool clean(sqlite3* db) { return sqlite3_get_autocommit(db) != 0 && sqlite3_next_stmt(db, nullptr) == nullptr; }

// The file behind the handle was unlinked or renamed away.
bool file_moved(sqlite3* db) {
  int moved = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return true;
  return moved != 0;
}

class PathPool : public ConnectionHome {
 public:
  ~PathPool() override {
    for (sqlite3* db : idle_) sqlite3_close_v2(db);
  }

  void take_back(sqlite3* db) override {
    if (clean(db)) {
      sqlite3_db_release_memory(db);
      std::lock_guard lock(mutex_);
      if (static_cast<int>(idle_.size()) < kIdlePerPath) {
        idle_.push_back(db);
        return;
      }
    }
    sqlite3_close_v2(db);
  }

  // An idle handle whose file is still the store's, or null.
  sqlite3* take_idle() {
    for (;;) {
      sqlite3* db = nullptr;
      {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) return nullptr;
        db = idle_.back();
        idle_.pop_back();
      }
      if (!file_moved(db)) return db;
      sqlite3_close_v2(db);
    }
  }

  int idle_count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(idle_.size());
  }

 private:
  std::mutex mutex_;
  std::vector<sqlite3*> idle_;
};

std::shared_ptr<PathPool> pool_for(const std::filesystem::path& path) {
  // Leaked: connections dropped during exit still find their pool.
  static auto* mutex = new std::mutex;
  static auto* pools = new std::map<std::string, std::shared_ptr<PathPool>>;
  std::lock_guard lock(*mutex);
  auto& pool = (*pools)[path.string()];
  if (!pool) pool = std::make_shared<PathPool>();
  return pool;
}

}  // namespace

Result<Connection> pooled_connection(const std::filesystem::path& path) {
  auto pool = pool_for(path);
  if (sqlite3* db = pool->take_idle()) return Connection::adopt(db, std::move(pool));
  auto db = open_handle(path);
  if (!db) return make_error(db.error());
  return Connection::adopt(*db, std::move(pool));
}

int idle_connections(const std::filesystem::path& path) { return pool_for(path)->idle_count(); }

}  // namespace vemora::db
