// The download list against the rows: a task that a pause or a delete has
// just cancelled, or that the pusher read a moment before, never leaves the
// pages showing a state the rows no longer hold. Tasks are placed in the
// program's manager without threads, so each case runs the same way every
// time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "entities/download_store.h"
#include "fakes/fake_shell.h"
#include "utils/database/schema.h"
#include "utils/database/temp_data_home.h"
#include "utils/download/download_list.h"
#include "utils/download/download_manager_access.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;

class DownloadList : public testing::Test {
 protected:
  DownloadList() {
    db::Connection c = test::open_store();
    if (!db::create_table_for_entity(c, download_model())) throw std::runtime_error("table");
  }
  ~DownloadList() override {
    for (const auto& item : download_manager().progress_snapshot()) download_manager().cancel(item.key);
  }

  // A row whose partial file holds `on_disk` bytes.
  DownloadRow store_row(std::int64_t id, DownloadStatus status, std::size_t on_disk) {
    DownloadRow row;
    row.app_id = id;
    row.app_name = "app" + std::to_string(id);
    row.size = 10000;
    row.status = code(status);
    row.local_path = (home.root() / (row.app_name + ".exe.tmp")).string();
    std::ofstream(row.local_path, std::ios::binary) << std::string(on_disk, 'x');
    db::Connection c = test::open_store();
    if (!insert_download(c, row)) throw std::runtime_error("row");
    return row;
  }

  void set_status(std::int64_t id, DownloadStatus status) {
    db::Connection c = test::open_store();
    auto row = find_download(c, id);
    if (!row || !row->has_value()) throw std::runtime_error("no row");
    db::ChangeSet changes = copy_download_row(**row);
    changes.set("status", code(status));
    if (!update_download(c, changes)) throw std::runtime_error("update");
  }

  // A transfer the manager lists as running, with these figures.
  static void run_task(std::int64_t id, std::uint64_t downloaded, std::uint64_t speed) {
    auto active = std::make_shared<ActiveDownload>();
    active->state->total = 10000;
    active->state->downloaded = downloaded;
    active->state->speed = speed;
    DownloadManagerTestAccess::run(download_manager(), std::to_string(id), active);
  }

  static void queue_task(std::int64_t id) {
    DownloadTask task;
    task.key = std::to_string(id);
    DownloadManagerTestAccess::queue(download_manager(), std::move(task));
  }

  static DownloadRecord listed(std::int64_t id) {
    auto records = list_downloads();
    if (!records) throw std::runtime_error(records.error());
    for (const DownloadRecord& r : *records) {
      if (r.app_id == id) return r;
    }
    throw std::runtime_error("not listed");
  }

  // The record of `id` in the last "download_progress" that named it.
  nlohmann::json last_sent(std::int64_t id) {
    nlohmann::json found;
    for (const std::string& call : shell.calls()) {
      const std::string prefix = "emit download_progress ";
      if (call.rfind(prefix, 0) != 0) continue;
      for (const auto& record : nlohmann::json::parse(call.substr(prefix.size()))) {
        if (record["app_id"] == id) found = record;
      }
    }
    return found;
  }

  test::TempDataHome home;
  test::FakeShell shell;
};

TEST_F(DownloadList, TheRowsStatusWinsOverATaskThatIsNoLongerItsOwn) {
  struct Case {
    const char* what;
    DownloadStatus stored;
    bool running;  // else queued
    std::int64_t listed_status;
  };
  const Case cases[] = {
      {"running, row queued", DownloadStatus::queued, true, 1},
      {"queued, row queued", DownloadStatus::queued, false, 0},
      {"running, row paused", DownloadStatus::paused, true, code(DownloadStatus::paused)},
      {"queued, row paused", DownloadStatus::paused, false, code(DownloadStatus::paused)},
      {"running, row failed", DownloadStatus::failed, true, code(DownloadStatus::failed)},
  };
  std::int64_t id = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store_row(++id, c.stored, 4096);
    if (c.running) {
      run_task(id, 5000, 2048);
    } else {
      queue_task(id);
    }
    const DownloadRecord record = listed(id);
    EXPECT_EQ(record.status, c.listed_status);
    if (c.listed_status == 1) {
      EXPECT_EQ((std::pair{record.downloaded, record.speed}), (std::pair<std::uint64_t, std::uint64_t>{5000, 2048}));
      EXPECT_TRUE(record.remaining_time.has_value());
    } else {
      // A stopped download moves nowhere: its bytes are the file's.
      EXPECT_EQ((std::pair{record.downloaded, record.speed}), (std::pair<std::uint64_t, std::uint64_t>{4096, 0}));
      EXPECT_FALSE(record.remaining_time.has_value());
    }
  }
}

// The pusher read the list while the transfer still ran, and the pause came
// after; the task is gone by the next pass. That pass sends the whole list,
// so the last record the pages hold is the row's.
TEST_F(DownloadList, TheLastListAfterTheTasksEndAgreesWithTheRows) {
  ProgressPusher pusher;
  store_row(3101, DownloadStatus::queued, 4096);
  store_row(3102, DownloadStatus::completed, 7000);
  run_task(3101, 3000, 1024);
  pusher.pass(shell);
  ASSERT_EQ(last_sent(3101)["status"], 1);

  set_status(3101, DownloadStatus::paused);
  download_manager().cancel("3101");
  // The worker flushes its last bytes as it ends.
  std::ofstream(home.root() / "app3101.exe.tmp", std::ios::binary | std::ios::app) << std::string(1000, 'x');
  pusher.pass(shell);
  const nlohmann::json paused = last_sent(3101);
  EXPECT_EQ(paused["status"], code(DownloadStatus::paused));
  EXPECT_EQ(paused["downloaded"], 5096);
  EXPECT_EQ(paused["speed"], 0);
  // The whole list: the finished row too, which the pusher never sends while tasks run.
  EXPECT_EQ(last_sent(3102)["status"], code(DownloadStatus::completed));

  // Once sent, an idle manager costs no list.
  const std::size_t sent = shell.calls().size();
  pusher.pass(shell);
  EXPECT_EQ(shell.calls().size(), sent);
}

}  // namespace
}  // namespace vemora
