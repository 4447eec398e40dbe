// A download whose transfer completed is never fetched again and never
// leaves a second copy behind: the completion meets another process's lock
// or a full disk, or the process ended before the row said completed. A
// later try, the next command that would fetch the file, or the next start
// finishes it from the file instead, against the development catalogue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/fake_shell.h"
#include "fakes/fault_vfs.h"
#include "lib/startup_data.h"
#include "platform/md5.h"
#include "utils/database/schema.h"
#include "utils/database/temp_data_home.h"
#include "utils/download/dev_server.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_completion.h"
#include "utils/download/eventually.h"
#include "utils/download/interrupted_downloads.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kApp = 1001;

class FinishedDownloads : public testing::Test {
 protected:
  FinishedDownloads() {
    test::install_fault_vfs();
    db::Connection c = test::open_store();
    for (const db::TableModel* model : {&app_model(), &download_model(), &setting_model()}) {
      if (!db::create_table_for_entity(c, *model)) throw std::runtime_error("tables");
    }
    folder = home.root() / "Downloads";
    fs::create_directories(folder);
    if (!db::insert(c, SettingRow{1, folder.string(), 0, 1024})) throw std::runtime_error("setting");
    // 1 MiB, so a slowed answer keeps the transfer running for a moment.
    server.dev("/__dev/large_file", {{"app_id", kApp}, {"size", 1 << 20}});
    record = server.record(kApp);
    record["filename"] = "Tool";
    if (!db::upsert(c, AppRow{kApp, record.dump(), 4102444800000})) throw std::runtime_error("app row");
    bytes = server.bytes_of(record["app_url"].get<std::string>());
  }
  ~FinishedDownloads() override {
    std::vector<std::string> keys;
    for (const auto& item : download_manager().progress_snapshot()) keys.push_back(item.key);
    download_manager().cancel_all_and_wait(keys, 5000ms);
    EXPECT_TRUE(wait_for_recorded_ends(20s));
    std::this_thread::sleep_for(200ms);    // completions of the last outcomes
    EXPECT_TRUE(wait_for_refreshes(30s));  // a start's background refresh of the record
  }

  std::optional<DownloadRow> row(std::int64_t id = kApp) {
    db::Connection c = test::open_store();
    auto found = find_download(c, id);
    if (!found) throw std::runtime_error(found.error());
    return *found;
  }

  DownloadRow wait_for_completed() {
    const bool done = test::eventually(
        [&] {
          auto r = row();
          return r && r->status == code(DownloadStatus::completed) && download_manager().progress_snapshot().empty();
        },
        30s);
    if (!done) ADD_FAILURE() << "the download never completed; status " << (row() ? row()->status : -1);
    return row().value_or(DownloadRow{});
  }

  void slow_answers() {
    server.dev("/__dev/fault",
               {{"mode", "slow_body"}, {"path_prefix", "/download/"}, {"chunk", 65536}, {"interval_ms", 100}});
  }

  void wait_until_running() {
    const bool running = test::eventually([&] {
      for (const auto& item : download_manager().progress_snapshot()) {
        if (item.key == std::to_string(kApp) && item.state == TaskState::running && item.downloaded > 0) return true;
      }
      return false;
    });
    if (!running) ADD_FAILURE() << "the transfer never ran";
  }

  void wait_until_transfer_ended() {
    if (!test::eventually([] { return download_manager().progress_snapshot().empty(); }, 30s)) {
      ADD_FAILURE() << "the transfer never ended";
    }
  }

  std::size_t downloads_asked() { return server.requests("/download/").size(); }

  std::set<std::string> files() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static void write(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
  }

  // The row a transfer of the record leaves while it runs.
  DownloadRow unrecorded_row(std::int64_t status, bool md5_known) {
    DownloadRow r;
    r.app_id = kApp;
    r.app_name = record["app_name"];
    r.size = record["size"];
    r.version_name = record["version_name"];
    r.app_url = record["app_url"];
    r.status = status;
    r.local_path = (folder / "Tool.exe.tmp").string();
    r.created_at = 1;
    r.md5 = md5_known ? record["md5"].get<std::string>() : "";
    r.file_size = r.size;
    return r;
  }

