/*
 * Exercises the rebuild of a table whose columns do not fit its model: its rows go to a backup
 * table, the table is created anew, and the rows return through a lossless value conversion. The
 * tests write a store with raw SQL, run the rebuild or the merge of a leftover backup, then
 * compare the result, the printed messages and the tables left behind. A row that cannot be
 * converted must still be found in a kept copy, so the copies are checked along with the table.
 */
#include <gtest/gtest.h>

#include "entities/app.h"
#include "entities/setting.h"
#include "entities/download_store.h"
#include "entities/update.h"
#include "utils/database/fixture.h"
#include "utils/database/rebuild.h"
#include "utils/database/schema.h"

namespace vemora {
namespace {

using test::build_fixture;
using test::open_store;
using test::run_sql;
using test::TempDataHome;

// Looks only for the working copy. Copies kept because of failed rows carry another name and do
// not count here.
bool copy_exists(db::Connection& c, const db::TableModel& model) {
  return db::table_exists(c, db::backup_table_name(model)).value();
}

struct RebuildRun {
  std::string out;
  Result<db::RebuildEnd> end;
};

RebuildRun rebuild(db::Connection& c, const db::TableModel& model) {
  // Only one stdout capture can be active at a time in GoogleTest, so a caller must end its own
  // before calling this. The result is handed back unchecked, which lets tests look at failures
  // too.
  testing::internal::CaptureStdout();
  auto end = db::recreate_table(c, model);
  return {testing::internal::GetCapturedStdout(), std::move(end)};
}

TEST(Rebuild, RowsComeBackAndTheCopyGoes) {
  TempDataHome home;
  // `junk` is not in the model, so the rebuilt table has three columns instead of four. The
  // doubled quote, the empty text and the negative number show that values pass through the copy
  // unchanged.
  build_fixture({{"app",
                  "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL, junk integer",
                  {"(1, 'O''Brien', -5, 9)", "(2, '', 0, NULL)", "(3, 'x', 3, 1)"}}});
  auto c = open_store();
  auto run = rebuild(c, app_model());
  ASSERT_TRUE(run.end.ok()) << run.end.error();
  EXPECT_EQ(run.out,
            "⚠️ 准备重建表 app，正在备份数据...\n"
            "表 app 数据备份完成，共 3 条记录\n"
            "表 app 重建完成\n"
            "正在恢复表 app 的数据...\n"
            "表 app 数据恢复完成: 成功 3 条，失败 0 条\n"
            "表 app 数据恢复完成\n");
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "O'Brien", -5}, {2, "", 0}, {3, "x", 3}}));
  EXPECT_EQ(db::table_info(c, "app")->size(), 3u);
  EXPECT_FALSE(copy_exists(c, app_model()));
}

