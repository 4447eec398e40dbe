// Start-up over a "Store.dat" with a page of damage: what still reads is
// carried into the new store, and the damaged file is kept beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "entities/update.h"
#include "lib/startup_data.h"
#include "utils/database/table_ops.h"
#include "utils/database/temp_data_home.h"

namespace vemora {
namespace {

constexpr int kDownloads = 60;  // several leaf pages under an interior root
// Page offsets and the cut at the end of the file are counted in this size, so it must equal the
// page size of the store.
constexpr int kPage = 4096;

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// Every field follows from the id, so a surviving row can be checked in full by building it again
// from its app_id. Id 1001, for example, gives size 1001000 and, being odd, status 2. The long
// description makes the rows fill several pages.
DownloadRow download_row(std::int64_t id) {
  DownloadRow row;
  row.app_id = id;
  row.app_name = "应用 " + std::to_string(id);
  row.description = std::string(120, 'd');
  row.icon = "http://icons/" + std::to_string(id) + ".png";
  row.size = id * 1000;
  row.version_name = "1." + std::to_string(id);
  row.app_url = "http://files/" + std::to_string(id) + ".exe";
  row.status = id % 2 == 0 ? 3 : 2;
  row.local_path = "/downloads/" + std::to_string(id) + ".exe";
  row.created_at = id;
  row.md5 = std::string(32, 'a');
  row.file_size = row.size;
  return row;
}

UpdateRow update_row(int i) {
  return UpdateRow{"程序 " + std::to_string(i), "desc", "4.5", "1.0", "2.0", 1000 + i, 5, 9,
                   "key" + std::to_string(i),   1};
}

// A store as a user's looks: downloads, the settings with a speed limit,
// the update list and a cache whose last row runs over several pages.
void make_store() {
  // The start-up itself creates the tables, so the damage later hits a store of the current shape.
  setup_init_database();
  auto c = test::open_store();
  for (int id = 1001; id < 1001 + kDownloads; ++id) ASSERT_TRUE(insert_download(c, download_row(id)).ok());
  // Clears whatever the start-up may have stored, so the row with key 1 cannot clash and is the
  // only one to be found later.
  ASSERT_TRUE(c.execute_script("DELETE FROM setting"));
  ASSERT_TRUE(db::insert(c, SettingRow{1, "/home/user/Downloads", 1, 500}).ok());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db::insert(c, update_row(i)).ok());
  for (std::int64_t id = 1; id <= 50; ++id) ASSERT_TRUE(db::upsert(c, AppRow{id, std::string(300, 'r'), id}).ok());
  // At 20480 bytes this row cannot fit in one page and spills into a chain of overflow pages. It
  // is written last so that cutting the end of the file hits this chain.
  ASSERT_TRUE(db::upsert(c, AppRow{999, std::string(5 * kPage, 'o'), 999}).ok());  // overflow pages at the end
}

// sqlite_master lists indexes as well as tables, so this also finds the automatic index that one
// case damages.
std::int64_t root_page(const std::string& name) {
  auto c = test::open_store();
  const db::Value params[] = {db::Value{name}};
  auto rows = c.query("SELECT rootpage FROM sqlite_master WHERE name = ?", params);
  return std::get<std::int64_t>(rows.value().at(0).cells().at(0));
}

// The table's leaf pages in page order, as SQLite's page statistics list them.
std::vector<std::int64_t> leaf_pages(const std::string& name) {
  // dbstat exists only where SQLite was built with that virtual table enabled.
  auto c = test::open_store();
  const db::Value params[] = {db::Value{name}};
  auto rows = c.query("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY pageno", params);
  std::vector<std::int64_t> pages;
  for (const auto& row : rows.value()) pages.push_back(std::get<std::int64_t>(row.cells().at(0)));
  return pages;
}

void overwrite_page(std::int64_t page, char byte) {
  std::fstream file(store_path(), std::ios::in | std::ios::out | std::ios::binary);
  // SQLite numbers pages from 1, so page 3 starts at byte 8192. Opening for both reading and
  // writing keeps the rest of the file, where writing alone would truncate it.
  file.seekp((page - 1) * kPage);
  const std::string bytes(kPage, byte);
  file.write(bytes.data(), kPage);
}

std::string bytes_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds the damaged file that the start-up set aside, skipping a journal kept under the same
// prefix. An empty path means nothing was set aside.
std::filesystem::path kept_file() {
  for (const auto& entry : std::filesystem::directory_iterator(store_path().parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Store.dat.damaged-", 0) == 0 && !name.ends_with("-journal")) return entry.path();
  }
  return {};
}

// Each case makes a full store, damages it in one way and starts up again. The settings and the
// update list must come through in all four cases; the flags say what is expected of the downloads
// and the cache.
TEST(DamagedStore, SmallDamageKeepsEveryRowThatStillReads) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    bool every_download;  // else only some
    // Consulted only when every_download is false.
    bool downloads_at_all;
    bool cache_kept;
  } cases[] = {
      {"a garbled index page", [] { overwrite_page(root_page("sqlite_autoindex_db_version_1"), '\x5a'); }, true, true,
       true},
      {"the cache's last overflow page cut off",
       [] { std::filesystem::resize_file(store_path(), std::filesystem::file_size(store_path()) - kPage); }, true, true,
       false},
      {"a garbled leaf of the download table",
       [] {
         // With at least three leaves, the second is neither the first nor the last, so rows
         // should survive on both sides of the damage.
         const auto leaves = leaf_pages("download");
         ASSERT_GE(leaves.size(), 3u);
         overwrite_page(leaves[1], '\xff');
       },
       false, true, true},
      {"the download table's root page zeroed", [] { overwrite_page(root_page("download"), '\0'); }, false, false,
       true},
  };
  for (const Case& k : cases) {
    test::TempDataHome home;
    make_store();
    k.damage();
    // Taken before the second start-up, to prove at the end that the file set aside still holds
    // exactly these bytes.
    const std::string damaged = bytes_of(store_path());
    testing::internal::CaptureStdout();
    setup_init_database();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(has(out, "[SETUP] Database initialization successful!")) << k.name << ": " << out;
    ASSERT_FALSE(kept_file().empty()) << k.name << ": " << out;
    EXPECT_TRUE(has(out, "carried from " + kept_file().string())) << k.name << ": " << out;
    auto c = test::open_store();
    const auto setting = db::select_first<SettingRow>(c).value();
    ASSERT_TRUE(setting.has_value()) << k.name << ": " << out;
    EXPECT_EQ(*setting, (SettingRow{1, "/home/user/Downloads", 1, 500})) << k.name;
    EXPECT_EQ(db::select_rows<UpdateRow>(c).value(),
              (std::vector<UpdateRow>{update_row(0), update_row(1), update_row(2)}))
        << k.name;
    const auto downloads = all_downloads(c).value();
    // A row may be lost to the damage, but one that is carried must be whole: no garbled or
    // half-filled row may reach the new store.
    for (const DownloadRow& row : downloads) EXPECT_EQ(row, download_row(row.app_id)) << k.name;
    if (k.every_download) {
      EXPECT_EQ(downloads.size(), static_cast<std::size_t>(kDownloads)) << k.name << ": " << out;
    } else if (k.downloads_at_all) {
      // One lost leaf must cost some rows but not most of them: more than 30 and fewer than 60
      // have to remain.
      EXPECT_GT(downloads.size(), static_cast<std::size_t>(kDownloads) / 2) << k.name << ": " << out;
      EXPECT_LT(downloads.size(), static_cast<std::size_t>(kDownloads)) << k.name;
      EXPECT_EQ(downloads.back().app_id, 1000 + kDownloads) << k.name;  // rows past the damage still come
      EXPECT_TRUE(has(out, "download: " + std::to_string(downloads.size()) + " rows carried")) << k.name << ": " << out;
    } else {
      // The root page holds the pointers to the leaves, so once it is zeroed the intact leaves can
      // no longer be reached through the table.
      EXPECT_TRUE(downloads.empty()) << k.name;
    }
    const auto cached = db::select_rows<AppRow>(c).value();
    // The 51 rows are the 50 small ones and the long one. When the long row is cut off, the cache
    // is expected to be empty, not reduced to the 50 rows that were undamaged.
    EXPECT_EQ(cached.size(), k.cache_kept ? 51u : 0u) << k.name << ": " << out;
    EXPECT_EQ(bytes_of(kept_file()), damaged) << k.name;  // only read
  }
}

}  // namespace
}  // namespace vemora
