// Start-up over a damaged, a locked and a read-only "Store.dat".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/fake_shell.h"
#include "lib/startup_data.h"
#include "utils/database/damaged_store.h"
#include "utils/database/temp_data_home.h"
#include "utils/database/table_ops.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using test::open_store;
using test::TempDataHome;

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::filesystem::path> kept_files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("Store.dat.damaged-", 0) == 0) kept.push_back(entry.path());
  }
  return kept;
}

// A store with every table and some rows, as a real one looks.
void make_full_store() {
  setup_init_database();
  auto c = open_store();
  for (std::int64_t id = 1; id <= 300; ++id) {
    ASSERT_TRUE(db::upsert(c, AppRow{id, std::string(400, 'r'), id}).ok());
  }
}

std::string run_startup() {
  test::FakeShell shell;
  testing::internal::CaptureStdout();
  setup_init_database();
  setup_settings_and_downloads(shell);
  return testing::internal::GetCapturedStdout();
}

TEST(StartupFaults, AnUnreadableStoreIsKeptAsideAndAFreshOneMade) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
  } cases[] = {
      {"garbage", [](const auto& file) { write_bytes(file, std::string(5000, '\x5a')); }},
      {"cut to its head", [](const auto& file) { std::filesystem::resize_file(file, 10); }},
      {"cut in half",
       [](const auto& file) { std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2); }},
  };
  for (const Case& k : cases) {
    TempDataHome home;
    make_full_store();
    const std::filesystem::path store = store_path();
    k.damage(store);
    // A journal that holds no transaction (a hot one would be rolled back first).
    write_bytes(std::filesystem::path(store) += "-journal", std::string(16, '\0'));
    const std::string damaged = bytes_of(store);
    const std::string out = run_startup();
    const auto kept = kept_files(store.parent_path());
    ASSERT_EQ(kept.size(), 2u) << k.name << ": " << out;  // the file and its journal
    const std::filesystem::path file = kept[0].string().ends_with("-journal") ? kept[1] : kept[0];
    EXPECT_EQ(bytes_of(file), damaged) << k.name;
    EXPECT_EQ(bytes_of(std::filesystem::path(file) += "-journal"), std::string(16, '\0')) << k.name;
    EXPECT_TRUE(has(out, "cannot be read as a database (")) << k.name << ": " << out;
    EXPECT_TRUE(has(out, "): kept as " + file.string() + ", a new one is made")) << k.name << ": " << out;
    EXPECT_TRUE(has(out, "[SETUP] Database initialization successful!")) << k.name << ": " << out;
    auto c = open_store();
    EXPECT_TRUE(db::select_rows<AppRow>(c).value().empty()) << k.name;
    EXPECT_TRUE(db::select_first<SettingRow>(c).value().has_value()) << k.name;
  }
}

TEST(StartupFaults, AReadableStoreStaysWhereItIs) {
  TempDataHome home;
  EXPECT_EQ(db::set_aside_damaged_store(store_path()), std::nullopt);  // none yet
  make_full_store();
  EXPECT_EQ(db::set_aside_damaged_store(store_path()), std::nullopt);
  std::filesystem::resize_file(store_path(), 0);  // an empty file is an empty database
  EXPECT_EQ(db::set_aside_damaged_store(store_path()), std::nullopt);
  EXPECT_TRUE(kept_files(store_path().parent_path()).empty());
}

// Another process holds the write lock longer than a connection's busy
// timeout while one start-up step runs: the step waits it out, nothing is
// rebuilt and no row is lost.
TEST(StartupFaults, ALockAtStartUpIsWaitedOut) {
  enum class Locked { while_tables_are_checked, while_downloads_are_paused };
  for (Locked locked : {Locked::while_tables_are_checked, Locked::while_downloads_are_paused}) {
    TempDataHome home;
    make_full_store();
    {
      auto c = open_store();
      DownloadRow row;
      row.app_id = 1002;
      row.status = 0;  // queued when the last run ended
      ASSERT_TRUE(insert_download(c, row).ok());
    }
    test::FakeShell shell;
    testing::internal::CaptureStdout();
    if (locked == Locked::while_downloads_are_paused) setup_init_database();
    auto holder = db::open_database(store_path());
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE(holder->execute_script("BEGIN IMMEDIATE; UPDATE app SET created_at = created_at;").ok());
    auto release = std::async(std::launch::async, [&] {
      std::this_thread::sleep_for(6s);  // past the 5 s busy timeout
      (void)holder->execute_script("COMMIT");
    });
    if (locked == Locked::while_tables_are_checked) setup_init_database();
    setup_settings_and_downloads(shell);
    release.get();
    const std::string out = testing::internal::GetCapturedStdout();
    const int which = static_cast<int>(locked);
    EXPECT_FALSE(has(out, "recreation")) << which << ": " << out;
    EXPECT_FALSE(has(out, "失败")) << which << ": " << out;
    if (locked == Locked::while_tables_are_checked) {
      EXPECT_TRUE(has(out, "[SETUP] Database initialization successful!")) << out;
    }
    auto c = open_store();
    EXPECT_EQ(db::select_rows<AppRow>(c).value().size(), 300u) << which;
    const auto downloads = all_downloads(c).value();
    ASSERT_EQ(downloads.size(), 1u) << which;
    EXPECT_EQ(downloads[0].status, 2) << which;  // paused, so resume can start it again
  }
}

// A write under another connection's exclusive lock keeps the check from
// reading the file at all, which says nothing of the file: start-up leaves
// it in place with every row.
TEST(StartupFaults, AStoreTheCheckCannotReadForALockIsNoDamage) {
  TempDataHome home;
  make_full_store();
  auto holder = db::open_database(store_path());
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder->execute_script("BEGIN EXCLUSIVE; UPDATE app SET created_at = created_at + 1;").ok());
  const auto wait = db::set_damage_check_lock_wait(100ms);
  auto release = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(1s);  // long past the check's wait
    (void)holder->execute_script("COMMIT");
  });
  const std::string out = run_startup();
  release.get();
  db::set_damage_check_lock_wait(wait);
  EXPECT_TRUE(kept_files(store_path().parent_path()).empty()) << out;
  EXPECT_FALSE(has(out, "recreation")) << out;
  EXPECT_TRUE(has(out, "[SETUP] Database initialization successful!")) << out;
  auto c = open_store();
  EXPECT_EQ(db::select_rows<AppRow>(c).value().size(), 300u);
}

// A store that takes no write (read-only file or folder; here a connection
// that may only read): start-up reports it and rebuilds nothing.
TEST(StartupFaults, AReadOnlyStoreIsNeverRebuilt) {
  TempDataHome home;
  make_full_store();
  {
    auto c = open_store();  // goes back to the idle connections, read-only from now on
    ASSERT_TRUE(c.execute_script("PRAGMA query_only = ON").ok());
  }
  testing::internal::CaptureStdout();
  setup_init_database();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(has(out, "recreation")) << out;
  EXPECT_TRUE(has(out, "[SETUP] Database initialization failed: ")) << out;
  EXPECT_TRUE(has(out, "table kept as it is")) << out;
  auto check = db::open_database(store_path());
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(db::select_rows<AppRow>(*check).value().size(), 300u);
}

}  // namespace
}  // namespace vemora
