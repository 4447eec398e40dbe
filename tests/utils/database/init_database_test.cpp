/*
 * Runs the start-up initialisation over stores in different states, from none at all to older
 * tables, leftovers of an interrupted rebuild and a file that cannot be opened. A table is created
 * or migrated, then probed with an insert, and rebuilt from a backup copy if it does not fit. The
 * tests check the printed lines, the returned status and the rows left behind. TempDataHome has to
 * come first in each test, because both the fixtures and the initialisation find the store through
 * it.
 */
#include <gtest/gtest.h>

#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/models.h"
#include "bridge/app_version.h"
#include "utils/database/fixture.h"
#include "utils/database/init_database.h"
#include "utils/database/rebuild.h"
#include "utils/database/schema.h"

namespace vemora {
namespace {

using test::build_fixture;
using test::open_store;
using test::TempDataHome;

struct InitRun {
  std::string out;
  Status status;
};

InitRun run_init() {
  testing::internal::CaptureStdout();
  Status status = db::init_database();
  // Members of a braced list are initialised from left to right, so the capture ends before the
  // status is moved out.
  return {testing::internal::GetCapturedStdout(), std::move(status)};
}

bool has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

TEST(InitDatabase, FirstStartCreatesEveryTableEmpty) {
  TempDataHome home;
  set_app_version("1.0.2");
  auto run = run_init();
  ASSERT_TRUE(run.status.ok()) << run.status.error();
  auto c = open_store();
  for (const db::TableModel& model : table_models()) {
    const std::string t(model.name);
    EXPECT_TRUE(has(run.out, "[DB_INIT] Table " + t + " does not exist, creating new table\n")) << t;
    EXPECT_TRUE(has(run.out, "[DB_INIT] Table " + t + " initialization completed\n")) << t;
    EXPECT_TRUE(c.query("SELECT * FROM \"" + t + "\"")->empty()) << t;
  }
  EXPECT_TRUE(has(run.out, "[DB_INIT] All tables initialized successfully!\n"));
  // db_version already holds a row after the first start, so it cannot be one of the models in the
  // loop above, which must all be empty.
  EXPECT_EQ(c.query("SELECT version FROM db_version")->size(), 1u);
}

TEST(InitDatabase, AnOlderSchemaIsMigratedWithoutRebuild) {
  TempDataHome home;
  build_fixture({test::old_download_table()});
  auto run = run_init();
  ASSERT_TRUE(run.status.ok()) << run.status.error();
  EXPECT_TRUE(has(run.out, "[DB_INIT] Table download structure migration successful\n"));
  EXPECT_FALSE(has(run.out, "准备重建表")) << run.out;  // the stored key 0 does not fail the probe
  auto c = open_store();
  EXPECT_EQ(all_downloads(c).value().size(), 2u);
  // A second start must find nothing left to do: no column to add and no failing probe.
  auto again = run_init();
  EXPECT_FALSE(has(again.out, "添加列"));
  EXPECT_FALSE(has(again.out, "Insert validation failed"));
}

TEST(InitDatabase, AnExtraRequiredColumnRebuildsKeepingRows) {
  TempDataHome home;
  // An insert that names only the three columns of the model cannot satisfy owner, which is NOT
  // NULL without a default. Adding columns cannot cure that, so the table is rebuilt: owner goes,
  // and both rows stay, including the one with key 0.
  build_fixture({{"app",
                  "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL, "
                  "owner text NOT NULL",
                  {"(0, 'zero', 1, 'me')", "(4, 'four', 2, 'you')"}}});
  auto run = run_init();
  ASSERT_TRUE(run.status.ok()) << run.status.error();
  EXPECT_TRUE(has(run.out, "[DB_INIT] Insert validation failed: ")) << run.out;
  auto c = open_store();
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{0, "zero", 1}, {4, "four", 2}}));
  EXPECT_EQ(db::table_info(c, "app")->size(), 3u);
}

// A rebuild that could not put a row back keeps its copy under a name no
// start-up merges: a row the user deletes afterwards stays deleted.
TEST(InitDatabase, ADeletedRowStaysDeletedAfterACopyWasKept) {
  TempDataHome home;
  // SQLite keeps 'soon' as text even in an integer column, since it does not convert to a number.
  // That makes row 2 the one that cannot be put back, while row 1 returns.
  build_fixture({{"app",
                  "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL, "
                  "owner text NOT NULL",
                  {"(1, 'one', 1, 'me')", "(2, 'two', 'soon', 'you')"}}});
  auto first = run_init();
  EXPECT_TRUE(
      has(first.out, "表 app 数据恢复失败: 数据恢复过程中有 1 条记录失败\n备份表 app_backup 已保留为 app_kept_"))
      << first.out;
  auto c = open_store();
  // In LIKE a bare underscore matches any character, hence the escape. The pattern would also find
  // app_backup, so a single hit starting with app_kept_ proves that the copy was renamed and not
  // duplicated.
  auto kept = c.query("SELECT name FROM sqlite_master WHERE name LIKE 'app\\_%' ESCAPE '\\'");
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_EQ(std::get<std::string>(kept->front().cells()[0]).rfind("app_kept_", 0), 0u);
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "one", 1}}));

  test::run_sql(c, "DELETE FROM app WHERE app_id = 1");
  // Two starts, because the deleted row must not come back on a later one either.
  for (int start = 0; start < 2; ++start) {
    auto again = run_init();
    ASSERT_TRUE(again.status.ok()) << again.status.error();
    EXPECT_FALSE(has(again.out, "遗留备份")) << again.out;
    EXPECT_TRUE(db::select_rows<AppRow>(c).value().empty()) << "start " << start;
  }
}

