// The download commands end to end against the development catalogue:
// rows, files, events, the status rules, stale outcomes, deletion, the
// folder opener and the push threads. The catalogue records are placed in
// table `app` first; a start aimed at `offline` (where no catalogue
// answers) takes them from there, one aimed at the server asks it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "api/app_data_resp.h"
#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/fake_shell.h"
#include "platform/md5.h"
#include "utils/database/schema.h"
#include "utils/database/temp_data_home.h"
#include "utils/download/dev_server.h"
#include "utils/download/eventually.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_completion.h"
#include "utils/download/download_list.h"
#include "utils/download/push_threads.h"
#include "utils/program/installer_file.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A shell whose events take a while to reach the pages.
class SlowShell : public test::FakeShell {
 public:
  Status emit(const std::string& event, const std::string& payload_json) override {
    delivering = true;
    std::this_thread::sleep_for(500ms);
    return FakeShell::emit(event, payload_json);
  }
  std::atomic<bool> delivering{false};
};

class DownloadCommands : public testing::Test {
 protected:
  DownloadCommands() {
    db::Connection c = test::open_store();
    for (const db::TableModel* model : {&app_model(), &download_model(), &setting_model()}) {
      if (!db::create_table_for_entity(c, *model)) throw std::runtime_error("tables");
    }
    folder = home.root() / "Downloads";
    fs::create_directories(folder);
    if (!db::insert(c, SettingRow{1, folder.string(), 0, 1024})) throw std::runtime_error("setting");
  }
  ~DownloadCommands() override {
    std::vector<std::string> keys;
    for (const auto& item : download_manager().progress_snapshot()) keys.push_back(item.key);
    download_manager().cancel_all_and_wait(keys, 5000ms);
    std::this_thread::sleep_for(200ms);    // completions of the last outcomes
    EXPECT_TRUE(wait_for_refreshes(30s));  // a start's background refresh of the record
  }

  // The catalogue's record, cached as the program caches it, with changes.
  nlohmann::json cache(std::int64_t id, const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json record = server.record(id);
    for (const auto& [k, v] : changes.items()) record[k] = v;
    db::Connection c = test::open_store();
    if (!db::upsert(c, AppRow{id, record.dump(), 4102444800000})) throw std::runtime_error("app row");
    return record;
  }

  std::optional<DownloadRow> row(std::int64_t id) {
    db::Connection c = test::open_store();
    auto found = find_download(c, id);
    if (!found) throw std::runtime_error(found.error());
    return *found;
  }

