/*
 * Runs detached threads that each emit one application's download record about once a second until
 * told to stop. Starting registers an entry and launches the thread; stopping flags the entry and
 * waits for the thread to erase it. Both sides share one mutex and one condition variable, which
 * carries the stop signal one way and the news of the exit the other. The commands at the end
 * expose this to pages.
 */
#include "utils/download/push_threads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "entities/download_store.h"
#include "bridge/records.h"
#include "support/barrier.h"
#include "support/log.h"
#include "utils/database/get_db.h"
#include "utils/download/download_list.h"
#include "utils/download/download_manager.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// Shared by the registry, its thread and a waiting stopper. Its address also identifies the run,
// telling it from a later thread for the same app.
struct PushThread {
  bool stop = false;  // under the registry's mutex
};

struct Registry {
  std::mutex mutex;
  // Threads waiting for a stop and stoppers waiting for an exit both sleep here, so wake-ups use
  // notify_all.
  std::condition_variable changed;
  std::map<std::int64_t, std::shared_ptr<PushThread>> threads;
};

Registry& registry() {
  static auto* r = new Registry();  // never destroyed: push threads may run at exit
  return *r;
}

void push_thread_main(platform::Shell& shell, std::shared_ptr<PushThread> self, std::int64_t app_id) {
  Registry& r = registry();
  for (;;) {
    {
      std::lock_guard guard(r.mutex);
      if (self->stop) break;
    }
    // Runs without the mutex, so a slow database read holds up no start, stop or listing.
    push_app_progress_once(shell, app_id);
    std::unique_lock guard(r.mutex);
    // True means stop was set; false means the second ran out and another push is due. The period
    // is therefore one second plus the time a push takes.
    if (r.changed.wait_for(guard, 1s, [&] { return self->stop; })) break;
  }
  print_line("Push thread stopped: app_id=" + std::to_string(app_id));
  {
    std::lock_guard guard(r.mutex);
    auto it = r.threads.find(app_id);
    // Erases only its own entry, never one that a newer thread has registered under the same id.
    if (it != r.threads.end() && it->second == self) r.threads.erase(it);
  }
  r.changed.notify_all();
}

}  // namespace

// Combines the stored row with the manager's live figures. A failed query or a missing row is
// logged and ends this push only; the thread tries again on its next pass.
void push_app_progress_once(platform::Shell& shell, std::int64_t app_id) {
  std::map<std::int64_t, TaskProgress> live;
  for (TaskProgress& item : download_manager().progress_snapshot()) live[app_id_of_key(item.key)] = item;
  const std::string id = std::to_string(app_id);
  auto connection = get_db();
  if (!connection) {
    print_line("Failed to query download data: app_id=" + id + ", error=" + connection.error());
    return;
  }
  auto row = find_download(*connection, app_id);
  if (!row) {
    print_line("Failed to query download data: app_id=" + id + ", error=" + row.error());
    return;
  }
  if (!row->has_value()) {
    print_line("No download record found: app_id=" + id);
    return;
  }
  const DownloadRow& stored = **row;
  DownloadRecord record = download_record(stored, std::nullopt);
  // The byte count comes from a live transfer alone; without one the record reports 0.
  record.downloaded = 0;
  if (auto it = live.find(app_id); it != live.end()) {
    record.status = code(shown_status(it->second.state));
    record.downloaded = it->second.downloaded;
    record.speed = it->second.speed;
    record.remaining_time = it->second.remaining_time;
  }
  (void)shell.emit("download_progress", to_json(std::vector<DownloadRecord>{record}));
  print_line("Pushed data: app_id=" + id);
}

Status start_push_thread(platform::Shell& shell, std::int64_t app_id) {
  Registry& r = registry();
  auto self = std::make_shared<PushThread>();
  {
    // The check and the insertion share one lock, so two simultaneous starts for an id cannot both
    // pass.
    std::lock_guard guard(r.mutex);
    if (r.threads.count(app_id)) return make_error("Push thread already exists: app_id=" + std::to_string(app_id));
    if (r.threads.size() >= kMaxPushThreads) {
      return make_error("Too many push threads: at most " + std::to_string(kMaxPushThreads) + " run at once");
    }
    r.threads[app_id] = self;
  }
  try {
    // The detached thread holds `shell` by reference, so the shell must outlive it; `self` is
    // copied and keeps the flag alive.
    std::thread([&shell, self, app_id] { guarded("push", [&] { push_thread_main(shell, self, app_id); }); }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard guard(r.mutex);
    // Without this, an id whose thread never ran would stay registered and refuse later starts.
    r.threads.erase(app_id);
    return make_error(std::string("cannot start the push thread: ") + e.what());
  }
  print_line("Started push thread: app_id=" + std::to_string(app_id));
  return {};
}

Status stop_push_thread(std::int64_t app_id) {
  Registry& r = registry();
  std::unique_lock guard(r.mutex);
  auto it = r.threads.find(app_id);
  if (it == r.threads.end()) return make_error("Push thread not found: app_id=" + std::to_string(app_id));
  // This copy keeps the entry alive after the thread erases it, so its address cannot be reused
  // and the comparison below stays valid.
  std::shared_ptr<PushThread> thread = it->second;
  thread->stop = true;
  print_line("Sent stop signal: app_id=" + std::to_string(app_id));
  r.changed.notify_all();
  // Waiting releases the mutex, which the thread needs to remove itself. Success is returned
  // whether it has gone or the 2 s ran out.
  r.changed.wait_for(guard, 2s, [&] {
    auto now = r.threads.find(app_id);
    return now == r.threads.end() || now->second != thread;
  });
  return {};
}

std::vector<std::int64_t> active_push_threads() {
  Registry& r = registry();
  std::lock_guard guard(r.mutex);
  std::vector<std::int64_t> ids;
  // The map is ordered, so ids come out ascending.
  for (const auto& [id, thread] : r.threads) ids.push_back(id);
  return ids;
}

}  // namespace vemora

namespace vemora::commands {

CommandOutcome start_force_push_thread(CommandContext& context, const Args& args) {
  return reply_status(start_push_thread(context.shell, args.integer("appId")));
}

CommandOutcome stop_force_push_thread(CommandContext&, const Args& args) {
  return reply_status(stop_push_thread(args.integer("appId")));
}

// Writes a JSON array by hand: ids 3 and 7 give "[3,7]", none gives "[]".
CommandOutcome get_active_push_threads(CommandContext&, const Args&) {
  std::string out = "[";
  const auto ids = active_push_threads();
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

}  // namespace vemora::commands