// What a copy's cell becomes in a model column: kept, converted without
// loss, filled, or refused (the row then stays in the copy).
TEST(Rebuild, ValuesConvertOnlyWithoutLoss) {
  // `cell` is an SQL literal, so SQLite itself decides the type the conversion starts from.
  struct Case {
    const char* cell;
    db::ColumnType type;
    std::optional<db::Value> stored;  // nothing: the row fails
  };
  using db::Value;
  // '007' is refused because 7 would not give the same text back, and 9.3e18 because the largest
  // 64-bit integer is about 9.22e18. 3.0 passes since it is whole. The blob needs the string
  // constructor with a length, as its first byte is zero and would otherwise end the text.
  const Case cases[] = {
      {"5", db::ColumnType::integer, Value{std::int64_t{5}}},
      {"'-12'", db::ColumnType::integer, Value{std::int64_t{-12}}},
      {"3.0", db::ColumnType::integer, Value{std::int64_t{3}}},
      {"NULL", db::ColumnType::integer, Value{std::int64_t{0}}},
      {"2.5", db::ColumnType::integer, std::nullopt},
      {"'007'", db::ColumnType::integer, std::nullopt},
      {"'abc'", db::ColumnType::integer, std::nullopt},
      {"9.3e18", db::ColumnType::integer, std::nullopt},
      {"'O''Brien'", db::ColumnType::text, Value{std::string("O'Brien")}},
      {"42", db::ColumnType::text, Value{std::string("42")}},
      {"1.5", db::ColumnType::text, Value{std::string("1.5")}},
      {"NULL", db::ColumnType::text, Value{std::string()}},
      {"x'00ff'", db::ColumnType::text, Value{std::string("\0\xff", 2)}},
  };
  TempDataHome home;
  auto c = open_store();
  for (const Case& k : cases) {
    // The constant `k` serves as the key: without one the row would be refused whatever `v` holds.
    auto rows = c.query(std::string("SELECT 1 AS k, ") + k.cell + " AS v");
    ASSERT_TRUE(rows.ok());
    const db::ColumnDef columns[] = {{"k", db::ColumnType::integer, true}, {"v", k.type}};
    const db::TableModel model{"t", columns};
    auto values = db::model_values(model, rows->front());
    if (k.stored) {
      ASSERT_TRUE(values.ok()) << k.cell << ": " << values.error();
      EXPECT_EQ(values->back(), *k.stored) << k.cell;
    } else {
      EXPECT_FALSE(values.ok()) << k.cell;
    }
  }
  // A non-key column that the copy lacks is treated like NULL and gets the empty value of its
  // type, here an empty text.
  const db::ColumnDef two[] = {{"k", db::ColumnType::integer, true}, {"absent", db::ColumnType::text}};
  auto row = c.query("SELECT 1 AS k");
  EXPECT_EQ(db::model_values(db::TableModel{"t", two}, row->front()).value().back(), Value{std::string()});
  // A key is never filled in: every keyless row would become the same row.
  for (const char* keyless : {"SELECT 'x' AS absent", "SELECT NULL AS k"}) {
    EXPECT_FALSE(db::model_values(db::TableModel{"t", two}, c.query(keyless)->front()).ok()) << keyless;
  }
  // Column names match without regard to case: the copy's `K` fills the model's `k`.
  EXPECT_EQ(db::model_values(db::TableModel{"t", two}, c.query("SELECT 4 AS K")->front()).value().front(),
            Value{std::int64_t{4}});
}

TEST(Rebuild, ALossyRowStaysInAKeptCopyThatNoStartMerges) {
  TempDataHome home;
  // The columns have no declared type, so SQLite stores 'soon' as text in created_at, which the
  // model wants as an integer.
  build_fixture({{"app", "app_id, data, created_at", {"(1, 'a', 10)", "(2, 'b', 'soon')"}}});
  auto c = open_store();
  auto run = rebuild(c, app_model());
  // A row that fails to convert does not fail the rebuild. The loss shows in the messages and in
  // the kept copy, while the good row is restored.
  ASSERT_TRUE(run.end.ok());
  EXPECT_NE(
      run.out.find("恢复第 2 条记录失败: column `created_at`: text value cannot be stored as integer without loss\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(
      run.out.find("表 app 数据恢复完成: 成功 1 条，失败 1 条\n表 app 数据恢复失败: 数据恢复过程中有 1 条记录失败\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "a", 10}}));
  EXPECT_FALSE(copy_exists(c, app_model()));
  // The kept copy's name is known only from the message, so it is cut out from behind the marker
  // up to the end of the line.
  const std::string kept = run.out.substr(run.out.find("已保留为 ") + std::string("已保留为 ").size());
  ASSERT_EQ(kept.rfind("app_kept_", 0), 0u) << run.out;
  const std::string kept_name = kept.substr(0, kept.find('\n'));
  // Two rows, not one: the copy is kept whole, including the row that was restored.
  EXPECT_EQ(c.query("SELECT * FROM \"" + kept_name + "\"")->size(), 2u);  // the lossy row is in it

  // A second kept copy in the same second takes the next number.
  run_sql(c, "CREATE TABLE app_backup (app_id, data, created_at)");
  run_sql(c, "INSERT INTO app_backup VALUES (3, 'c', 'later')");
  testing::internal::CaptureStdout();
  // The merge fails on 'later' just as the rebuild did on 'soon', so this copy too is set aside
  // under a kept name.
  db::merge_leftover_backup(c, app_model());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("1 条记录无法合并"), std::string::npos) << out;
  EXPECT_FALSE(copy_exists(c, app_model()));
  // Both kept copies are still there, so the second one did not replace the first.
  EXPECT_EQ(c.query("SELECT name FROM sqlite_master WHERE name LIKE 'app_kept_%'")->size(), 2u);
}

TEST(Rebuild, ALeftoverCopyIsMergedCurrentRowsWin) {
  TempDataHome home;
  build_fixture({{"app",
                  "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL",
                  {"(1, 'current', 2)"}},
                 {"app_backup", "app_id INT, data TEXT", {"(1, 'stale')", "(5, 'lost')"}}});
  auto c = open_store();
  testing::internal::CaptureStdout();
  db::merge_leftover_backup(c, app_model());
  EXPECT_NE(testing::internal::GetCapturedStdout().find("表 app 的遗留备份已合并并删除"), std::string::npos);
  // Row 1 exists in both tables and keeps its current values. Row 5 exists only in the copy and is
  // added, with created_at 0 because the copy has no such column.
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "current", 2}, {5, "lost", 0}}));
  EXPECT_FALSE(copy_exists(c, app_model()));
}