  DownloadRow wait_for_status(std::int64_t id, DownloadStatus status) {
    for (int i = 0; i < 300; ++i) {
      auto r = row(id);
      if (r && r->status == code(status) && download_manager().progress_snapshot().empty()) return *r;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "status " << code(status) << " never came for " << id;
    return row(id).value_or(DownloadRow{});
  }

  // Waits until the app's transfer runs and has taken some bytes (its file
  // on disk lags behind the write buffer).
  void wait_until_running(std::int64_t id) {
    const bool running = test::eventually([&] {
      for (const auto& item : download_manager().progress_snapshot()) {
        if (item.key == std::to_string(id) && item.state == TaskState::running && item.downloaded > 0) return true;
      }
      return false;
    });
    if (!running) ADD_FAILURE() << "the transfer of " << id << " never ran";
  }

  std::vector<std::string> emits(const std::string& event) {
    std::vector<std::string> out;
    for (const auto& call : shell.calls()) {
      if (call.rfind("emit " + event + " ", 0) == 0) out.push_back(call.substr(6 + event.size()));
    }
    return out;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Nothing listens on the discard port: a start falls back to the cached record.
  const std::string offline = "http://127.0.0.1:9";
  test::TempDataHome home;
  test::DevServer server;
  // Completion tasks may still emit a moment after a test; as in the program
  // the shell outlives them. Kept reachable so the leak checker does not take
  // it for a leak.
  template <typename Kind = test::FakeShell>
  static Kind& new_shell() {
    static auto* kept = new std::vector<std::unique_ptr<Kind>>();
    return *kept->emplace_back(std::make_unique<Kind>());
  }
  test::FakeShell& shell = new_shell<>();
  fs::path folder;
};

TEST_F(DownloadCommands, SmartStartEndsAsAVerifiedFileAndTellsThePages) {
  const auto record = cache(1001, {{"filename", "Tool"}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1001, false));
  const DownloadRow done = wait_for_status(1001, DownloadStatus::completed);
  EXPECT_EQ(done.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(md5_hex(read(done.local_path)), record["md5"].get<std::string>());
  EXPECT_EQ(done.md5, record["md5"].get<std::string>());
  EXPECT_EQ(done.file_size, record["size"].get<std::int64_t>());
  EXPECT_GT(done.completed_at, 0);
  // The first list shows the queued row; after the end one record says completed.
  const auto progress = emits("download_progress");
  ASSERT_GE(progress.size(), 2u);
  EXPECT_NE(progress.back().find("\"status\":3"), std::string::npos) << progress.back();
}

// Whether a name is taken is read from the rows when a download starts: a
// row owns its partial file until the file has its final name. Each start
// here comes at a known point of the others' lives (partial, finished), so
// the names do not depend on how fast the transfers run.
TEST_F(DownloadCommands, TwoApplicationsNeverShareAFileAndTheRenameNeverReplacesOne) {
  for (std::int64_t id : {1002, 1003, 1004}) cache(id, {{"filename", "setup"}});
  std::ofstream(folder / "setup.exe") << "the user's own file";
  // The first transfer breaks off: its row keeps "setup.exe.tmp" for a resume.
  server.dev("/__dev/fault", {{"mode", "drop_mid_body"}, {"path_prefix", "/download/1002/"}, {"count", 1}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1002, false));
  const DownloadRow broken = wait_for_status(1002, DownloadStatus::failed);
  EXPECT_EQ(broken.local_path, (folder / "setup.exe.tmp").string());
  EXPECT_TRUE(fs::exists(broken.local_path));
  // So the second application's file takes its id.
  ASSERT_TRUE(start_download_smart(offline, shell, 1003, false));
  const DownloadRow second = wait_for_status(1003, DownloadStatus::completed);
  EXPECT_EQ(second.local_path, (folder / "setup (1003).exe").string());
  // The first one ends beside the user's file, not over it.
  ASSERT_TRUE(resume_download(offline, shell, 1002));
  const DownloadRow first = wait_for_status(1002, DownloadStatus::completed);
  EXPECT_EQ(first.local_path, (folder / "setup (2).exe").string());
  // A third one starts once "setup.exe.tmp" is free and ends beside both.
  ASSERT_TRUE(start_download_smart(offline, shell, 1004, false));
  const DownloadRow third = wait_for_status(1004, DownloadStatus::completed);
  EXPECT_EQ(third.local_path, (folder / "setup (3).exe").string());
  EXPECT_EQ(read(folder / "setup.exe"), "the user's own file");
  for (const DownloadRow* done : {&first, &second, &third}) EXPECT_EQ(md5_hex(read(done->local_path)), done->md5);
}

// Pages start downloads from many threads at once ("update all"): two
// applications whose files have one name must never be given the same one.
TEST_F(DownloadCommands, ApplicationsStartedTogetherNeverShareAFile) {
  const std::int64_t ids[] = {1002, 1003, 1004, 1005};
  for (std::int64_t id : ids) cache(id, {{"filename", "setup"}});
  for (int round = 0; round < 5; ++round) {
    std::latch ready(std::size(ids));
    std::vector<std::thread> starts;
    for (std::int64_t id : ids) {
      starts.emplace_back([&, id] {
        ready.arrive_and_wait();
        EXPECT_TRUE(start_download_smart(offline, shell, id, false));
      });
    }
    for (auto& t : starts) t.join();
    std::set<std::string> paths;
    for (std::int64_t id : ids) {
      const DownloadRow done = wait_for_status(id, DownloadStatus::completed);
      paths.insert(done.local_path);
      EXPECT_EQ(md5_hex(read(done.local_path)), done.md5) << done.local_path;
    }
    EXPECT_EQ(paths.size(), std::size(ids)) << "round " << round;
  }
}

TEST_F(DownloadCommands, StatusRulesOfStartPauseAndResume) {
  cache(1004);
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 4096}, {"interval_ms", 50}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1004, false));
  EXPECT_EQ(start_download(offline, shell, 1004, false).error(), "Download task already exists");
  wait_until_running(1004);
  ASSERT_TRUE(pause_download(shell, 1004));
  DownloadRow paused = wait_for_status(1004, DownloadStatus::paused);
  ASSERT_TRUE(download_manager().cancel_and_wait("1004", 5000ms));  // the worker has let go of the file
  const auto partial = fs::file_size(paused.local_path);
  EXPECT_GT(partial, 0u);
  ASSERT_TRUE(pause_download(shell, 1004));  // a paused row stays as it is
  server.dev("/__dev/fault", {{"mode", "off"}});
  ASSERT_TRUE(resume_download(offline, shell, 1004));
  const DownloadRow done = wait_for_status(1004, DownloadStatus::completed);
  EXPECT_EQ(md5_hex(read(done.local_path)), done.md5);
  EXPECT_EQ(start_download(offline, shell, 1004, false).error(), "Download task already completed");
  // Neither pause nor resume touches a completed row.
  ASSERT_TRUE(pause_download(shell, 1004));
  ASSERT_TRUE(resume_download(offline, shell, 1004));
  EXPECT_EQ(row(1004)->status, code(DownloadStatus::completed));
  bool resumed_from_partial = false;
  for (const auto& entry : server.requests("/download/")) {
    if (entry["range"] == "bytes=" + std::to_string(partial) + "-") resumed_from_partial = true;
  }
  EXPECT_TRUE(resumed_from_partial);
}

