/*
 * Checks that rows survive a table rebuild whose process dies partway. Each round sets up a data
 * home with a `download` table that does not fit the model, starts a helper process told where to
 * crash, then runs init_database in the test process and compares what it finds. The two processes
 * share only the environment and the store on disk, so the data home must exist before the helper
 * starts.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "entities/download_store.h"
#include "utils/database/fixture.h"
#include "utils/database/init_database.h"
#include "utils/database/schema.h"

extern char** environ;

namespace vemora {
namespace {

using test::build_fixture;
using test::open_store;
using test::TempDataHome;

// Execs the helper with the crash point; answers its exit code.
int run_helper(const std::string& crash_at) {
  // Set before the spawn because the child gets its environment from `environ`, and unset
  // afterwards so that later work in this process does not see it.
  setenv("VEMORA_CRASH_AT", crash_at.c_str(), 1);
  char* argv[] = {const_cast<char*>(VEMORA_CRASH_HELPER), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, VEMORA_CRASH_HELPER, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  unsetenv("VEMORA_CRASH_AT");
  // A child ended by a signal gives -1 as well, so only a regular exit can match the code the test
  // expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A `download` table with an extra required column: the probe fails, so
// every start rebuilds it until the rebuild has gone through.
std::vector<DownloadRow> broken_download_fixture() {
  std::vector<std::string> rows;
  std::vector<DownloadRow> expected;
  for (int i = 1; i <= 5; ++i) {
    const std::string n = std::to_string(i);
    rows.push_back("(" + n + ", 'app''" + n + "', 'd', 'i', " + n + "000, 'v', 'u', 2, 'e', 'p', 'q', 3, 'prog', 1, " +
                   n + ", -" + n + ", 'x')");
    expected.push_back(
        DownloadRow{i, "app'" + n, "d", "i", i * 1000, "v", "u", 2, "e", "p", "q", 3, "prog", 1, i, -i, "", 0});
  }
  test::FixtureTable table{
      "download",
      "app_id integer NOT NULL PRIMARY KEY, app_name text NOT NULL, description text NOT NULL, icon text NOT NULL, "
      "size integer NOT NULL, version_name text NOT NULL, app_url text NOT NULL, status integer NOT NULL, "
      "error text NOT NULL, local_path text NOT NULL, install_param text NOT NULL, install_status integer NOT NULL, "
      "install_program text NOT NULL, need_launch integer NOT NULL, created_at integer NOT NULL, "
      "completed_at integer NOT NULL, origin text NOT NULL",
      rows};
  build_fixture({table});
  return expected;
}

TEST(RebuildCrash, EveryRowSurvivesAKillAtEachStep) {
  for (const char* point : {"after_backup", "after_drop", "after_create", "mid_restore"}) {
    SCOPED_TRACE(point);
    TempDataHome home;
    const std::vector<DownloadRow> expected = broken_download_fixture();
    ASSERT_EQ(run_helper(point), 70);
    testing::internal::CaptureStdout();
    Status again = db::init_database();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(again.ok()) << again.error() << "\n" << out;
    auto c = open_store();
    auto rows = all_downloads(c);
    ASSERT_TRUE(rows.ok()) << rows.error();
    EXPECT_EQ(*rows, expected);
    EXPECT_FALSE(db::table_exists(c, "download_backup").value()) << out;
    // The fixture has 17 columns: the rebuild drops `origin` and brings in the two that were
    // lacking, 17 - 1 + 2 = 18.
    EXPECT_EQ(db::table_info(c, "download")->size(), 18u);
  }
}

}  // namespace
}  // namespace vemora