  const std::string offline = "http://127.0.0.1:9";
  test::TempDataHome home;
  test::DevServer server;
  static test::FakeShell& new_shell() {
    static auto* kept = new std::vector<std::unique_ptr<test::FakeShell>>();
    return *kept->emplace_back(std::make_unique<test::FakeShell>());
  }
  test::FakeShell& shell = new_shell();
  fs::path folder;
  nlohmann::json record;
  std::string bytes;
};

// Another process holds the store's write lock from before the transfer
// ends until well past a connection's busy timeout.
TEST_F(FinishedDownloads, ACompletionThatMeetsALockIsRecordedOnceTheLockIsGone) {
  slow_answers();
  ASSERT_TRUE(start_download_smart(offline, shell, kApp, false));
  wait_until_running();
  auto holder = db::open_database(store_path());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->execute_script("BEGIN EXCLUSIVE"));
  wait_until_transfer_ended();
  std::this_thread::sleep_for(7s);  // the completion's first try has given up
  ASSERT_TRUE(holder->execute_script("COMMIT"));
  const std::size_t asked = downloads_asked();
  const DownloadRow done = wait_for_completed();
  EXPECT_EQ(done.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(md5_hex(read(done.local_path)), record["md5"].get<std::string>());
  EXPECT_EQ(files(), std::set<std::string>{"Tool.exe"});
  EXPECT_EQ(downloads_asked(), asked);
}

