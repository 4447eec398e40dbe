// Update detection and update-all against the development catalogue, with
// installed programs in the registry stand-in.
#include "utils/program/update_check.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "api/catalogue_client.h"
#include "entities/download_store.h"
#include "entities/update_store.h"
#include "fakes/fake_shell.h"
#include "utils/database/init_database.h"
#include "scoped_env.h"
#include "utils/database/temp_data_home.h"
#include "utils/download/dev_server.h"
#include "utils/program/install_guard.h"
#include "utils/program/neighbours_recorder.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

// Starts each test with a fresh store, a development server and three apps from its catalogue. The
// registry then holds app 0 outdated, app 1 current and one unknown program. App 2 is left
// uninstalled, so that a test can add it in the state it needs.
class UpdateCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    machine_ = home_.root() / "machine";
    fs::create_directories(machine_);
    env_.set("VEMORA_MACHINE_ROOT", machine_.string());
    ASSERT_TRUE(db::init_database());
    auto apps = server_.get_json("/__dev/state")["app_ids"];
    for (int i = 0; i < 3; ++i) {
      // Fetched through the same call that the check uses, so the tests compare stored rows with
      // what the server really says instead of with fixed values.
      auto record = fetch_app_detail(server_.base, apps[i].get<std::int64_t>());
      ASSERT_TRUE(record) << record.error();
      apps_.push_back(*record);
    }
    // Installed: the first app in an older version, the second as current,
    // and one program the catalogue does not know.
    install("k1", apps_[0].app_name, "0.0.1");
    install("k2", apps_[1].app_name, apps_[1].version_name);
    install("k3", "本地小工具", "1.0");
  }

  // Calling it again with the same key replaces the version, which is how a test changes an
  // installed program. The steps are joined with `&&`, so one failure fails the whole line. The
  // name and version stand in single quotes and must not contain one.
  void install(const std::string& key, const std::string& name, const std::string& version) {
    std::string reg = std::string(VEMORA_SOURCE_DIR) + "/tools/registry/registry.sh";
    std::string k = "'HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key + "'";
    std::string lines = "'" + reg + "' add-key " + k + " && '" + reg + "' set " + k + " DisplayName REG_SZ '" + name +
                        "' && '" + reg + "' set " + k + " DisplayVersion REG_SZ '" + version + "'";
    ASSERT_EQ(std::system(lines.c_str()), 0);
  }

  // Lists programs from the registry and asks the development server, but only records the start
  // of a download. The two catalogue lambdas hold their own copy of the address, while the
  // download one refers to the fixture, so the result must not outlive the test.
  ProgramNeighbours neighbours() {
    ProgramNeighbours around = recorder_.neighbours();
    ProgramNeighbours live = live_neighbours(shell_);
    around.list_programs = live.list_programs;
    std::string base = server_.base;
    around.check_versions = [base](const std::vector<VersionCheckItem>& items) {
      return post_version_check(base, items);
    };
    around.fetch_app = [base](std::int64_t id) { return fetch_app_detail(base, id); };
    around.start_update_download = [this](std::int64_t id) -> Status {
      // Noted before the failure is decided, so a start that fails is counted among the effects
      // too.
      recorder_.note("start " + std::to_string(id));
      if (id == failing_start_) return make_error("下载失败 " + std::to_string(id));
      return {};
    };
    return around;
  }

  // Opens the store anew on each call, so it sees what the check has written by then. A failed
  // read is reported and gives an empty list.
  std::vector<UpdateRow> rows() {
    auto db = test::open_store();
    auto all = all_updates(db);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<UpdateRow>{};
  }

  // The pointer leads into `all`. With a temporary list it may be used only within the same
  // expression; to keep the row, copy it, as the release test does.
  const UpdateRow* row_named(const std::vector<UpdateRow>& all, const std::string& name) {
    for (const auto& r : all) {
      if (r.name == name) return &r;
    }
    return nullptr;
  }

  test::TempDataHome home_;
  test::ScopedEnv env_;
  fs::path machine_;
  test::DevServer server_;
  test::FakeShell shell_;
  test::Recorder recorder_;
  std::vector<AppDataResp> apps_;
  // -1 lets the starts succeed until a test puts an app's id here.
  std::int64_t failing_start_ = -1;
};

