// A headless stand-in for the program's download path, for the kill test.
//
//   download_probe init BASE KIB_PER_SECOND APP_ID...  the store, the settings row
//                                                   (download folder $PROBE_DOWNLOADS,
//                                                   the limit) and the cached record
//   download_probe fresh BASE APP_ID...             smart starts, then waits
//   download_probe resume BASE APP_ID...            start-up's reset, resumes, then waits
//
// It waits until every row is completed (exit 0) or one has failed (exit 1,
// the error on standard error); with nothing running and a row missing it
// ends with exit 2. The download benchmark runs it too. XDG_DATA_HOME places "Store.dat", as for the program.
// Every start asks BASE, never the address the build was made for: another
// catalogue may answer there with other files.
//
// Kill points (kill_completion.py): with PROBE_KILL_AT set to before_link,
// after_link or after_unlink, the probe ends itself by SIGKILL where the
// completion moves a finished ".tmp" to its final name: before the link to
// the final name, between the link and the unlink of the ".tmp" (both names
// exist), or after the unlink, before the row is written.
#include <dlfcn.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/app_cache.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "fakes/fake_shell.h"
#include "utils/database/get_db.h"
#include "utils/database/init_database.h"
#include "utils/database/table_ops.h"
#include "utils/download/download_commands.h"
#include "utils/download/interrupted_downloads.h"
#include "utils/download/download_manager.h"

namespace {

using namespace vemora;

bool kill_point_is(const char* point, const char* path) {
  const char* wanted = std::getenv("PROBE_KILL_AT");
  const std::string_view name(path);
  return wanted != nullptr && std::string_view(wanted) == point && name.ends_with(".tmp");
}

template <typename Fn>
Fn* next_definition(const char* name) {
  return reinterpret_cast<Fn*>(dlsym(RTLD_NEXT, name));
}

int fail(const std::string& text) {
  std::fprintf(stderr, "download_probe: %s\n", text.c_str());
  return 2;
}

int init(const std::string& base, const std::vector<std::int64_t>& app_ids, std::int64_t kib) {
  if (auto done = db::init_database(); !done) return fail(done.error());
  auto c = get_db();
  if (!c) return fail(c.error());
  const char* folder = std::getenv("PROBE_DOWNLOADS");
  if (folder == nullptr) return fail("PROBE_DOWNLOADS is not set");
  if (!c->execute("DELETE FROM setting")) return fail("setting");
  if (!db::insert(*c, SettingRow{1, folder, kib > 0 ? 1 : 0, kib})) return fail("setting row");
  for (std::int64_t id : app_ids) {
    auto record = catalogue::fetch_and_store_app_data(base, id);
    if (!record) return fail(record.error());
  }
  return 0;
}

// 0 completed, 1 failed, 2 never recorded, -1 not yet.
int end_of(std::int64_t app_id) {
  auto c = get_db();
  if (!c) return -1;
  auto row = find_download(*c, app_id);
  if (!row) return -1;
  if (!row->has_value()) {
    std::fprintf(stderr, "download_probe: no download of %lld is recorded\n", static_cast<long long>(app_id));
    return 2;
  }
  if ((*row)->status == code(DownloadStatus::completed)) return 0;
  if ((*row)->status == code(DownloadStatus::failed)) {
    std::fprintf(stderr, "download_probe: %lld failed: %s\n", static_cast<long long>(app_id), (*row)->error.c_str());
    return 1;
  }
  return -1;
}

int wait_for_end(const std::vector<std::int64_t>& app_ids) {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!download_manager().progress_snapshot().empty()) continue;
    // Nothing runs any more: a row that is not recorded never will be.
    bool waiting = false;
    bool failed = false;
    for (std::int64_t id : app_ids) {
      const int end = end_of(id);
      if (end == 2) return 2;
      waiting = waiting || end < 0;
      failed = failed || end == 1;
    }
    if (!waiting) return failed ? 1 : 0;
  }
}

void apply_stored_limit() {
  auto c = get_db();
  if (!c) return;
  auto row = db::select_first<SettingRow>(*c);
  if (!row || !row->has_value()) return;
  download_manager().set_speed_limit(speed_limit_bytes((**row).speed_limit, (**row).speed_limit_value));
}

}  // namespace

// The C library's link and unlink, with the kill points around them.
extern "C" int link(const char* from, const char* to) {
  static auto* real = next_definition<int(const char*, const char*)>("link");
  if (kill_point_is("before_link", from)) raise(SIGKILL);
  const int done = real(from, to);
  if (done == 0 && kill_point_is("after_link", from)) raise(SIGKILL);
  return done;
}

extern "C" int unlink(const char* path) {
  static auto* real = next_definition<int(const char*)>("unlink");
  const int done = real(path);
  if (done == 0 && kill_point_is("after_unlink", path)) raise(SIGKILL);
  return done;
}

int main(int argc, char** argv) {
  if (argc < 4) return fail("usage: init BASE KIB APP_ID... | fresh BASE APP_ID... | resume BASE APP_ID...");
  const std::string verb = argv[1];
  if (verb == "init" && argc >= 5) {
    std::vector<std::int64_t> ids;
    for (int i = 4; i < argc; ++i) ids.push_back(std::atoll(argv[i]));
    return init(argv[2], ids, std::atoll(argv[3]));
  }
  const std::string base = argv[2];
  std::vector<std::int64_t> app_ids;
  for (int i = 3; i < argc; ++i) app_ids.push_back(std::atoll(argv[i]));
  static auto* shell = new test::FakeShell();  // lives as long as the process, like the program's
  apply_stored_limit();
  if (verb == "fresh") {
    for (std::int64_t id : app_ids) {
      if (auto started = start_download_smart(base, *shell, id, false); !started) return fail(started.error());
    }
    return wait_for_end(app_ids);
  }
  if (verb == "resume") {
    auto c = get_db();
    if (!c) return fail(c.error());
    if (auto settled = settle_interrupted_downloads(*c); !settled) return fail(settled.error());
    for (std::int64_t id : app_ids) {
      if (auto resumed = resume_download(base, *shell, id); !resumed) return fail(resumed.error());
    }
    return wait_for_end(app_ids);
  }
  return fail("unknown verb " + verb);
}
