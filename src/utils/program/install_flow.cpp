#include "utils/program/install_flow.h"

#include <cstdio>
#include <optional>

#include "entities/download_store.h"
#include "support/json_writer.h"
#include "utils/program/install_guard.h"
#include "utils/program/installer_file.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;

struct Failure {
  std::string error;  // stored in the row
  InstallErrorPayload payload;
};

Failure file_missing(std::int64_t app_id) {
  return {"安装文件不存在", {"delete_record", app_id, "file_not_found", "安装文件不存在，请重新下载"}};
}

Failure start_failed(std::int64_t app_id, const std::string& reason) {
  return {"启动安装程序失败: " + reason, {"retry", app_id, "start_failed", "无法启动安装程序"}};
}

Failure interrupted(std::int64_t app_id, std::uint32_t code) {
  return {"安装进程异常退出（退出码: " + std::to_string(code) + "）",
          {"retry", app_id, "interrupted", "安装被中断，请检查杀毒软件或其他拦截后重试"}};
}

void print_line(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

// A push thread of an earlier run may still be ending; give it a moment,
// then go on without one (the list sent at the end shows the outcome).
bool start_pushing(const ProgramNeighbours& around, std::int64_t app_id) {
  for (int attempt = 0; attempt < 15; ++attempt) {
    if (around.start_push_thread(app_id)) return true;
    around.pause(100ms);
  }
  return false;
}

// The first program registered while the installer ran, of the catalogue's
// version and with an executable.
std::optional<std::string> installed_program(const std::vector<ProgramInfo>& programs, std::int64_t start,
                                             std::int64_t end, const std::string& version) {
  for (const auto& program : programs) {
    auto modified = static_cast<std::int64_t>(program.modified);
    if (modified < start || modified > end) continue;
    if (program.display_version != version || program.exe_path.empty()) continue;
    if (program.display_name.empty()) return std::nullopt;
    return program.display_name;
  }
  return std::nullopt;
}

void failure_ending(const ProgramNeighbours& around, const InstallErrorPayload& payload) {
  (void)around.stop_push_thread(payload.app_id);
  around.emit_download_progress();
  around.emit("install_error", to_json(payload));
}

void success_ending(const ProgramNeighbours& around, std::int64_t app_id) {
  if (auto refreshed = around.refresh_programs(); !refreshed) print_line(program_list_init_failed + refreshed.error());
  around.pause(100ms);
  (void)around.stop_push_thread(app_id);
  around.emit_download_progress();
}

}  // namespace

std::string to_json(const InstallErrorPayload& payload) {
  JsonWriter out;
  out.begin_object();
  out.key("action").string(payload.action);
  out.key("app_id").integer(payload.app_id);
  out.key("error_type").string(payload.error_type);
  out.key("message").string(payload.message);
  out.end_object();
  return out.take();
}

Status install_app(const ProgramNeighbours& around, std::int64_t app_id) {
  auto db = around.open_db();
  if (!db) return make_error(db.error());
  auto found = find_download(*db, app_id);
  if (!found) return make_error(found.error());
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
  if (auto marked = write(copy_download_row(row).set("install_status", 1)); !marked) return marked;
  const bool pushing = start_pushing(around, app_id);
  auto store_failure = [&](const Status& failed) -> Status {
    claim->release();
    if (pushing) (void)around.stop_push_thread(app_id);
    return failed;
  };
  auto fail = [&](const Failure& failure) -> Status {
    auto written = write(copy_download_row(row).set("install_status", 3).set("error", failure.error));
    if (!written) return store_failure(written);
    claim->release();
    failure_ending(around, failure.payload);
    return {};
  };

  InstallerFile file{row.local_path, row.status, row.file_size > 0 ? row.file_size : row.size, row.md5};
  if (!installer_file_verified(file)) return fail(file_missing(app_id));
  auto command = installer_command(row.local_path, row.install_param);
  if (!command) return fail(start_failed(app_id, command.error()));

  const std::int64_t start = around.now_unix_seconds();
  auto code = around.run_and_wait(*command);
  if (!code) return fail(start_failed(app_id, code.error()));
  const std::int64_t end = around.now_unix_seconds();
  if (*code != 0) return fail(interrupted(app_id, *code));

  auto name = installed_program(around.list_programs(), start, end, row.version_name);
  auto outcome = copy_download_row(row);
  if (name) {
    outcome.set("install_status", 2).set("install_program", *name);
  } else {
    outcome.set("install_status", 0);
  }
  if (auto written = write(outcome); !written) return store_failure(written);
  claim->release();
  success_ending(around, app_id);
  return {};
}

}  // namespace vemora