// Three programs are installed but two rows are expected: the one that the catalogue doesn't know
// gets none. The current program does get a row, with `has_update` 0.
TEST_F(UpdateCheckTest, WritesOneRowPerRecognisedProgramAndRefreshes) {
  ASSERT_TRUE(check_for_updates(neighbours()));
  auto all = rows();
  ASSERT_EQ(all.size(), 2u);
  const UpdateRow* older = row_named(all, apps_[0].app_name);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(older->has_update, 1);
  EXPECT_EQ(older->app_id, apps_[0].app_id);
  EXPECT_EQ(older->current_version, "0.0.1");
  EXPECT_EQ(older->latest_version, apps_[0].version_name);
  EXPECT_EQ(older->desc, apps_[0].description);
  EXPECT_EQ(older->star, apps_[0].average_rating);
  EXPECT_EQ(older->size, apps_[0].size);
  EXPECT_EQ(older->updated_at, static_cast<std::int64_t>(apps_[0].app_update_time));
  const UpdateRow* current = row_named(all, apps_[1].app_name);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->has_update, 0);
  // A whole check refreshes once, not once per row.
  EXPECT_EQ(recorder_.effects, (std::vector<std::string>{"refresh"}));
}

// Only the catalogue's verdict offers an update: a version that differs in
// its text but is not older is no offer.
TEST_F(UpdateCheckTest, AVersionNotOlderThanTheCataloguesIsNotOffered) {
  // Reuses the key k2, so app 1 stays a single program whose version, say 1.2.3, now reads
  // 1.2.3.0. App 2 is added with a version far above the catalogue's.
  install("k2", apps_[1].app_name, apps_[1].version_name + ".0");
  install("k4", apps_[2].app_name, "999.0");
  ASSERT_TRUE(check_for_updates(neighbours()));
  const auto all = rows();
  for (const auto& app : {apps_[1], apps_[2]}) {
    const UpdateRow* row = row_named(all, app.app_name);
    ASSERT_NE(row, nullptr) << app.app_name;
    // Makes sure that the texts do differ; otherwise the 0 below could come from a plain match.
    EXPECT_NE(row->current_version, row->latest_version);
    EXPECT_EQ(row->has_update, 0) << row->current_version << " against " << row->latest_version;
  }
}