// The data folder is full when the transfer ends: the file has its final
// name, the row cannot say so. Once the store takes writes again, a resume
// finishes the download instead of fetching it again beside the first copy.
TEST_F(FinishedDownloads, ACompletionOnAFullDiskIsRecordedWhenTheStoreTakesWritesAgain) {
  slow_answers();
  ASSERT_TRUE(start_download_smart(offline, shell, kApp, false));
  wait_until_running();
  {
    test::ScopedStoreFault full(test::StoreFault::disk_full);
    wait_until_transfer_ended();
    ASSERT_TRUE(test::eventually([&] { return files() == std::set<std::string>{"Tool.exe"}; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(row()->local_path, (folder / "Tool.exe.tmp").string());
    EXPECT_EQ(row()->status, code(DownloadStatus::queued));
  }
  const std::size_t asked = downloads_asked();
  ASSERT_TRUE(resume_download(offline, shell, kApp));
  const DownloadRow done = wait_for_completed();
  EXPECT_EQ(done.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(md5_hex(read(done.local_path)), record["md5"].get<std::string>());
  EXPECT_EQ(files(), std::set<std::string>{"Tool.exe"});
  EXPECT_EQ(downloads_asked(), asked);
}

// What a process that ended between the transfer's end and the row's write
// leaves in the download folder, and what the next start, or a resume of
// the paused row, makes of it.
TEST_F(FinishedDownloads, ARowWhoseCompletionWasNeverRecordedIsFinishedNotFetchedAgain) {
  const std::string users_file = "the user's own file";
  struct Case {
    const char* name;
    std::function<void()> leave;
    bool md5_known;
    const char* final_name;  // where the download ends
    bool fetched;
    bool users_file_kept = false;  // "Tool.exe" is the user's and stays so
  } cases[] = {
      {"transfer over, nothing moved", [this] { write(folder / "Tool.exe.tmp", bytes); }, true, "Tool.exe", false},
      {"killed after the move's link",
       [this] {
         write(folder / "Tool.exe.tmp", bytes);
         fs::create_hard_link(folder / "Tool.exe.tmp", folder / "Tool.exe");
       },
       true, "Tool.exe", false},
      {"killed after the move", [this] { write(folder / "Tool.exe", bytes); }, true, "Tool.exe", false},
      {"moved beside the user's file",
       [&] {
         write(folder / "Tool.exe", users_file);
         write(folder / "Tool (2).exe", bytes);
       },
       true, "Tool (2).exe", false, true},
      {"moved, no md5 known: the length and the own name decide", [this] { write(folder / "Tool.exe", bytes); }, false,
       "Tool.exe", false},
      {"a final name of another length is not this download's", [&] { write(folder / "Tool.exe", users_file); }, true,
       "Tool (2).exe", true, true},
  };
  enum class Entry { start_up, resume };
  for (Entry entry : {Entry::start_up, Entry::resume}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (entry == Entry::start_up ? " (start-up)" : " (resume)");
      for (const auto& file : fs::directory_iterator(folder)) fs::remove(file.path());
      {
        db::Connection store = test::open_store();
        ASSERT_TRUE(delete_download(store, kApp));
        const auto status = entry == Entry::start_up ? DownloadStatus::queued : DownloadStatus::paused;
        ASSERT_TRUE(insert_download(store, unrecorded_row(code(status), c.md5_known)));
      }
      c.leave();
      const std::size_t asked = downloads_asked();
      if (entry == Entry::start_up) {
        db::Connection store = test::open_store();
        ASSERT_TRUE(settle_interrupted_downloads(store)) << name;
        const auto settled = c.fetched ? DownloadStatus::paused : DownloadStatus::completed;
        EXPECT_EQ(row()->status, code(settled)) << name;
      }
      ASSERT_TRUE(resume_download(offline, shell, kApp)) << name;
      const DownloadRow done = wait_for_completed();
      EXPECT_EQ(done.local_path, (folder / c.final_name).string()) << name;
      EXPECT_EQ(read(done.local_path), bytes) << name;
      EXPECT_EQ(downloads_asked() > asked, c.fetched) << name;
      std::set<std::string> expected{c.final_name};
      if (c.users_file_kept) {
        expected.insert("Tool.exe");
        EXPECT_EQ(read(folder / "Tool.exe"), users_file) << name;
      }
      EXPECT_EQ(files(), expected) << name;
    }
  }
}

// A smart start of a row whose completion was never recorded finishes it;
// a smart start of a row recorded as completed starts afresh.
TEST_F(FinishedDownloads, ASmartStartFinishesAnUnrecordedRowAndRestartsARecordedOne) {
  {
    db::Connection store = test::open_store();
    ASSERT_TRUE(insert_download(store, unrecorded_row(code(DownloadStatus::queued), true)));
  }
  write(folder / "Tool.exe", bytes);
  const std::size_t asked = downloads_asked();
  ASSERT_TRUE(start_download_smart(offline, shell, kApp, false));
  const DownloadRow done = wait_for_completed();
  EXPECT_EQ(done.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(downloads_asked(), asked);
  EXPECT_EQ(files(), std::set<std::string>{"Tool.exe"});
  ASSERT_TRUE(start_download_smart(offline, shell, kApp, false));
  EXPECT_TRUE(test::eventually([&] { return downloads_asked() > asked; }));
  const DownloadRow again = wait_for_completed();
  EXPECT_EQ(again.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(read(again.local_path), bytes);
  EXPECT_EQ(files(), std::set<std::string>{"Tool.exe"});
}

// Another process holds the store's write lock for longer than the setup
// hook waits for it: once the lock is gone, the download that the last run
// left queued is paused, so a resume continues it to a verified file.
TEST_F(FinishedDownloads, ALongLockAtStartUpStillPausesTheInterruptedDownload) {
  const std::string partial = bytes.substr(0, bytes.size() / 2);
  {
    db::Connection store = test::open_store();
    ASSERT_TRUE(insert_download(store, unrecorded_row(code(DownloadStatus::queued), true)));
  }
  write(folder / "Tool.exe.tmp", partial);
  auto holder = db::open_database(store_path());
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->execute_script("BEGIN IMMEDIATE; UPDATE setting SET id = id;"));
  auto release = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(22s);  // past the hook's four waits of a busy timeout each
    (void)holder->execute_script("COMMIT");
  });
  testing::internal::CaptureStdout();
  setup_settings_and_downloads(shell);
  release.get();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("下载初始化失败："), std::string::npos) << out;
  EXPECT_TRUE(test::eventually([&] { return row()->status == code(DownloadStatus::paused); }, 20s))
      << "status " << row()->status;
  ASSERT_TRUE(resume_download(offline, shell, kApp));
  const DownloadRow done = wait_for_completed();
  EXPECT_EQ(done.local_path, (folder / "Tool.exe").string());
  EXPECT_EQ(md5_hex(read(done.local_path)), record["md5"].get<std::string>());
  bool continued = false;
  for (const auto& entry : server.requests("/download/")) {
    if (entry["range"] == "bytes=" + std::to_string(partial.size()) + "-") continued = true;
  }
  EXPECT_TRUE(continued);
}

}  // namespace
}  // namespace vemora
