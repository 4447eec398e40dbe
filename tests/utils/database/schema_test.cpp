/*
 * Covers the gentler path of changing a table in place, by adding missing columns, together with
 * the recorded database version and the command that migrates the tables on request. Most cases
 * write an old or odd table with raw SQL, run one migration step on an open connection, and
 * compare rows, column details and printed lines. The command case works through the bridge
 * instead and opens the store itself to look at the outcome.
 */
#include <gtest/gtest.h>

#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/update.h"
#include "entities/models.h"
#include "entities/setting.h"
#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "bridge/app_version.h"
#include "utils/database/db_version.h"
#include "utils/database/fixture.h"
#include "utils/database/schema.h"

namespace vemora {
namespace {

using test::build_fixture;
using test::open_store;
using test::run_sql;
using test::TempDataHome;

// The old download rows as they must read after migration. The five added columns hold '' or 0,
// and the other values are unchanged, including the negative size and the key 0. Two tests compare
// against this list.
std::vector<DownloadRow> expected_old_downloads() {
  DownloadRow first{7,  "O'Brien", "d", "i", -3, "1.0", "http://h/a.exe", 1, "", "/t/a.exe.tmp", "/S", 1,
                    "", 0,         100, 0,   "", 0};
  DownloadRow zero{0, "zero", "", "", 0, "", "", 3, "e", "", "", 2, "", 0, 50, 0, "", 0};
  return {zero, first};
}

TEST(Migration, AnOlderTableKeepsEveryRowAndReadsStrictly) {
  TempDataHome home;
  build_fixture({test::old_download_table()});
  auto c = open_store();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(db::migrate_table_columns(c, download_model()).ok());
  const std::string out = testing::internal::GetCapturedStdout();
  // These are the model's columns that the old table lacks. Each must be announced on a line of
  // its own.
  for (const char* column : {"install_program", "need_launch", "completed_at", "md5", "file_size"}) {
    EXPECT_NE(out.find(std::string("添加列: download.") + column + "\n"), std::string::npos) << out;
  }
  auto rows = all_downloads(c);
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(*rows, expected_old_downloads());
  auto info = db::table_info(c, "download");
  ASSERT_TRUE(info.ok());
  // SQLite appends added columns, so the newest are last, `md5` and then `file_size`. Both are NOT
  // NULL with a default, which is what lets old rows read back without NULLs.
  EXPECT_EQ(info->back(), (db::ColumnInfo{"file_size", "INTEGER", true, "0", false}));
  EXPECT_EQ((*info)[info->size() - 2], (db::ColumnInfo{"md5", "TEXT", true, "''", false}));
}

TEST(Migration, ExtraColumnsWarnAndStay) {
  TempDataHome home;
  build_fixture({{"setting",
                  "id integer NOT NULL PRIMARY KEY, download_path text NOT NULL, speed_limit integer NOT NULL, "
                  "speed_limit_value integer NOT NULL, theme text",
                  {"(1, '/d', 0, 1024, 'dark')"}}});
  auto c = open_store();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(db::migrate_table_columns(c, setting_model()).ok());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "警告: 表 setting 包含多余列 theme，SQLite不支持删除列，请手动处理\n");
  // Four model columns plus `theme`: the extra column is only warned about, and the migration
  // still counts as successful.
  EXPECT_EQ(db::table_info(c, "setting")->size(), 5u);
}

TEST(Migration, MissingTableIsCreatedAndUnknownTableHasNoColumns) {
  TempDataHome home;
  auto c = open_store();
  // Asking for the columns of a table that does not exist gives an empty list, not an error. The
  // migration then creates the table with its full set of columns.
  EXPECT_TRUE(db::table_info(c, "update")->empty());
  ASSERT_TRUE(db::migrate_table_columns(c, update_model()).ok());
  EXPECT_EQ(db::table_info(c, "update")->size(), 10u);
  // SQLite refuses to add a NOT NULL column without a non-NULL default, and the same default fills
  // the rows already there.
  EXPECT_EQ(db::add_column_statement(app_model(), app_model().columns[1]),
            "ALTER TABLE \"app\" ADD COLUMN \"data\" TEXT NOT NULL DEFAULT ''");
}

// SQLite ignores case in column names, so `app_id` cannot be added next to `APP_ID`. The migration
// reports the failure rather than taking the two for the same column.
TEST(Migration, ACaseVariantColumnFailsTheTable) {
  TempDataHome home;
  build_fixture({{"app", "APP_ID integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL", {}}});
  auto c = open_store();
  EXPECT_FALSE(db::migrate_table_columns(c, app_model()).ok());
}

// The stored db version is the process-wide application version, written once:
// this case passes only as the first to write it (CTest gives each case a process).
TEST(DbVersion, RecordsAndComparesTheProgramVersion) {
  TempDataHome home;
  set_app_version("1.0.2");
  auto c = open_store();
  EXPECT_FALSE(db::check_db_version(c).value());  // new: created and recorded
  EXPECT_TRUE(db::check_db_version(c).value());
  // The row with the latest created_at counts as the current version, so a time far ahead makes
  // 1.0.1 the stored version although 1.0.2 was recorded first.
  ASSERT_TRUE(db::record_db_version(c, "1.0.1", 4102444800).ok());  // a newer row of an older version
  testing::internal::CaptureStdout();
  EXPECT_FALSE(db::check_db_version(c).value());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "数据库版本从 1.0.1 升级到 1.0.2\n");
  // 1.0.2 already had its row, so after the check there are still two rows, not three.
  EXPECT_EQ(c.query("SELECT version FROM db_version")->size(), 2u);
}