// The first check fills the table, so a failed run that emptied or partly rewrote it would show up
// in the comparison with `before`.
TEST_F(UpdateCheckTest, AFailedCheckLeavesTheTableAsItWas) {
  ASSERT_TRUE(check_for_updates(neighbours()));
  const auto before = rows();
  struct Case {
    std::string name;
    // The detail fault is set by the prefix /api/v1/apps/1, which /api/v1/apps/version/check
    // doesn't begin with. The version check therefore still succeeds and the run fails later, at a
    // detail fetch.
    nlohmann::json fault;
    std::string error_start;
  } cases[] = {
      {"the answer's code",
       {{"mode", "code_not_0"}, {"path", "/api/v1/apps/version/check"}, {"message", "维护中"}},
       "维护中"},
      {"a detail fetch",
       {{"mode", "code_not_0"}, {"path_prefix", "/api/v1/apps/1"}, {"message", "详情不可用"}},
       "详情不可用"},
      {"an unreadable answer", {{"mode", "malformed_json"}, {"path", "/api/v1/apps/version/check"}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.dev("/__dev/fault", c.fault);
    auto failed = check_for_updates(neighbours());
    // Switched off before the assertions, so the fault doesn't reach into the next case.
    server_.dev("/__dev/fault", {{"mode", "off"}});
    ASSERT_FALSE(failed);
    // `rfind` with position 0 tests whether the error begins with the expected text; whatever
    // follows it is left open.
    EXPECT_EQ(failed.error().rfind(c.error_start, 0), 0u) << failed.error();
    EXPECT_EQ(rows(), before);
  }
}

TEST_F(UpdateCheckTest, ANewReleaseIsOfferedAfterTheNextCheck) {
  ASSERT_TRUE(check_for_updates(neighbours()));
  EXPECT_EQ(row_named(rows(), apps_[1].app_name)->has_update, 0);
  // Only the catalogue changes here. The installed version stays the same, so the turn from 0 to 1
  // must come from the second check asking again.
  auto released = server_.dev("/__dev/release", {{"app_id", apps_[1].app_id}});
  EXPECT_NE(released["version_name"], apps_[1].version_name);
  EXPECT_NE(released["md5"], apps_[1].md5);
  EXPECT_NE(released["app_url"], apps_[1].app_url);
  ASSERT_TRUE(check_for_updates(neighbours()));
  // Copies the row, because the list it points into is gone after this statement.
  auto offered = *row_named(rows(), apps_[1].app_name);
  EXPECT_EQ(offered.has_update, 1);
  EXPECT_EQ(offered.latest_version, released["version_name"].get<std::string>());
  EXPECT_EQ(offered.size, released["size"].get<std::int64_t>());
}

TEST_F(UpdateCheckTest, OverlappingChecksShareOneRun) {
  // The answer is held back for 400 ms. The six checks start 20 ms apart, the last after about 100
  // ms, so they overlap the first one's request.
  server_.dev(
      "/__dev/fault",
      {{"mode", "slow_body"}, {"path", "/api/v1/apps/version/check"}, {"head_delay_ms", 400}, {"chunk", 65536}});
  // Shared by reference among all the threads. It is declared before `checks`, so it outlives
  // them: the futures of `std::async` wait for their threads when destroyed.
  auto around = neighbours();
  std::vector<std::future<Status>> checks;
  for (int i = 0; i < 6; ++i) {
    checks.push_back(std::async(std::launch::async, [&] { return check_for_updates(around); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto& check : checks) EXPECT_TRUE(check.get());
  auto posts = server_.get_json("/__dev/requests?path_prefix=/api/v1/apps/version/check");
  // The fixture's set-up posts no version check, so these are the six calls' posts alone: two
  // instead of one for each call.
  EXPECT_EQ(posts.size(), 2u) << posts.dump();
}

TEST_F(UpdateCheckTest, UpdateAllTriesEveryOfferAndSkipsBusyApps) {
  // Makes app 2 outdated as well, so there are two offers, and each part below blocks or fails a
  // particular one.
  install("k4", apps_[2].app_name, "0.0.1");
  ASSERT_TRUE(check_for_updates(neighbours()));
  // Drops the "refresh" left by the check, so that only starts are compared.
  recorder_.effects.clear();
  // The third app's download is queued: it is skipped.
  DownloadRow queued;
  queued.app_id = apps_[2].app_id;
  queued.status = 0;
  {
    auto db = test::open_store();
    ASSERT_TRUE(insert_download(db, queued));
  }
  ASSERT_TRUE(update_all_programs(neighbours()));
  EXPECT_EQ(recorder_.effects, (std::vector<std::string>{"start " + std::to_string(apps_[0].app_id)}));

  // Being installed: skipped too.
  recorder_.effects.clear();
  {
    // The claim is held until the end of this block. App 2 is still queued at this point, so
    // neither offer may start, yet the call counts as a success.
    auto claim = claim_install(apps_[0].app_id);
    ASSERT_TRUE(update_all_programs(neighbours()));
  }
  EXPECT_TRUE(recorder_.effects.empty());

  // A failing start does not stop the others; its text is the error.
  {
    auto db = test::open_store();
    // Without its queued row app 2 can be started again, which gives the failing app 0 another one
    // to stop.
    ASSERT_TRUE(delete_download(db, apps_[2].app_id));
  }
  recorder_.effects.clear();
  failing_start_ = apps_[0].app_id;
  auto failed = update_all_programs(neighbours());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "下载失败 " + std::to_string(apps_[0].app_id));
  // Both starts were tried: the failing one of app 0 and the one of app 2.
  EXPECT_EQ(recorder_.effects.size(), 2u);
}

}  // namespace
}  // namespace vemora