TEST_F(DownloadCommands, AStaleOutcomeNeverTouchesTheCurrentDownload) {
  cache(1005);
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 2048}, {"interval_ms", 100}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1005, false));
  wait_until_running(1005);
  const DownloadRow running = *row(1005);
  DownloadOutcome stale;
  stale.status = TransferStatus::completed;
  stale.generation = 0;  // no task of this app's current download
  stale.path = running.local_path;
  on_download_finished(shell, 1005, stale);
  DownloadOutcome elsewhere = stale;
  for (std::uint64_t g = 1; g < 100; ++g) {
    if (download_manager().is_latest_generation("1005", g)) elsewhere.generation = g;  // the current one
  }
  ASSERT_NE(elsewhere.generation, 0u);
  elsewhere.path = running.local_path + ".old";  // but for another file
  on_download_finished(shell, 1005, elsewhere);
  EXPECT_EQ(*row(1005), running);
  EXPECT_TRUE(fs::exists(running.local_path));  // not renamed while it is written
}

TEST_F(DownloadCommands, ACompletedFileThatCannotBeMovedIsAFailure) {
  cache(1013);
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 2048}, {"interval_ms", 100}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1013, false));
  wait_until_running(1013);
  DownloadOutcome completed;
  completed.status = TransferStatus::completed;
  for (std::uint64_t g = 1; g < 100; ++g) {
    if (download_manager().is_latest_generation("1013", g)) completed.generation = g;
  }
  ASSERT_TRUE(download_manager().cancel_and_wait("1013", 5000ms));
  completed.path = row(1013)->local_path;
  fs::remove(completed.path);  // the file is gone when the outcome arrives
  on_download_finished(shell, 1013, completed);
  const DownloadRow failed = *row(1013);
  EXPECT_EQ(failed.status, code(DownloadStatus::failed));
  EXPECT_EQ(failed.error, "安装文件不存在，请重新下载");
  EXPECT_EQ(failed.completed_at, 0);
}

