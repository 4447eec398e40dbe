/*
 * Tests how the settings row, the download manager's speed limit and the folder dialog work
 * together, both through the bridge commands and through the start-up steps. The commands open the
 * store themselves, so the tests prepare the row over a connection of their own, call the command
 * on a fake shell, and compare the reply with the row and the limit. The download manager is
 * shared by the whole process, so tests that check its limit set it to a known value first. The
 * start-up tests must run setup_init_database before setup_settings_and_downloads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "lib/startup_data.h"
#include "utils/database/fixture.h"
#include "utils/database/schema.h"
#include "utils/database/settings.h"
#include "support/runtime.h"
#include "utils/download/download_manager.h"
#include "utils/download/eventually.h"

namespace vemora {
namespace {

using test::call_command;
using test::open_store;
using test::TempDataHome;

// A limit that no case here leads to, so finding it afterwards shows that the command did not
// touch the manager.
constexpr std::uint64_t kUntouched = 777;

struct SaveCase {
  const char* args;
  bool ok;
  const char* body;
  // The row as it reads after the call. A refused save must leave the one stored before it.
  SettingRow after;
  std::uint64_t rate;  // the manager's limit afterwards
};

TEST(Settings, SaveAndDataFollowTheRules) {
  // Only a speedLimit of 1 switches the limit on. The value is then multiplied by 1024, 500 giving
  // 512000, and a product too large for 64 bits stops at UINT64_MAX. A value of 0 or less is
  // refused only in that mode; otherwise it is stored as given and the manager gets 0.
  const SaveCase cases[] = {
      {R"({"downloadPath":"/d","speedLimit":1,"speedLimitValue":0})",
       false,
       "Speed limit cannot be 0",
       {1, "/old", 0, 1024},
       kUntouched},
      {R"({"downloadPath":"/d","speedLimit":1,"speedLimitValue":-1})",
       false,
       "Speed limit cannot be 0",
       {1, "/old", 0, 1024},
       kUntouched},
      {R"({"downloadPath":"/d","speedLimit":0,"speedLimitValue":0})", true, "null", {1, "/d", 0, 0}, 0},
      {R"({"downloadPath":"/e","speedLimit":1,"speedLimitValue":500})", true, "null", {1, "/e", 1, 500}, 512000},
      {R"({"downloadPath":"","speedLimit":2,"speedLimitValue":500})", true, "null", {1, "", 2, 500}, 0},
      {R"({"downloadPath":"/f","speedLimit":1,"speedLimitValue":9223372036854775807})",
       true,
       "null",
       {1, "/f", 1, 9223372036854775807},
       UINT64_MAX},
      {R"({"downloadPath":"/g","speedLimit":-1,"speedLimitValue":-5})", true, "null", {1, "/g", -1, -5}, 0},
  };
  test::FakeShell shell;
  for (const SaveCase& k : cases) {
    SCOPED_TRACE(k.args);
    TempDataHome home;
    {
      // The block closes this connection before the command opens the store on its own.
      auto c = open_store();
      ASSERT_TRUE(db::create_table_for_entity(c, setting_model()).ok());
      ASSERT_TRUE(db::insert(c, SettingRow{1, "/old", 0, 1024}).ok());
    }
    // Set again in each round, as the manager still holds the limit of the round before.
    download_manager().set_speed_limit(kUntouched);
    auto reply = call_command(shell, "setting_save", k.args);
    EXPECT_EQ(reply.ok, k.ok);
    EXPECT_EQ(reply.body, k.body);
    auto data = call_command(shell, "setting_data");
    ASSERT_TRUE(data.ok) << data.body;
    EXPECT_EQ(data.body, serialize_setting_row(k.after));
    EXPECT_EQ(download_manager().speed_limit(), k.rate);
  }
}

TEST(Settings, AnEmptyTableAndAMissingStore) {
  TempDataHome home;
  {
    auto c = open_store();
    ASSERT_TRUE(db::create_table_for_entity(c, setting_model()).ok());
  }
  test::FakeShell shell;
  const std::pair<const char*, const char*> calls[] = {
      {"setting_save", R"({"downloadPath":"/d","speedLimit":0,"speedLimitValue":1})"},
      {"setting_data", "{}"},
      {"setting_choose_dir", "{}"}};
  // Without a row, none of the three commands creates one or falls back to defaults. Saving
  // answers with a different text from the other two.
  const char* expected[] = {"没有数据", "No data", "No data"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto reply = call_command(shell, calls[i].first, calls[i].second, "setting");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, expected[i]);
  }
}

TEST(Settings, AFailedUpdateLeavesTheManagerAlone) {
  TempDataHome home;
  {
    auto c = open_store();
    ASSERT_TRUE(db::create_table_for_entity(c, setting_model()).ok());
    ASSERT_TRUE(db::insert(c, SettingRow{1, "/old", 0, 1024}).ok());
    // The trigger makes the UPDATE fail inside SQLite while reads still work, so the command gets
    // as far as writing the row.
    test::run_sql(c, "CREATE TRIGGER refuse BEFORE UPDATE ON setting BEGIN SELECT RAISE(ABORT, 'read-only'); END");
  }
  download_manager().set_speed_limit(kUntouched);
  test::FakeShell shell;
  auto reply = call_command(shell, "setting_save", R"({"downloadPath":"/d","speedLimit":1,"speedLimitValue":5})");
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.body.find("read-only"), std::string::npos) << reply.body;
  // The limit may change only after the row is stored. Otherwise the manager would run with 5 *
  // 1024 = 5120 while the settings still show no limit.
  EXPECT_EQ(download_manager().speed_limit(), kUntouched);
}

TEST(Settings, ChooseDirAsksOverTheSettingWindow) {
  TempDataHome home;
  {
    auto c = open_store();
    ASSERT_TRUE(db::create_table_for_entity(c, setting_model()).ok());
    ASSERT_TRUE(db::insert(c, SettingRow{1, "", 0, 1024}).ok());
  }
  test::FakeShell shell;
  // No answer stands for a dialog closed without a choice. The command then succeeds with null
  // instead of failing.
  shell.folder_answer = std::nullopt;
  EXPECT_EQ(call_command(shell, "setting_choose_dir").body, "null");
  // The recorded call ends in a blank because its last argument is empty, like the stored download
  // path.
  EXPECT_EQ(shell.calls().back(), "choose_folder setting 选择下载目录 ");
  shell.folder_answer = "/home/u/\"new\"\xff";
  auto chosen = call_command(shell, "setting_choose_dir");
  ASSERT_TRUE(chosen.ok);
  // The reply must be valid JSON whatever the path holds: quotes are escaped, and the byte 0xFF,
  // which is not valid UTF-8, becomes the replacement character U+FFFD.
  EXPECT_EQ(chosen.body, "\"/home/u/\\\"new\\\"\xEF\xBF\xBD\"");
  shell.remove_window("setting");
  // Cleared so that the empty list below proves that no dialog is opened once the setting window
  // is gone.
  shell.clear_calls();
  EXPECT_EQ(call_command(shell, "setting_choose_dir").body, "null");
  EXPECT_TRUE(shell.calls().empty());
}

// A shell whose folder dialog stays open until the test closes it.
class OpenDialogShell : public test::FakeShell {
 public:
  std::optional<std::string> choose_folder(const std::string&, const std::string&, const std::string&) override {
    // Counted before the wait, so the test can tell that the dialog is up while this call still
    // blocks.
    opened.fetch_add(1);
    closed.wait();
    return "/picked";
  }
  std::atomic<unsigned> opened{0};
  std::promise<void> close_all;
  // Must be declared after close_all, from which it is initialised. A shared future stays ready
  // once set, so dialogs opened later return at once.
  std::shared_future<void> closed = close_all.get_future().share();
};

// The open dialog holds no pool worker: every worker of the runtime and of
// the wait pool takes a task of its own while it is open. A second dialog
// is refused until the first has closed.
TEST(Settings, OneOpenDialogAtATimeAndNoPoolWorkerHeld) {
  TempDataHome home;
  {
    auto c = open_store();
    ASSERT_TRUE(db::create_table_for_entity(c, setting_model()).ok());
    ASSERT_TRUE(db::insert(c, SettingRow{1, "/d", 0, 1024}).ok());
  }
  OpenDialogShell shell;
  // The call blocks until the dialog closes, so it needs a thread of its own. The destructor of
  // this future waits for that thread: leaving the test before close_all is set would hang, so the
  // checks in between must not return early.
  auto first = std::async(std::launch::async, [&] { return call_command(shell, "setting_choose_dir"); });
  while (shell.opened.load() < 1) std::this_thread::yield();
  auto second = call_command(shell, "setting_choose_dir");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.body, "A folder dialog is already open");
  // Still one: the second request was turned down before it reached the shell.
  EXPECT_EQ(shell.opened.load(), 1u);

  std::atomic<unsigned> started{0};
  std::promise<void> release;
  // Each task takes its own copy, so it can finish waiting without touching this local.
  std::shared_future<void> released = release.get_future().share();
  // A task blocks its worker until the release, so the count gets this high only if every worker
  // is free to take one. A dialog that held a worker would leave it one short.
  const unsigned workers = runtime_worker_count() + kWaitWorkers;
  for (unsigned i = 0; i < runtime_worker_count(); ++i)
    spawn([&, released] {
      ++started;
      released.wait();
    });
  for (unsigned i = 0; i < kWaitWorkers; ++i)
    spawn_wait([&, released] {
      ++started;
      released.wait();
    });
  const bool all_started = test::eventually([&] { return started.load() == workers; });
  // Released before the result is checked, so the workers are freed even if not all of them
  // started.
  release.set_value();
  EXPECT_TRUE(all_started) << started.load() << " of " << workers;

  shell.close_all.set_value();
  EXPECT_EQ(first.get().body, "\"/picked\"");
  EXPECT_EQ(call_command(shell, "setting_choose_dir").body, "\"/picked\"");  // closed: a new one opens
  EXPECT_EQ(shell.opened.load(), 2u);
}

// Start-up step 5 up to the resets.
struct StartCase {
  // Nothing here means that start-up finds an empty table and has to write the default row itself.
  std::optional<SettingRow> stored;
  std::uint64_t rate;
};

TEST(StartupData, SettingsRowAndSpeedLimit) {
  // The same rule as for saving: 512 * 1024 = 524288 when the limit is on, and 0 in other modes. A
  // stored value of 0 or -1 with the limit on is not refused at start-up; it gives a limit of 0.
  const StartCase cases[] = {
      {std::nullopt, 0},
      {SettingRow{1, "/d", 1, 512}, 524288},
      {SettingRow{1, "/d", 1, 0}, 0},
      {SettingRow{1, "/d", 1, -1}, 0},
      {SettingRow{1, "/d", 0, 512}, 0},
      {SettingRow{1, "/d", 2, 512}, 0},
  };
  test::FakeShell shell;
  for (const StartCase& k : cases) {
    TempDataHome home;
    // Creates the tables, so it has to come before the insert. The default settings row is written
    // only by the next step, which leaves id 1 free here.
    setup_init_database();
    if (k.stored) {
      auto c = open_store();
      ASSERT_TRUE(db::insert(c, *k.stored).ok());
    }
    download_manager().set_speed_limit(0);
    setup_settings_and_downloads(shell);
    auto c = open_store();
    auto row = db::select_first<SettingRow>(c);
    ASSERT_TRUE(row.ok() && row->has_value());
    if (k.stored) {
      EXPECT_EQ(**row, *k.stored);
    } else {
      // The default path depends on the user's folders, so it is left out here. The next test pins
      // it down.
      EXPECT_EQ((*row)->id, 1);
      EXPECT_EQ((*row)->speed_limit, 0);
      EXPECT_EQ((*row)->speed_limit_value, 1024);
    }
    EXPECT_EQ(download_manager().speed_limit(), k.rate);
  }
}

// A fresh home without user-dirs.dirs: the settings show the folder the
// installers go to. GLib reads the user's folders once per process, so this
// case must be the first to ask (CTest runs each case on its own).
TEST(StartupData, AFreshHomeShowsItsDownloadsFolder) {
  TempDataHome home;
  // The config folder is made but left empty, and both variables are set before start-up, because
  // the first lookup fixes the folders for the rest of the process.
  std::filesystem::create_directories(home.root() / "config");
  home.env().set("HOME", home.root().string());
  home.env().set("XDG_CONFIG_HOME", (home.root() / "config").string());
  test::FakeShell shell;
  setup_init_database();
  setup_settings_and_downloads(shell);
  auto data = call_command(shell, "setting_data");
  ASSERT_TRUE(data.ok) << data.body;
  EXPECT_EQ(data.body, serialize_setting_row({1, (home.root() / "Downloads").string(), 0, 1024}));
  // The test did not create this folder, so start-up must have.
  EXPECT_TRUE(std::filesystem::is_directory(home.root() / "Downloads"));
}

TEST(StartupData, InterruptedDownloadsPauseAndInstallsReset) {
  TempDataHome home;
  setup_init_database();
  {
    auto c = open_store();
    const std::int64_t statuses[] = {0, 1, 2, 3, 5};
    for (std::int64_t i = 0; i < 5; ++i) {
      DownloadRow row;
      row.app_id = i + 1;
      row.status = statuses[i];
      // The fourth row gets install status 1, the fifth 3 and the others 0.
      row.install_status = i == 3 ? 1 : i == 4 ? 3 : 0;
      ASSERT_TRUE(insert_download(c, row).ok());
    }
  }
  test::FakeShell shell;
  setup_settings_and_downloads(shell);
  auto c = open_store();
  std::vector<std::pair<std::int64_t, std::int64_t>> after;
  const auto stored = all_downloads(c);
  for (const DownloadRow& r : stored.value()) after.emplace_back(r.status, r.install_status);
  // Download states 0 and 1 become 2, which is also what 2 stays, while 3 and 5 are kept. Install
  // state 1 goes back to 0, but 3 is kept.
  EXPECT_EQ(after, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 0}, {2, 0}, {2, 0}, {3, 0}, {5, 3}}));
}

TEST(StartupData, AnUnopenableStoreOnlyLogs) {
  TempDataHome home;
  // A directory in the place of the store file makes opening it fail, whatever rights the test
  // runs with.
  std::filesystem::create_directories(home.root() / "Talvik" / "VemoraStore" / "Store.dat");
  test::FakeShell shell;
  testing::internal::CaptureStdout();
  setup_init_database();
  setup_settings_and_downloads(shell);
  const std::string out = testing::internal::GetCapturedStdout();
  // The three steps log their failures separately and return normally: a failed database step does
  // not keep the settings and download steps from being tried.
  EXPECT_NE(out.find("[SETUP] Database initialization failed: cannot open database"), std::string::npos) << out;
  EXPECT_NE(out.find("设置初始化失败：cannot open database"), std::string::npos) << out;
  EXPECT_NE(out.find("下载初始化失败：cannot open database"), std::string::npos) << out;
}

}  // namespace
}  // namespace vemora
