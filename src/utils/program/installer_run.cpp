/*
 * Turns one installer run into an InstallerOutcome: verify the file, build the command, run it
 * between two clock readings, then look for a program entry that matches. Each failing step
 * returns at once through a small helper that pairs the error text for the row with the payload
 * for the pages.
 */
#include "utils/program/installer_run.h"

#include "support/json_writer.h"

namespace vemora {
namespace {

InstallerOutcome failed(std::string error, InstallErrorPayload payload) {
  return {InstallStatus::failed, {}, std::move(error), std::move(payload)};
}

InstallerOutcome file_missing(std::int64_t app_id) {
  return failed("安装文件不存在", {"delete_record", app_id, "file_not_found", "安装文件不存在，请重新下载"});
}

InstallerOutcome start_failed(std::int64_t app_id, const std::string& reason) {
  return failed("启动安装程序失败: " + reason, {"retry", app_id, "start_failed", "无法启动安装程序"});
}

InstallerOutcome interrupted(std::int64_t app_id, std::uint32_t code) {
  return failed("安装进程异常退出（退出码: " + std::to_string(code) + "）",
                {"retry", app_id, "interrupted", "安装被中断，请检查杀毒软件或其他拦截后重试"});
}

// The first program registered while the installer ran, of the catalogue's
// version and with an executable.
std::optional<std::string> installed_program(const std::vector<ProgramInfo>& programs, std::int64_t start,
                                             std::int64_t end, const std::string& version) {
  for (const auto& program : programs) {
    auto modified = static_cast<std::int64_t>(program.modified);
    // Both bounds are inclusive and in whole seconds: with start 1000 and end 1060, entries
    // modified at 1000 and 1060 count, one at 999 does not.
    if (modified < start || modified > end) continue;
    if (program.display_version != version || program.exe_path.empty()) continue;
    // A nameless match ends the search instead of trying later programs, and the run then counts
    // as not installed.
    if (program.display_name.empty()) return std::nullopt;
    return program.display_name;
  }
  return std::nullopt;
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

InstallerOutcome run_installer(const ProgramNeighbours& around, const InstallerRequest& request) {
  if (!installer_file_verified(request.file)) return file_missing(request.app_id);
  auto command = installer_command(request.file.path, request.install_param);
  if (!command) return start_failed(request.app_id, command.error());

  const std::int64_t start = around.now_unix_seconds();
  auto code = around.run_and_wait(*command);
  if (!code) return start_failed(request.app_id, code.error());
  // Read before the programs are listed, so an entry modified in a later second is not credited to
  // this run.
  const std::int64_t end = around.now_unix_seconds();
  // Any nonzero code is a failure, and the program list is then not consulted.
  if (*code != 0) return interrupted(request.app_id, *code);

  auto name = installed_program(around.list_programs(), start, end, request.version_name);
  // The default outcome is not_installed without a payload, so install_app takes its success
  // ending.
  if (!name) return {};
  return {InstallStatus::installed, *name, {}, std::nullopt};
}

}  // namespace vemora