// Starting a completed download afresh: the row says so before its file
// goes. When the database refuses the new row the download stays completed
// with its file, and a second start (the row accepted) replaces the file.
TEST_F(DownloadCommands, ARestartRefusedByTheDatabaseKeepsTheCompletedFile) {
  const auto record = cache(1014, {{"filename", "Kept"}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1014, false));
  const DownloadRow done = wait_for_status(1014, DownloadStatus::completed);
  {
    db::Connection c = test::open_store();
    ASSERT_TRUE(
        c.execute_script("CREATE TRIGGER refuse BEFORE UPDATE ON download "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  EXPECT_FALSE(start_download_smart(offline, shell, 1014, false));
  const DownloadRow kept = *row(1014);
  EXPECT_EQ(kept.status, code(DownloadStatus::completed));
  EXPECT_EQ(kept.local_path, done.local_path);
  EXPECT_EQ(md5_hex(read(done.local_path)), record["md5"].get<std::string>());
  {
    db::Connection c = test::open_store();
    ASSERT_TRUE(c.execute_script("DROP TRIGGER refuse;"));
  }
  ASSERT_TRUE(start_download_smart(offline, shell, 1014, false));
  const DownloadRow again = wait_for_status(1014, DownloadStatus::completed);
  EXPECT_EQ(again.local_path, done.local_path);
  EXPECT_EQ(md5_hex(read(again.local_path)), record["md5"].get<std::string>());
}

TEST_F(DownloadCommands, FailuresAreStoredByKindAndAChecksumMismatchRemovesTheFile) {
  cache(1006, {{"md5", std::string(32, 'a')}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1006, false));
  const DownloadRow failed = wait_for_status(1006, DownloadStatus::failed);
  EXPECT_EQ(failed.error, "文件校验失败");
  EXPECT_FALSE(fs::exists(failed.local_path));

  cache(1007);
  server.dev("/__dev/fault", {{"mode", "html_404"}, {"path_prefix", "/download/"}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1007, false));
  EXPECT_EQ(wait_for_status(1007, DownloadStatus::failed).error, "网络错误");

  struct Case {
    FailureKind kind;
    std::string error;
    std::string stored;
  } cases[] = {
      {FailureKind::network, "网络错误", "网络错误"},
      {FailureKind::other, "error sending request for url (http://x/)", "网络错误"},
      {FailureKind::other, "error decoding response body", "网络错误"},
      {FailureKind::disk_full, "No space left on device (os error 28)", "磁盘空间不足"},
      {FailureKind::path_missing, "No such file or directory (os error 2)", "下载路径不存在"},
      {FailureKind::other, "Error Sending Request", "Error Sending Request"},
      {FailureKind::verification, "文件校验失败", "文件校验失败"},
  };
  for (const Case& c : cases) {
    DownloadOutcome outcome;
    outcome.kind = c.kind;
    outcome.error = c.error;
    EXPECT_EQ(stored_error_text(outcome), c.stored) << c.error;
  }
}

// The catalogue put other bytes under the same address and version while
// the download was paused: its partial file cannot be continued, and the
// next start fetches the new file whole.
TEST_F(DownloadCommands, APartialFileOfOtherBytesIsNeverContinued) {
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 4096}, {"interval_ms", 50}});
  ASSERT_TRUE(start_download(server.base, shell, 1017, false));
  wait_until_running(1017);
  ASSERT_TRUE(pause_download(shell, 1017));
  wait_for_status(1017, DownloadStatus::paused);
  server.dev("/__dev/fault", {{"mode", "off"}});
  const nlohmann::json changed = server.dev("/__dev/large_file", {{"app_id", 1017}, {"size", 1 << 20}});
  ASSERT_TRUE(start_download(server.base, shell, 1017, false));
  const DownloadRow done = wait_for_status(1017, DownloadStatus::completed);
  EXPECT_EQ(done.md5, changed["md5"].get<std::string>());
  EXPECT_EQ(md5_hex(read(done.local_path)), changed["md5"].get<std::string>());
}

