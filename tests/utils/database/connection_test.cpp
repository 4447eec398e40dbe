#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "utils/database/connection_pool.h"
#include "utils/database/get_db.h"
#include "utils/database/temp_data_home.h"
#include "utils/window/data_dir.h"

namespace vemora {
namespace {

using test::TempDataHome;

TEST(DataDir, IsCreatedUnderTheDataHomeOnFirstUse) {
  TempDataHome home;
  const auto expected = home.root() / "Talvik" / "VemoraStore";
  EXPECT_FALSE(std::filesystem::exists(expected));
  EXPECT_EQ(app_data_dir(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(app_data_dir(), expected);
}

TEST(DataDir, AnExistingFileIsReturnedAsIs) {
  TempDataHome home;
  std::filesystem::create_directories(home.root() / "Talvik");
  { std::ofstream(home.root() / "Talvik" / "VemoraStore") << "x"; }
  EXPECT_EQ(app_data_dir(), home.root() / "Talvik" / "VemoraStore");
  EXPECT_TRUE(std::filesystem::is_regular_file(home.root() / "Talvik" / "VemoraStore"));
}

TEST(DataDir, RelativeDataHomeFallsBackToHome) {
  TempDataHome home;
  home.env().set("XDG_DATA_HOME", "relative/dir");
  home.env().set("HOME", home.root().string());
  EXPECT_EQ(app_data_dir(), home.root() / ".local" / "share" / "Talvik" / "VemoraStore");
  EXPECT_EQ(app_data_dir_under({}), std::filesystem::path());
}

// GLib reads the user's folder names once per process: this case must be
// the first to ask (CTest runs each case in a process of its own).
TEST(DataDir, DownloadsFolderComesFromTheUserDirs) {
  TempDataHome home;
  std::filesystem::create_directories(home.root() / "config");
  { std::ofstream(home.root() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n"; }
  home.env().set("HOME", home.root().string());
  home.env().set("XDG_CONFIG_HOME", (home.root() / "config").string());
  EXPECT_EQ(user_downloads_dir(), (home.root() / "Dl").string());
}

// Like the case above, this one must be the first to ask GLib.
TEST(DataDir, NoConfiguredDownloadsFolderFallsBackToHomeDownloads) {
  TempDataHome home;
  std::filesystem::create_directories(home.root() / "config");  // no user-dirs.dirs
  home.env().set("HOME", home.root().string());
  home.env().set("XDG_CONFIG_HOME", (home.root() / "config").string());
  EXPECT_EQ(user_downloads_dir(), (home.root() / "Downloads").string());
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "Downloads"));
  // Without a usable home there is no folder at all, never a relative one.
  home.env().set("HOME", "relative/home");
  EXPECT_EQ(user_downloads_dir(), "");
}

TEST(GetDb, CreatesTheStoreAndGivesIndependentConnections) {
  TempDataHome home;
  auto first = get_db();
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(std::filesystem::exists(home.root() / "Talvik" / "VemoraStore" / "Store.dat"));
  auto second = get_db();
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(first->execute_script("CREATE TABLE t (x)").ok());
  { auto dropped = std::move(first).value(); }
  auto rows = second->query("SELECT name FROM sqlite_master WHERE name = ?", std::vector<db::Value>{std::string("t")});
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->size(), 1u);
}

// A dropped connection waits open for the next caller; a dirty one (an open
// transaction) is closed instead, and so is one whose file went away.
TEST(GetDb, DroppedConnectionsAreReusedOnlyWhenClean) {
  TempDataHome home;
  sqlite3* first = nullptr;
  {
    auto c = get_db();
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(c->execute_script("CREATE TABLE t (v INTEGER)"));
    first = c->handle();
  }
  EXPECT_EQ(db::idle_connections(store_path()), 1);
  {
    auto again = get_db();
    EXPECT_EQ(again->handle(), first);
    auto other = get_db();  // the idle one is taken: a holder of its own
    EXPECT_NE(other->handle(), first);
    ASSERT_TRUE(other->execute_script("BEGIN; INSERT INTO t VALUES (1)"));
  }
  EXPECT_EQ(db::idle_connections(store_path()), 1);  // the one in a transaction was closed
  EXPECT_TRUE(get_db()->query("SELECT * FROM t")->empty());

  std::filesystem::remove(store_path());
  auto fresh = get_db();
  ASSERT_TRUE(fresh->execute_script("CREATE TABLE u (v INTEGER)"));
  EXPECT_TRUE(std::filesystem::exists(store_path()));  // not written into the removed file
}

int page_cache_bytes(sqlite3* db) {
  int used = 0;
  int highest = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
  return used;
}

// A waiting handle keeps its file open and its schema read, not the pages
// its last holder read.
TEST(GetDb, AnIdleConnectionGivesBackItsPageCache) {
  TempDataHome home;
  sqlite3* first = nullptr;
  {
    auto c = get_db();
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(c->execute_script("CREATE TABLE t (v TEXT)"));
    ASSERT_TRUE(c->execute("INSERT INTO t VALUES (?)", std::vector<db::Value>{std::string(1 << 20, 'x')}).ok());
    ASSERT_TRUE(c->query("SELECT v FROM t").ok());
    EXPECT_GT(page_cache_bytes(c->handle()), 512 << 10);
    first = c->handle();
  }
  auto again = get_db();
  ASSERT_EQ(again->handle(), first);
  EXPECT_LT(page_cache_bytes(again->handle()), 64 << 10);
  EXPECT_EQ(again->query("SELECT v FROM t")->size(), 1u);
}

// Many holders at once: no handle is ever held by two of them.
TEST(GetDb, ConcurrentCallersNeverShareAHandle) {
  TempDataHome home;
  std::mutex mutex;
  std::set<sqlite3*> held;
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto c = get_db();
        if (!c) continue;
        {
          std::lock_guard lock(mutex);
          if (!held.insert(c->handle()).second) ++shared;
        }
        (void)c->query("SELECT 1");
        std::lock_guard lock(mutex);
        held.erase(c->handle());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(shared, 0);
  EXPECT_LE(db::idle_connections(store_path()), db::kIdlePerPath);
}

TEST(GetDb, ReportsAnUnopenableFile) {
  TempDataHome home;
  std::filesystem::create_directories(home.root() / "Talvik" / "VemoraStore" / "Store.dat");  // a folder
  auto connection = get_db();
  ASSERT_FALSE(connection.ok());
  EXPECT_NE(connection.error().find("cannot open database"), std::string::npos) << connection.error();
}

TEST(GetDb, APathWithUriCharactersIsAPlainPath) {
  TempDataHome home;
  home.env().set("XDG_DATA_HOME", (home.root() / "a?mode=ro#b%20").string());
  auto connection = get_db();
  ASSERT_TRUE(connection.ok()) << connection.error();
  EXPECT_TRUE(std::filesystem::exists(home.root() / "a?mode=ro#b%20" / "Talvik" / "VemoraStore" / "Store.dat"));
}

}  // namespace
}  // namespace vemora
