// One run of a downloaded installer and what it came to, apart from the
// row the outcome is written to (install_flow.h writes it).
//
//   installer file verified?  no: failed + "安装文件不存在"
//   -> started?               no: failed + "启动安装程序失败: " + reason
//   -> exit code 0?           no: failed + "安装进程异常退出（退出码: N）"
//   -> a program registered during the run with the catalogue's version
//      and an executable?     yes: installed + its name; no: not installed
//
// A failure carries the "install_error" payload the pages are told.
// `run_installer` blocks its caller for the installer's whole run and
// writes nothing itself; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "entities/download_states.h"
#include "utils/program/installer_file.h"
#include "utils/program/program_neighbours.h"

namespace vemora {

struct InstallErrorPayload {
  std::string action;  // "delete_record" or "retry"
  std::int64_t app_id = 0;
  std::string error_type;  // "file_not_found", "start_failed" or "interrupted"
  std::string message;
};

// Keys in alphabetical order: action, app_id, error_type, message.
std::string to_json(const InstallErrorPayload& payload);

struct InstallerRequest {
  std::int64_t app_id = 0;
  InstallerFile file;
  std::string install_param;
  std::string version_name;  // the catalogue's version of the app
};

struct InstallerOutcome {
  InstallStatus status = InstallStatus::not_installed;  // where a run ends: never installing
  std::string program;                                  // installed: the program's display name
  std::string error;                                    // failed: the row's text
  std::optional<InstallErrorPayload> payload;           // failed
};

InstallerOutcome run_installer(const ProgramNeighbours& around, const InstallerRequest& request);

}  // namespace vemora