// A smart start while the transfer runs: the old worker is stopped before
// its file goes, and the download is then of the record of now.
TEST_F(DownloadCommands, ASmartStartDuringATransferEndsWithTheRecordOfNow) {
  cache(1018);
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 4096}, {"interval_ms", 50}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1018, false));
  wait_until_running(1018);
  server.dev("/__dev/fault", {{"mode", "off"}});
  const nlohmann::json released = server.dev("/__dev/release", {{"app_id", 1018}});
  ASSERT_TRUE(start_download_smart(server.base, shell, 1018, false));
  const DownloadRow done = wait_for_status(1018, DownloadStatus::completed);
  EXPECT_EQ(done.md5, released["md5"].get<std::string>());
  EXPECT_EQ(md5_hex(read(done.local_path)), released["md5"].get<std::string>());
}

// The record cached when the detail page opened is not the one a start
// uses: the catalogue has since published another file (a large one) or
// another version, and the download is of that, under its name and md5.
TEST_F(DownloadCommands, EveryStartTakesTheCatalogueRecordOfNow) {
  cache(1010);
  const nlohmann::json larger = server.dev("/__dev/large_file", {{"app_id", 1010}, {"size", 3 << 20}});
  cache(1015);
  const nlohmann::json released = server.dev("/__dev/release", {{"app_id", 1015}});
  ASSERT_TRUE(start_download_smart(server.base, shell, 1010, false));
  ASSERT_TRUE(start_download(server.base, shell, 1015, false));
  for (const auto& [id, now] : {std::pair{1010, larger}, std::pair{1015, released}}) {
    SCOPED_TRACE(id);
    const DownloadRow done = wait_for_status(id, DownloadStatus::completed);
    EXPECT_EQ(done.md5, now["md5"].get<std::string>());
    EXPECT_EQ(done.size, now["size"].get<std::int64_t>());
    EXPECT_EQ(done.version_name, now["version_name"].get<std::string>());
    EXPECT_EQ(done.app_url, now["app_url"].get<std::string>());
    EXPECT_EQ(md5_hex(read(done.local_path)), now["md5"].get<std::string>());
    // The record the start used is the cached one from now on.
    db::Connection c = test::open_store();
    auto cached = db::select_by_key<AppRow>(c, db::Value{std::int64_t{id}});
    ASSERT_TRUE(cached && cached->has_value());
    EXPECT_EQ(nlohmann::json::parse((*cached)->data)["md5"], now["md5"]);
  }
}

// A retry with the record unchanged fails as the first attempt did; once
// the catalogue offers a file whose md5 it names, the retry downloads and
// verifies that file.
TEST_F(DownloadCommands, ARetryFetchesTheFileTheCatalogueOffersNow) {
  const auto record = cache(1011, {{"md5", std::string(32, 'a')}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1011, false));
  EXPECT_EQ(wait_for_status(1011, DownloadStatus::failed).error, "文件校验失败");
  ASSERT_TRUE(resume_download(offline, shell, 1011));
  EXPECT_EQ(wait_for_status(1011, DownloadStatus::failed).error, "文件校验失败");
  ASSERT_TRUE(resume_download(server.base, shell, 1011));
  const DownloadRow done = wait_for_status(1011, DownloadStatus::completed);
  EXPECT_EQ(done.md5, server.record(1011)["md5"].get<std::string>());
  EXPECT_EQ(md5_hex(read(done.local_path)), done.md5);
  EXPECT_EQ(done.error, "");
}

