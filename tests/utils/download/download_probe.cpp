// A headless stand-in for the program's download path, for the kill test.
//
//   download_probe init BASE APP_ID KIB_PER_SECOND   the store, the settings row
//                                                   (download folder $PROBE_DOWNLOADS,
//                                                   the limit) and the cached record
//   download_probe fresh APP_ID                     a smart start, then waits
//   download_probe resume APP_ID                    start-up's reset, a resume, then waits
//
// It waits until the row holds status 3 (exit 0) or 5 (exit 1, the error
// on standard error). XDG_DATA_HOME places "Store.dat", as for the program.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "api/app_cache.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/fake_shell.h"
#include "utils/database/get_db.h"
#include "utils/database/init_database.h"
#include "utils/database/table_ops.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_manager.h"

namespace {

using namespace vemora;

int fail(const std::string& text) {
  std::fprintf(stderr, "download_probe: %s\n", text.c_str());
  return 2;
}

int init(const std::string& base, std::int64_t app_id, std::int64_t kib) {
  if (auto done = db::init_database(); !done) return fail(done.error());
  auto c = get_db();
  if (!c) return fail(c.error());
  const char* folder = std::getenv("PROBE_DOWNLOADS");
  if (folder == nullptr) return fail("PROBE_DOWNLOADS is not set");
  if (!c->execute("DELETE FROM setting")) return fail("setting");
  if (!db::insert(*c, SettingRow{1, folder, kib > 0 ? 1 : 0, kib})) return fail("setting row");
  auto record = catalogue::fetch_and_store_app_data(base, app_id);
  return record ? 0 : fail(record.error());
}

int wait_for_end(std::int64_t app_id) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto c = get_db();
    if (!c) continue;
    auto row = find_download(*c, app_id);
    if (!row || !row->has_value() || !download_progress_snapshot(download_manager()).empty()) continue;
    if ((*row)->status == 3) return 0;
    if ((*row)->status == 5) {
      std::fprintf(stderr, "download_probe: failed: %s\n", (*row)->error.c_str());
      return 1;
    }
  }
}

void apply_stored_limit() {
  auto c = get_db();
  if (!c) return;
  auto row = db::select_first<SettingRow>(*c);
  if (!row || !row->has_value()) return;
  download_manager().speed_limit.store(speed_limit_bytes((**row).speed_limit, (**row).speed_limit_value));
  apply_speed_limit(download_manager());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return fail("usage: init BASE APP_ID KIB | fresh APP_ID | resume APP_ID");
  const std::string verb = argv[1];
  if (verb == "init" && argc == 5) return init(argv[2], std::atoll(argv[3]), std::atoll(argv[4]));
  const std::int64_t app_id = std::atoll(argv[2]);
  auto* shell = new testing::FakeShell();  // lives as long as the process, like the program's
  apply_stored_limit();
  if (verb == "fresh") {
    if (auto started = start_download_smart(*shell, app_id, false); !started) return fail(started.error());
    return wait_for_end(app_id);
  }
  if (verb == "resume") {
    auto c = get_db();
    if (!c) return fail(c.error());
    if (auto paused = pause_interrupted_downloads(*c); !paused) return fail(paused.error());
    if (auto resumed = resume_download(*shell, app_id); !resumed) return fail(resumed.error());
    return wait_for_end(app_id);
  }
  return fail("unknown verb " + verb);
}
