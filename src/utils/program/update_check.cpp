/*
 * Fills the update table from one version request plus one record request for each verdict with an
 * application id above zero, and starts downloads from that table. A check gathers all its rows
 * before it touches the table, swaps them in within one transaction and refreshes the program list
 * last. CheckQueue numbers the runs, keeps them from overlapping and hands a run's outcome to the
 * callers waiting for it. Updating everything reads the stored rows and starts no check of its
 * own.
 */
#include "utils/program/update_check.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "entities/download_store.h"
#include "entities/update_store.h"
#include "support/log.h"
#include "utils/program/install_guard.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

// The rows of one check, or the first failure (the table is then kept).
Result<std::vector<UpdateRow>> fetch_update_rows(const ProgramNeighbours& around) {
  std::map<std::string, std::string> names;  // key -> display name; later programs win
  std::map<std::string, VersionCheckItem> items;
  for (const auto& program : around.list_programs()) {
    std::string key = program_key_md5(program);
    // Programs with equal keys collapse into one item. Both maps take the later program, so the
    // name filed under a key matches the item sent for it.
    names[key] = program.display_name;
    items[key] = VersionCheckItem{key, program.display_name, program.display_version, program.publisher};
  }
  std::vector<VersionCheckItem> sent;
  for (auto& [key, item] : items) sent.push_back(item);
  auto answer = around.check_versions(sent);
  if (!answer) return make_error(answer.error());
  if (answer->code != 0) return make_error(answer->message);

  std::vector<UpdateRow> rows;
  std::map<std::string, std::size_t> by_name;
  for (const auto& [key, verdict] : answer->data) {
    auto sent_name = names.find(key);
    // A key that was not sent has no display name to file a row under.
    if (sent_name == names.end()) continue;
    UpdateRow row;
    row.name = sent_name->second;
    row.current_version = verdict.current_version.value_or("");
    row.latest_version = verdict.latest_version.value_or("");
    row.app_id = verdict.app_id.value_or(0);
    row.update_key = key;
    row.has_update = verdict.has_update ? 1 : 0;
    // An absent id became 0 above, so such a row keeps its default details and costs no request.
    if (row.app_id > 0) {
      auto app = around.fetch_app(row.app_id);
      if (!app) return make_error(app.error());
      row.desc = app->description;
      row.star = app->average_rating;
      row.size = app->size;
      row.updated_at = app->app_update_time;
    }
    // The name is the table's key: one row per name, an offer first.
    auto same = by_name.find(row.name);
    // Positions are stored rather than pointers because push_back may move the rows. With
    // has_update 0, 1, 1 under one name, the second row replaces the first and the third is
    // dropped.
    if (same == by_name.end()) {
      by_name[row.name] = rows.size();
      rows.push_back(std::move(row));
    } else if (rows[same->second].has_update == 0 && row.has_update == 1) {
      rows[same->second] = std::move(row);
    }
  }
  return rows;
}

Status replace_updates(db::Connection& connection, const std::vector<UpdateRow>& rows) {
  auto transaction = db::Transaction::begin(connection);
  if (!transaction) return make_error(transaction.error());
  if (auto cleared = delete_all_updates(connection); !cleared) return cleared;
  if (auto inserted = insert_updates(connection, rows); !inserted) return inserted;
  return transaction->commit();
}

Status run_check(const ProgramNeighbours& around) {
  // Opened first, so a store that cannot be opened ends the check before any request is sent.
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto rows = fetch_update_rows(around);
  if (!rows) return make_error(rows.error());
  if (auto replaced = replace_updates(*db, *rows); !replaced) print_line("更新信息保存失败：" + replaced.error());
  if (auto refreshed = around.refresh_programs(); !refreshed) {
    print_line(program_initialization_failed + refreshed.error());
  }
  return {};
}

// One check at a time; callers that arrive while one runs share the next.
class CheckQueue {
 public:
  Status run(const ProgramNeighbours& around) {
    std::unique_lock hold(lock_);
    if (!running_) return execute(hold, around, ++started_);
    // The current run may have listed the programs before this caller asked, so the caller needs
    // the one after it: during run 3, mine is 4.
    const std::uint64_t mine = started_ + 1;
    // The first waiter claims the next run and will execute it; those after it only wait for its
    // number.
    if (!next_claimed_) {
      next_claimed_ = true;
      changed_.wait(hold, [&] { return !running_; });
      next_claimed_ = false;
      return execute(hold, around, ++started_);
    }
    // Compared with >= because a later run may finish before this waiter gets the lock back.
    changed_.wait(hold, [&] { return finished_ >= mine; });
    auto result = results_.find(mine);
    return result == results_.end() ? Status{} : result->second;
  }

 private:
  // Entered and left with the lock held. It is released during the check itself so that new
  // callers can line up meanwhile.
  Status execute(std::unique_lock<std::mutex>& hold, const ProgramNeighbours& around, std::uint64_t run) {
    running_ = true;
    hold.unlock();
    Status outcome = run_check(around);
    hold.lock();
    running_ = false;
    finished_ = run;
    // Recent outcomes stay for waiters that are slow to wake: run 7 erases those below 3, leaving
    // at most runs 3 to 7.
    results_.erase(results_.begin(), results_.lower_bound(run > 4 ? run - 4 : 0));
    results_.insert_or_assign(run, outcome);
    changed_.notify_all();
    return outcome;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool running_ = false;
  bool next_claimed_ = false;
  std::uint64_t started_ = 0;
  std::uint64_t finished_ = 0;
  std::map<std::uint64_t, Status> results_;
};

CheckQueue& check_queue() {
  // Created once, even when threads race here, and never deleted, so it remains usable during
  // static destruction at exit.
  static auto* queue = new CheckQueue();
  return *queue;
}

bool busy(db::Connection& connection, std::int64_t app_id) {
  if (install_claimed(app_id)) return true;
  auto row = find_download(connection, app_id);
  if (!row || !row->has_value()) return false;
  return queued_or_downloading((*row)->status) || (*row)->install_status == code(InstallStatus::installing);
}

}  // namespace

Status check_for_updates(const ProgramNeighbours& around) { return check_queue().run(around); }

Status update_all_programs(const ProgramNeighbours& around) {
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto rows = updates_available(*db);
  if (!rows) return make_error(rows.error());
  std::string failures;
  for (const auto& row : *rows) {
    if (busy(*db, row.app_id)) continue;
    if (auto started = around.start_update_download(row.app_id); !started) {
      failures += (failures.empty() ? "" : "; ") + started.error();
    }
  }
  if (!failures.empty()) return make_error(failures);
  return {};
}

}  // namespace vemora
