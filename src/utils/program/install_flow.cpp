/*
 * Takes one download row through an installer run: read the row, claim the app, store the
 * installing state, start pushing, run the installer, store the outcome. From the claim on, every
 * way out gives it up, by release() or by its destructor. The two endings differ in what the pages
 * are told, and a failed store skips both.
 */
#include "utils/program/install_flow.h"

#include <optional>

#include "entities/download_store.h"
#include "support/log.h"
#include "utils/program/install_guard.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

// A push thread of an earlier run may still be ending; give it a moment,
// then go on without one (the list sent at the end shows the outcome).
bool start_pushing(const ProgramNeighbours& around, std::int64_t app_id) {
  // Fifteen tries with a 100 ms pause after each refusal, so about 1.5 seconds at most before the
  // run goes on without pushing.
  for (int attempt = 0; attempt < 15; ++attempt) {
    if (around.start_push_thread(app_id)) return true;
    around.pause(100ms);
  }
  return false;
}

void failure_ending(const ProgramNeighbours& around, const InstallErrorPayload& payload) {
  (void)around.stop_push_thread(payload.app_id);
  around.emit_download_progress();
  around.emit("install_error", to_json(payload));
}

void success_ending(const ProgramNeighbours& around, std::int64_t app_id) {
  // A failed refresh is only logged, so the push thread is still stopped and the list still sent.
  if (auto refreshed = around.refresh_programs(); !refreshed) print_line(program_list_init_failed + refreshed.error());
  around.pause(100ms);
  (void)around.stop_push_thread(app_id);
  around.emit_download_progress();
}

}  // namespace

Status install_app(const ProgramNeighbours& around, std::int64_t app_id) {
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto found = find_download(*db, app_id);
  if (!found) return make_error(found.error());
  // A missing row is no error: nothing is claimed or written, but the pages still get the
  // refreshed lists.
  if (!found->has_value()) {
    success_ending(around, app_id);
    return {};
  }
  const DownloadRow row = **found;

  // Claimed before anything is written: a refused run leaves the row alone.
  auto claim = claim_install(app_id);
  if (!claim) return make_error("Push thread already exists: app_id=" + std::to_string(app_id));
  auto write = [&](db::ChangeSet changes) -> Status {
    auto written = update_download(*db, changes);
    if (!written) return make_error(written.error());
    return {};
  };
  auto installing = copy_download_row(row).set("install_status", code(InstallStatus::installing));
  if (auto marked = write(installing); !marked) return marked;
  const bool pushing = start_pushing(around, app_id);
  // Stops the push thread only if this run started it; otherwise it may belong to another.
  auto store_failure = [&](const Status& failed) -> Status {
    claim->release();
    if (pushing) (void)around.stop_push_thread(app_id);
    return failed;
  };
  InstallerFile file{row.local_path, row.status, row.file_size, row.md5};
  const InstallerOutcome outcome = run_installer(around, {app_id, file, row.install_param, row.version_name});
  auto written = copy_download_row(row);
  written.set("install_status", code(outcome.status));
  // A not_installed outcome sets neither install_program nor error, just the status.
  if (outcome.status == InstallStatus::installed) written.set("install_program", outcome.program);
  if (outcome.status == InstallStatus::failed) written.set("error", outcome.error);
  if (auto stored = write(written); !stored) return store_failure(stored);
  // Released before the endings, whose refresh and pause would otherwise hold off a new run
  // although the outcome is already stored.
  claim->release();
  if (outcome.payload) {
    failure_ending(around, *outcome.payload);
  } else {
    success_ending(around, app_id);
  }
  return {};
}

}  // namespace vemora