TEST(Rebuild, ARebuildMeetingALeftoverCopyRestoresBothCurrentWinning) {
  TempDataHome home;
  build_fixture({{"app",
                  "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL",
                  {"(1, 'current', 2)", "(2, 'two', 2)"}},
                 {"app_backup", "app_id INT, data TEXT", {"(1, 'stale')", "(9, 'old')"}}});
  auto c = open_store();
  auto run = rebuild(c, app_model());
  ASSERT_TRUE(run.end.ok());
  // Two rows of the leftover and two of the table make 4. Key 1 is in both, so three rows come
  // back, and the leftover's 'stale' loses to 'current'.
  EXPECT_NE(run.out.find("共 4 条记录"), std::string::npos) << run.out;
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "current", 2}, {2, "two", 2}, {9, "old", 0}}));
  EXPECT_FALSE(copy_exists(c, app_model()));
}

TEST(Rebuild, AFailedBackupLeavesTheTableAsItIs) {
  TempDataHome home;
  build_fixture({{"app", "app_id, data, created_at, extra NOT NULL", {"(1, 'a', 1, 'x')"}}});
  auto c = open_store();
  // SQLite keeps tables and views in one namespace, so no table named app_backup can be created
  // while this view exists.
  run_sql(c, "CREATE VIEW app_backup AS SELECT 1");  // the copy's name is taken
  std::string backup_error;
  testing::internal::CaptureStdout();
  // Called directly rather than through the helper above, because the test needs the extra
  // argument that receives the cause of the failed backup.
  auto end = db::recreate_table(c, app_model(), &backup_error);
  const std::string out = testing::internal::GetCapturedStdout();
  // A failed backup is still an ok result: the old table was not dropped, and the end value tells
  // the caller that it was kept.
  ASSERT_TRUE(end.ok());
  EXPECT_EQ(*end, db::RebuildEnd::kept_backup_failed);
  EXPECT_NE(out.find("表 app 数据备份失败: "), std::string::npos) << out;
  EXPECT_FALSE(backup_error.empty());
  // All four columns, `extra` among them, and the row are still there, so nothing was dropped
  // before the backup had succeeded.
  EXPECT_EQ(db::table_info(c, "app")->size(), 4u);
  EXPECT_EQ(c.query("SELECT * FROM app")->size(), 1u);
}