// The catalogue published another version while the download was paused
// (by the user, or by a restart, which leaves the row paused): the stored
// address is gone, and the first resume goes on with the current record.
TEST_F(DownloadCommands, AResumeWhoseFileTheCatalogueReplacedTakesTheCurrentRecord) {
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 4096}, {"interval_ms", 50}});
  std::map<std::int64_t, DownloadRow> paused;
  std::map<std::int64_t, std::uintmax_t> partial;
  for (std::int64_t id : {1018, 1019}) {
    cache(id);
    ASSERT_TRUE(start_download_smart(server.base, shell, id, false));
    wait_until_running(id);
  }
  ASSERT_TRUE(pause_download(shell, 1018));
  for (std::int64_t id : {1018, 1019}) ASSERT_TRUE(download_manager().cancel_and_wait(std::to_string(id), 5000ms));
  {
    db::Connection c = test::open_store();  // as the start-up leaves what it found unfinished
    db::ChangeSet changes = copy_download_row(*row(1019));
    ASSERT_TRUE(update_download(c, changes.set("status", code(DownloadStatus::paused))));
  }
  server.dev("/__dev/fault", {{"mode", "off"}});
  for (std::int64_t id : {1018, 1019}) {
    paused[id] = *row(id);
    partial[id] = fs::file_size(paused[id].local_path);
    ASSERT_GT(partial[id], 0u);
    server.dev("/__dev/release", {{"app_id", id}});
  }
  for (std::int64_t id : {1018, 1019}) {
    SCOPED_TRACE(id);
    const std::size_t asked_before = server.requests("/download/" + std::to_string(id) + "/").size();
    ASSERT_TRUE(resume_download(server.base, shell, id));
    const DownloadRow done = wait_for_status(id, DownloadStatus::completed);
    const nlohmann::json now = server.record(id);
    EXPECT_EQ(done.version_name, now["version_name"].get<std::string>());
    EXPECT_EQ(done.app_url, now["app_url"].get<std::string>());
    EXPECT_EQ(md5_hex(read(done.local_path)), now["md5"].get<std::string>());
    EXPECT_EQ(done.error, "");
    const auto log = server.requests("/download/" + std::to_string(id) + "/");
    ASSERT_EQ(log.size(), asked_before + 2);
    const std::string old_path = paused[id].app_url.substr(server.base.size());
    EXPECT_EQ(log[asked_before]["path"], old_path);
    EXPECT_EQ(log[asked_before]["range"], "bytes=" + std::to_string(partial[id]) + "-");
    EXPECT_EQ(log[asked_before]["status"], 404);
    EXPECT_EQ(log[asked_before + 1]["path"], now["app_url"].get<std::string>().substr(server.base.size()));
    EXPECT_TRUE(log[asked_before + 1]["range"].is_null());  // the partial file of the old version went
  }
}

// A folder setting that holds a NUL byte names no folder that exists: the
// download fails at once as one whose folder is missing, and nothing is
// written to, or removed from, the path cut at the NUL.
TEST_F(DownloadCommands, AFolderSettingWithANulByteIsAMissingFolder) {
  cache(1020);
  std::ofstream(folder / "notes.txt") << "mine";
  const std::string with_nul = (folder / "notes.txt").string() + std::string(1, '\0') + "x";
  {
    db::Connection c = test::open_store();
    ASSERT_TRUE(db::upsert(c, SettingRow{1, with_nul, 0, 1024}));
  }
  for (int round = 0; round < 2; ++round) {  // the second start removes the row's old file
    ASSERT_TRUE(start_download_smart(offline, shell, 1020, false));
    const DownloadRow failed = wait_for_status(1020, DownloadStatus::failed);
    EXPECT_EQ(failed.error, "下载路径不存在");
    EXPECT_EQ(failed.local_path.find(" (1020"), std::string::npos) << failed.local_path;  // the first name
  }
  EXPECT_TRUE(read(folder / "notes.txt") == "mine");  // neither written to nor removed
  EXPECT_TRUE(server.requests("/download/").empty());
}

// The catalogue's size only shows in the list: a file its md5 accepts is
// held to the length it was downloaded with when its installer is to run.
TEST_F(DownloadCommands, TheInstallerCheckHoldsTheFileToTheLengthItWasDownloadedWith) {
  const std::int64_t real = server.record(1012)["size"].get<std::int64_t>();
  cache(1012, {{"size", real + 4096}});
  ASSERT_TRUE(start_download_smart(offline, shell, 1012, false));
  const DownloadRow done = wait_for_status(1012, DownloadStatus::completed);
  EXPECT_EQ(done.file_size, real);
  EXPECT_TRUE(installer_file_verified(InstallerFile{done.local_path, done.status, done.file_size, done.md5}));
}