// The merge of an interrupted rebuild's copy keeps the rows it cannot put
// back aside the same way, and merges nothing a second time.
TEST(InitDatabase, AMergeThatKeepsRowsMovesTheCopyAside) {
  TempDataHome home;
  // This is the state an interrupted rebuild leaves: an empty new table beside its backup. Row 1
  // merges; row 2 has text where a number belongs, so it stays in the copy, which is then renamed.
  build_fixture({{"app", "app_id integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL", {}},
                 {"app_backup", "app_id INT, data TEXT, created_at", {"(1, 'one', 1)", "(2, 'two', 'soon')"}}});
  auto first = run_init();
  EXPECT_TRUE(has(first.out, "表 app 的遗留备份中有 1 条记录无法合并\n备份表 app_backup 已保留为 app_kept_"))
      << first.out;
  auto c = open_store();
  // The name must be free again, since a table called app_backup is what a start-up takes for an
  // unfinished rebuild.
  EXPECT_FALSE(db::table_exists(c, "app_backup").value());
  test::run_sql(c, "DELETE FROM app WHERE app_id = 1");
  auto again = run_init();
  EXPECT_TRUE(db::select_rows<AppRow>(c).value().empty());
}

TEST(InitDatabase, AProbeMeetingItsOwnKeyPasses) {
  TempDataHome home;
  auto c = open_store();
  ASSERT_TRUE(db::create_table_for_entity(c, app_model()).ok());
  // The stored row takes key 0 before the probe runs. The probe must not treat that clash as a
  // misfit of the table, and must leave the one row as it was.
  ASSERT_TRUE(db::insert(c, AppRow{0, "", 0}).ok());
  EXPECT_TRUE(db::probe_table(c, app_model()).ok());
  EXPECT_EQ(db::select_rows<AppRow>(c).value().size(), 1u);
}

TEST(InitDatabase, AnUnopenableStoreEndsAtTheFirstTable) {
  TempDataHome home;
  // A folder stands where the file should be, so opening the store fails. The run must stop at
  // app, the first table, without so much as mentioning component.
  std::filesystem::create_directories(home.root() / "Talvik" / "VemoraStore" / "Store.dat");
  auto run = run_init();
  ASSERT_FALSE(run.status.ok());
  EXPECT_TRUE(has(run.out, "[DB_INIT] Initializing app table...\n"));
  EXPECT_FALSE(has(run.out, "component"));
}

TEST(InitDatabase, AFailedBackupSkipsOnlyThatTable) {
  TempDataHome home;
  // The required extra column makes the probe fail and calls for a rebuild, but the view below
  // already holds the name the backup copy needs. Without a copy the table must not be dropped, so
  // it is kept as it is.
  build_fixture({{"component", "id, extra NOT NULL", {"('c', 1)"}}});
  auto c = open_store();
  test::run_sql(c, "CREATE VIEW component_backup AS SELECT 1");
  auto run = run_init();
  ASSERT_FALSE(run.status.ok());
  EXPECT_TRUE(has(run.status.error(), "table component kept without rebuild")) << run.status.error();
  // The failure is reported in the status at the end, yet the update table is still initialised.
  EXPECT_TRUE(has(run.out, "[DB_INIT] Table update initialization completed\n"));
  // Eight columns are the two stored ones and six added by the migration; a rebuild would have
  // removed extra.
  EXPECT_EQ(db::table_info(c, "component")->size(), 8u);  // migrated, not rebuilt
}

// SQLite names columns without regard to letter case: a key stored as
// APP_ID is the table's app_id, and the rebuild must carry it, not fill it.
TEST(InitDatabase, ACaseVariantKeyColumnIsRebuiltWithItsKeys) {
  TempDataHome home;
  // SQLite treats app_id as a duplicate of APP_ID, so a column of that name cannot be added beside
  // it and the migration fails. The rebuild that follows has to match the two names, or keys 1 and
  // 2 would be lost.
  build_fixture({{"app",
                  "APP_ID integer NOT NULL PRIMARY KEY, data text NOT NULL, created_at integer NOT NULL",
                  {"(1, 'a', 10)", "(2, 'b', 20)"}}});
  auto run = run_init();
  ASSERT_TRUE(run.status.ok()) << run.status.error();
  EXPECT_TRUE(has(run.out, "[DB_INIT] Table structure migration failed: ")) << run.out;
  auto c = open_store();
  EXPECT_EQ(db::select_rows<AppRow>(c).value(), (std::vector<AppRow>{{1, "a", 10}, {2, "b", 20}})) << run.out;
}

}  // namespace
}  // namespace vemora