// A full disk rolls the whole transaction back: the restore stops there
// instead of writing the remaining rows outside it, and says why.
TEST(Rebuild, ARestoreThatEndsTheTransactionStopsWithItsCause) {
  TempDataHome home;
  std::vector<std::string> rows;
  // SQLite's printf repeats the character 2000 times, so the 300 rows hold about 600,000 bytes of
  // text.
  for (int i = 1; i <= 300; ++i) rows.push_back("(" + std::to_string(i) + ", printf('%.2000c', 'x'), 0)");
  build_fixture({{"app", "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL", {}},
                 {"app_backup", "app_id INT, data TEXT, created_at INT", rows}});
  auto c = open_store();
  const std::int64_t pages = std::get<std::int64_t>(c.query("PRAGMA page_count")->front().cells()[0]);
  // Three more pages are far too few for the restore: even at SQLite's largest page size of 65536
  // bytes they add 196,608. The limit belongs to the connection, so it has to be set on the one
  // that rebuilds.
  run_sql(c, "PRAGMA max_page_count = " + std::to_string(pages + 3));
  auto run = rebuild(c, app_model());
  ASSERT_FALSE(run.end.ok()) << run.out;
  EXPECT_NE(run.end.error().find("full"), std::string::npos) << run.end.error();
  // The rows restored before the disk was full are gone with the rollback, while all 300 are still
  // in the copy under its working name, where a later merge can find them.
  EXPECT_TRUE(c.query("SELECT * FROM app")->empty());
  EXPECT_EQ(c.query("SELECT * FROM app_backup")->size(), 300u);
}

TEST(Rebuild, MissingAndEmptyTables) {
  TempDataHome home;
  build_fixture({{"setting", "id", {}}});
  auto c = open_store();
  auto missing = rebuild(c, update_model());
  ASSERT_TRUE(missing.end.ok());
  // With no old table there is nothing to back up or restore, so only the creation is reported.
  // The empty table below does go through the backup, but prints no restore messages.
  EXPECT_EQ(missing.out, "表 update 重建完成\n");
  EXPECT_EQ(db::table_info(c, "update")->size(), 10u);
  auto empty = rebuild(c, setting_model());
  ASSERT_TRUE(empty.end.ok());
  EXPECT_EQ(
      empty.out,
      "⚠️ 准备重建表 setting，正在备份数据...\n表 setting 数据备份完成，共 0 条记录\n表 setting 重建完成\n");
  EXPECT_FALSE(copy_exists(c, setting_model()));
}

TEST(Rebuild, TheKeywordTableUpdateWithRows) {
  TempDataHome home;
  // `update` and `desc` are SQL keywords, so this fails if a statement of the rebuild leaves the
  // table name or the column name unquoted.
  build_fixture({{"update", "name, \"desc\", star", {"('p', 'd', '5')"}}});
  auto c = open_store();
  ASSERT_TRUE(rebuild(c, update_model()).end.ok());
  // Three of the ten columns come from the old row. The other seven are filled with empty text or
  // 0.
  EXPECT_EQ(db::select_rows<UpdateRow>(c).value(), (std::vector<UpdateRow>{{"p", "d", "5", "", "", 0, 0, 0, "", 0}}));
}

TEST(Rebuild, RestoreTableRowsOnItsOwn) {
  TempDataHome home;
  auto c = open_store();
  ASSERT_TRUE(db::create_table_for_entity(c, app_model()).ok());
  testing::internal::CaptureStdout();
  EXPECT_TRUE(db::restore_table_rows(c, app_model(), {}).ok());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "表 app 没有数据需要恢复\n");
  // In a UNION the first SELECT names the columns, so the second row also has app_id, data and
  // created_at. Its 'later' cannot become an integer.
  auto rows = c.query("SELECT 1 AS app_id, 'a' AS data, 2 AS created_at UNION ALL SELECT 2, 'b', 'later'");
  testing::internal::CaptureStdout();
  Status restored = db::restore_table_rows(c, app_model(), *rows);
  testing::internal::GetCapturedStdout();
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(restored.error(), "数据恢复过程中有 1 条记录失败");
  // The failure is reported after the rows have been tried, and the good row stays in the table.
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "a", 2}}));
}

}  // namespace
}  // namespace vemora
