// What the installer run, uninstall and update detection need of the
// services around them, as one set of calls.
//
// The flows are written against this set so that their tests can record
// the order of every effect and stand in for the installer, the registry
// and the clock. `live_neighbours(shell)` binds the set to the running
// program: the download list and push threads of the download services,
// the installed-program scan and its list event, the catalogue and the
// store. Every call may be made from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "api/app_data_resp.h"
#include "api/version_check.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "support/result.h"
#include "utils/database/connection.h"
#include "utils/program/installed_programs.h"

namespace vemora {

struct ProgramNeighbours {
  std::function<Result<db::Connection>()> open_db;
  std::function<std::vector<ProgramInfo>()> list_programs;
  // The installer or uninstaller run: its exit code or why it did not start.
  std::function<Result<std::uint32_t>(const platform::ProcessCommand&)> run_and_wait;
  std::function<Status(std::int64_t)> start_push_thread;
  std::function<Status(std::int64_t)> stop_push_thread;
  std::function<void()> emit_download_progress;
  std::function<Status()> refresh_programs;
  std::function<void(const std::string& event, const std::string& payload_json)> emit;
  std::function<void(std::chrono::milliseconds)> pause;
  std::function<std::int64_t()> now_unix_seconds;
  // Whether a Windows-shaped path names an existing file.
  std::function<bool(const std::string&)> file_exists;
  // The native program path for a Windows-shaped one (spawning needs it);
  // a bare name stays bare: the process start finds the system's program.
  std::function<std::string(const std::string&)> native_program;
  // The catalogue: the version check and one application's record.
  std::function<Result<VersionCheckAnswer>(const std::vector<VersionCheckItem>&)> check_versions;
  std::function<Result<AppDataResp>(std::int64_t)> fetch_app;
  // A fresh download of the app's newest installer, installed when done.
  std::function<Status(std::int64_t)> start_update_download;
};

ProgramNeighbours live_neighbours(platform::Shell& shell);

}  // namespace vemora