TEST(DbVersion, AnEmptyTableStaysEmpty) {
  TempDataHome home;
  auto c = open_store();
  // A table that exists but has no rows differs from a missing one: the check answers false each
  // time and records nothing.
  run_sql(c, "CREATE TABLE db_version (version TEXT PRIMARY KEY, created_at INTEGER)");
  EXPECT_FALSE(db::check_db_version(c).value());
  EXPECT_FALSE(db::check_db_version(c).value());
  EXPECT_TRUE(c.query("SELECT version FROM db_version")->empty());
}

// The stored db version is the process-wide application version, written once:
// this case passes only as the first to write it (CTest gives each case a process).
TEST(DbVersion, AVersionWithQuotesIsStoredAsIs) {
  TempDataHome home;
  set_app_version("1.0'); DROP TABLE db_version; --");
  auto c = open_store();
  EXPECT_FALSE(db::check_db_version(c).value());
  // True only if the stored text equals the whole version. A quote that ended the SQL literal
  // early would cut the text or break the statement.
  EXPECT_TRUE(db::check_db_version(c).value());
}

TEST(MigrateCommand, MigratesAllTablesAndStopsAtTheFirstFailure) {
  TempDataHome home;
  build_fixture({test::old_download_table()});
  test::FakeShell shell;
  testing::internal::CaptureStdout();
  auto reply = test::call_command(shell, "migrate_database");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "null");
  // `update` is the last table to be migrated, so its line stands directly before the closing
  // message.
  EXPECT_NE(out.find("迁移 update 表...\n数据库迁移完成！\n"), std::string::npos) << out;
  auto c = open_store();
  EXPECT_EQ(all_downloads(c).value(), expected_old_downloads());

  // The first run created `component`, which is why it can be dropped here. The new one has `ID`
  // where the model has `id`, so adding the column clashes, and SQLite's message must reach the
  // caller.
  run_sql(c, "DROP TABLE component; CREATE TABLE component (ID text)");
  auto failed = test::call_command(shell, "migrate_database");
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.body.find("duplicate column"), std::string::npos) << failed.body;
}

}  // namespace
}  // namespace vemora