// Without an answer from the catalogue only a cached record serves; a
// catalogue that answers with an error is not out of reach.
TEST_F(DownloadCommands, AStartThatHasNoRecordFailsAndWritesNothing) {
  const std::string unknown = "http://127.0.0.1:9/api/v1/apps/1016";
  EXPECT_EQ(start_download_smart(offline, shell, 1016, false).error(),
            "error sending request for url (" + unknown + ")");
  cache(99999);
  EXPECT_EQ(start_download_smart(server.base, shell, 99999, false).error(), "应用不存在");
  EXPECT_FALSE(row(1016));
  EXPECT_FALSE(row(99999));
}

TEST_F(DownloadCommands, DeletionRemovesOnlyRegularFilesAndAnnouncesTheIds) {
  cache(1008);
  ASSERT_TRUE(start_download_smart(offline, shell, 1008, false));
  const DownloadRow done = wait_for_status(1008, DownloadStatus::completed);
  ASSERT_TRUE(delete_download_and_file(shell, 1008));
  EXPECT_FALSE(fs::exists(done.local_path));
  EXPECT_FALSE(row(1008));
  ASSERT_TRUE(delete_download_and_file(shell, 4242));  // no row: still announced
  EXPECT_EQ(emits("download_delete"), (std::vector<std::string>{"[1008]", "[4242]"}));

  db::Connection c = test::open_store();
  const fs::path dir = folder / "a-folder.exe";
  fs::create_directories(dir);
  for (std::int64_t id : {7, 8}) {
    DownloadRow r;
    r.app_id = id;
    r.status = code(DownloadStatus::paused);
    r.local_path = id == 7 ? dir.string() : (folder / "x.exe.tmp").string();
    ASSERT_TRUE(insert_download(c, r));
  }
  std::ofstream(folder / "x.exe.tmp") << "partial";
  shell.clear_calls();
  ASSERT_TRUE(delete_all_downloads(shell));
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_FALSE(fs::exists(folder / "x.exe.tmp"));
  EXPECT_EQ(emits("download_delete"), std::vector<std::string>{"[7,8]"});
  shell.clear_calls();
  ASSERT_TRUE(delete_all_downloads(shell));
  EXPECT_TRUE(emits("download_delete").empty());
}

TEST_F(DownloadCommands, TheFolderOpensOnlyWhenItIsAnExistingFolder) {
  db::Connection c = test::open_store();
  const std::string file = (folder / "not-a-folder.txt").string();
  std::ofstream(file) << "x";
  const std::pair<std::string, bool> cases[] = {
      {folder.string(), true}, {file, false}, {(folder / "gone").string(), false}};
  for (const auto& [setting, opened] : cases) {
    ASSERT_TRUE(c.execute("UPDATE setting SET download_path = '" + setting + "'"));
    shell.clear_calls();
    ASSERT_TRUE(open_download_folder(shell));
    EXPECT_EQ(shell.calls(), opened ? std::vector<std::string>{"open " + setting} : std::vector<std::string>{})
        << setting;
  }
  ASSERT_TRUE(c.execute("DELETE FROM setting"));
  EXPECT_EQ(open_download_folder(shell).error(), "No data");
}

