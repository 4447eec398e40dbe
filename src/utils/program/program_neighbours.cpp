/*
 * Binds each call of the set to the running program's own service through a small forwarding
 * lambda. Those that need the shell hold it by reference, so the shell must outlive the returned
 * set and every copy of it; the others capture nothing. No service is called while the set is
 * built.
 */
#include "utils/program/program_neighbours.h"

#include <filesystem>
#include <thread>

#include "api/catalogue_client.h"
#include "platform/drive_path.h"
#include "utils/database/get_db.h"
#include "utils/download/download_commands.h"
#include "utils/download/download_list.h"
#include "utils/download/push_threads.h"
#include "utils/program/process_wait.h"
#include "utils/program/refresh_programs.h"

namespace vemora {

ProgramNeighbours live_neighbours(platform::Shell& shell) {
  ProgramNeighbours around;
  around.open_db = [] { return get_db(); };
  around.list_programs = [] { return list_installed_programs(); };
  // The wrapper picks one of two overloads and lets the default log sink apply, which a plain
  // function pointer could not do.
  around.run_and_wait = [](const platform::ProcessCommand& command) { return run_process_and_wait(command); };
  around.start_push_thread = [&shell](std::int64_t app_id) { return start_push_thread(shell, app_id); };
  around.stop_push_thread = [](std::int64_t app_id) { return stop_push_thread(app_id); };
  around.emit_download_progress = [&shell] { emit_download_progress(shell); };
  around.refresh_programs = [&shell] { return vemora::refresh_programs(shell); };
  // The emit result is dropped, so a flow cannot learn that an event failed to go out.
  around.emit = [&shell](const std::string& event, const std::string& payload) { (void)shell.emit(event, payload); };
  around.pause = [](std::chrono::milliseconds span) { std::this_thread::sleep_for(span); };
  around.now_unix_seconds = [] {
    return static_cast<std::int64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  // With the error-code overload a path that cannot be examined answers false instead of throwing;
  // a directory answers false as well.
  around.file_exists = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(platform::native_path(path), error);
  };
  around.native_program = [](const std::string& path) { return platform::native_path(path).string(); };
  around.check_versions = [](const std::vector<VersionCheckItem>& items) { return post_version_check(items); };
  around.fetch_app = [](std::int64_t app_id) { return fetch_app_detail(app_id); };
  around.start_update_download = [&shell](std::int64_t app_id) { return start_download_smart(shell, app_id, true); };
  return around;
}

}  // namespace vemora