TEST_F(DownloadCommands, PushThreadsStartOnceAndAStopWaitsUntilTheyHaveGone) {
  cache(1009);
  ASSERT_TRUE(start_download_smart(offline, shell, 1009, false));
  wait_for_status(1009, DownloadStatus::completed);
  // The completion announces the row after writing it; that announcement
  // must not be taken for a push.
  ASSERT_TRUE(test::eventually([&] {
    for (const auto& list : emits("download_progress")) {
      if (list.find("\"status\":3,") != std::string::npos) return true;
    }
    return false;
  }));
  shell.clear_calls();
  ASSERT_TRUE(start_push_thread(shell, 1009));
  EXPECT_EQ(start_push_thread(shell, 1009).error(), "Push thread already exists: app_id=1009");
  EXPECT_EQ(active_push_threads(), std::vector<std::int64_t>{1009});
  std::this_thread::sleep_for(300ms);
  const auto began = std::chrono::steady_clock::now();
  ASSERT_TRUE(stop_push_thread(1009));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 2100ms);
  EXPECT_TRUE(active_push_threads().empty());
  const auto pushed = emits("download_progress");
  ASSERT_FALSE(pushed.empty());
  EXPECT_NE(pushed[0].find("\"status\":3,"), std::string::npos) << pushed[0];
  EXPECT_NE(pushed[0].find("\"downloaded\":0,"), std::string::npos) << pushed[0];
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(emits("download_progress").size(), pushed.size());  // nothing after the stop
  EXPECT_EQ(stop_push_thread(1009).error(), "Push thread not found: app_id=1009");

  // A stop that comes during a push waits for it: here the push is still
  // being delivered when the stop is sent, so the thread cannot have gone.
  SlowShell& slow = new_shell<SlowShell>();
  ASSERT_TRUE(start_push_thread(slow, 1009));
  ASSERT_TRUE(test::eventually([&] { return slow.delivering.load(); }));
  ASSERT_TRUE(stop_push_thread(1009));
  EXPECT_TRUE(active_push_threads().empty());
}

TEST_F(DownloadCommands, PushThreadsPastTheBoundAreRefused) {
  // Made-up ids: no row, so each thread only logs that none was found.
  std::vector<std::int64_t> started;
  for (std::int64_t id = 900000; started.size() < kMaxPushThreads; ++id) {
    ASSERT_TRUE(start_push_thread(shell, id)) << id;
    started.push_back(id);
  }
  EXPECT_EQ(start_push_thread(shell, 800000).error(), "Too many push threads: at most 128 run at once");
  EXPECT_EQ(active_push_threads().size(), kMaxPushThreads);
  ASSERT_TRUE(stop_push_thread(started.back()));
  ASSERT_TRUE(start_push_thread(shell, 800000));  // a freed place is taken again
  started.back() = 800000;
  for (std::int64_t id : started) ASSERT_TRUE(stop_push_thread(id));
  EXPECT_TRUE(active_push_threads().empty());
}

// Pages, the installer run and transfers meet here from many threads; the
// run under ThreadSanitizer checks that they meet without a data race, and
// this test that every download ends in a state the rules allow.
TEST_F(DownloadCommands, PauseResumeCancelAndDeleteRaceWithoutLosingTrack) {
  const std::int64_t ids[] = {1011, 1012};
  for (std::int64_t id : ids) cache(id);
  server.dev("/__dev/fault",
             {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 8192}, {"interval_ms", 20}});
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      unsigned step = static_cast<unsigned>(t) * 7;
      while (!stop.load()) {
        const std::int64_t id = ids[step % 2];
        switch (step++ % 6) {
          case 0: (void)start_download_smart(offline, shell, id, false); break;
          case 1: (void)pause_download(shell, id); break;
          case 2: (void)resume_download(offline, shell, id); break;
          case 3: (void)list_downloads(); break;
          case 4: (void)start_download(offline, shell, id, false); break;
          case 5:
            if (step % 5 == 0) (void)delete_download_and_file(shell, id);
            break;
        }
        std::this_thread::sleep_for(30ms);
      }
    });
  }
  std::thread pusher([&] {
    while (!stop.load()) {
      push_progress_once(shell);
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(3s);
  stop = true;
  for (auto& t : threads) t.join();
  pusher.join();
  server.dev("/__dev/fault", {{"mode", "off"}});
  for (std::int64_t id : ids) {
    if (row(id)) (void)start_download_smart(offline, shell, id, false);
  }
  for (std::int64_t id : ids) {
    if (!row(id)) continue;
    const DownloadRow done = wait_for_status(id, DownloadStatus::completed);
    EXPECT_EQ(md5_hex(read(done.local_path)), done.md5);
  }
  // No file of a deleted or restarted download is left behind.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
  std::size_t rows_left = 0;
  for (std::int64_t id : ids) rows_left += row(id).has_value();
  EXPECT_EQ(files, rows_left);
}

}  // namespace
}  // namespace vemora
